#include "core/HotKeyManager.h"

#include <windows.h>

#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"
#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"

namespace Core {

namespace {

constexpr int kSlotCount = Configurations::kHotkeySettingCount;

enum SlotIndex {
    kToolbar,
    kRecording,
    kStreaming,
    kCamera,
    kMicrophone,
    kScreenshot,
    kSaveReplay,
    kPushToTalk,
    kSettingsUi,
    kPerfUi,
    kRelaunchPerfUi,
    kPerfLogging,
    kRegionRecording,
    kRegionStreaming
};

enum LoadCondition { kRecorderMode2, kInGameUi };

struct SlotInfo {
    uint32_t commandId; // 0: never registered with the system
    LoadCondition condition;
};

// Indexed like the settings store's hotkey values.
constexpr SlotInfo kSlots[kSlotCount] = {
    {DVR_CMD_TOGGLE_TOOLBAR, kRecorderMode2},
    {DVR_CMD_TOGGLE_REC, kRecorderMode2},
    {DVR_CMD_TOGGLE_STREAM, kRecorderMode2},
    {DVR_CMD_TOGGLE_CAMERA, kRecorderMode2},
    {DVR_CMD_TOGGLE_MIC, kRecorderMode2},
    {DVR_CMD_STILL_CAP, kRecorderMode2},
    {DVR_CMD_SAVE_IR, kRecorderMode2},
    {0, kRecorderMode2},
    {0x80D9, kInGameUi},
    {0x80DA, kInGameUi},
    {0x8124, kInGameUi},
    {0x80DB, kInGameUi},
    {DVR_CMD_TOGGLE_REGION_CAPTURE_RECORDING, kRecorderMode2},
    {DVR_CMD_TOGGLE_REGION_CAPTURE_STREAMING, kRecorderMode2},
};

// The walks of the manager; each has its own order.
constexpr int kMouseCapableSlots[] = {kToolbar,    kRecording,  kStreaming,       kCamera,         kMicrophone,
                                      kScreenshot, kSaveReplay, kRegionRecording, kRegionStreaming};
constexpr int kLeaveOsOrder[] = {kToolbar,    kRecording,       kStreaming,      kCamera,         kMicrophone,
                                 kScreenshot, kSaveReplay,      kPerfUi,         kRelaunchPerfUi, kPerfLogging,
                                 kSettingsUi, kRegionRecording, kRegionStreaming};
constexpr int kRawGateSlots[] = {kToolbar,    kRecording,  kCamera, kMicrophone, kScreenshot,
                                 kSaveReplay, kSettingsUi, kPerfUi, kPerfLogging};
constexpr int kKeyboardWalk[] = {kToolbar,     kRecording,       kStreaming,      kCamera, kMicrophone,
                                 kScreenshot,  kSaveReplay,      kSettingsUi,     kPerfUi, kRelaunchPerfUi,
                                 kPerfLogging, kRegionRecording, kRegionStreaming};
constexpr int kLoadRecorderOrder[] = {kToolbar,    kRecording,  kStreaming,  kCamera,          kMicrophone,
                                      kScreenshot, kSaveReplay, kPushToTalk, kRegionRecording, kRegionStreaming};
constexpr int kLoadInGameUiOrder[] = {kSettingsUi, kPerfUi, kRelaunchPerfUi, kPerfLogging};

// The modifier flag a key adds while held; 0 for other keys.
uint32_t ModifierOfKey(uint16_t vk) {
    switch (vk) {
    case 0x10: return MOD_SHIFT;
    case 0x11: return MOD_CONTROL;
    case 0x12: return MOD_ALT;
    case 0x5B:
    case 0x5C: return MOD_WIN;
    default: return 0;
    }
}

} // namespace

HotKeyManager::HotKeyManager(HotKeyConditions conditions) : conditions_(std::move(conditions)) {
    // The event window announces its creation as event 1; hotkeys can be
    // registered from then on.
    ServiceLocator::GetEventManager()->RegisterForEvent(kHotkeyManagerComponent, WM_CREATE, this);
}

HotKeyManager::~HotKeyManager() {
    EventManager* events = ServiceLocator::GetEventManager();
    for (uint32_t id : {DVR_CONFIGCHANGED, DVR_CMD_EXIT, DVR_EVENT_EXCLUSIVE_FULLSCREEN,
                        static_cast<uint32_t>(WM_CREATE), DVR_EVENT_TOGGLE_PUSHTOTALK}) {
        events->UnregisterForEvent(kHotkeyManagerComponent, id, this);
    }
    ClearAll();
}

int32_t HotKeyManager::OnEvent(const EventArgs* args) {
    ScopedLock guard(&lock_);
    switch (args->id) {
    case WM_CREATE: Initialize(); break;
    case DVR_CONFIGCHANGED:
        ClearAll();
        LoadHotkeys();
        ApplyMode();
        break;
    case DVR_EVENT_EXCLUSIVE_FULLSCREEN:
    case DVR_EVENT_TOGGLE_PUSHTOTALK: ApplyMode(); break;
    case DVR_EVENT_RAW_KEYBOARD:
    case DVR_EVENT_RAW_MOUSE: MatchRawInput(reinterpret_cast<const void*>(args->lParam)); break;
    case DVR_CMD_EXIT: ClearAll(); break;
    default: break;
    }
    return 0;
}

int HotKeyManager::CurrentMode() {
    ScopedLock guard(&lock_);
    return mode_;
}

std::u16string HotKeyManager::GetHotkeyName(uint32_t commandId) {
    ScopedLock guard(&lock_);
    if (commandId == DVR_CMD_SAVE_IR || commandId == 0) return u"";
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (kSlots[slot].commandId != commandId) continue;
        std::u16string text;
        if (slots_[slot] && FormatHotkeyText(*slots_[slot], &text)) return text;
        return u"";
    }
    return u"";
}

void HotKeyManager::Initialize() {
    // Loaded while still in OS mode, so each hotkey with a command id is
    // registered with the system; a raw mode chosen next leaves them in place
    // until the next mode change.
    LoadHotkeys();
    mode_ = ComputeMode();
    force_ = false;
    EventManager* events = ServiceLocator::GetEventManager();
    for (uint32_t id : {DVR_CONFIGCHANGED, DVR_CMD_EXIT, DVR_EVENT_EXCLUSIVE_FULLSCREEN, DVR_EVENT_TOGGLE_PUSHTOTALK}) {
        events->RegisterForEvent(kHotkeyManagerComponent, id, this);
    }
    if (mode_ == kRawMode) SetRawSubscriptions(true);
}

int HotKeyManager::ComputeMode() {
    mouseHotkeyPresent_ = false;
    for (int slot : kMouseCapableSlots) {
        if (slots_[slot] && slots_[slot]->IsMouse()) mouseHotkeyPresent_ = true;
    }
    if (conditions_.exclusiveFullscreen && conditions_.exclusiveFullscreen()) return kRawMode;
    if (PushToTalkInForce()) return kRawMode;
    return mouseHotkeyPresent_ ? kRawMode : kOsMode;
}

bool HotKeyManager::PushToTalkInForce() {
    Configurations* store = ServiceLocator::GetConfigurations();
    return store->GetMicPushToTalkEnabled() && store->GetAudioInputCaptureEnabled() && conditions_.captureRunning &&
           conditions_.captureRunning();
}

void HotKeyManager::SetMode(int mode) {
    if (!force_ && mode == mode_) return;
    Logger::LogDebug(kHotkeyManagerComponent, "Switch hotkeys to %s", mode == kRawMode ? "Raw" : "OS");
    if (mode_ == kRawMode) {
        SetRawSubscriptions(false);
        heldModifiers_ = 0;
        armed_ = true;
        muted_ = true;
    } else {
        for (int slot : kLeaveOsOrder) {
            if (slots_[slot]) UnregisterSlot(slot);
        }
    }
    force_ = false;
    mode_ = mode;
    if (mode_ == kRawMode) {
        SetRawSubscriptions(true);
    } else {
        for (int slot = 0; slot < kSlotCount; ++slot) {
            if (slots_[slot] && kSlots[slot].commandId != 0) RegisterSlot(slot);
        }
    }
}

void HotKeyManager::LoadHotkeys() {
    Configurations* store = ServiceLocator::GetConfigurations();
    auto load = [&](int slot) {
        HotkeyRecord record;
        bool present = store->GetHotkey(static_cast<Configurations::HotkeySetting>(slot), &record);
        if (slot == kStreaming && !(conditions_.streamingAllowed && conditions_.streamingAllowed())) present = false;
        UpdateSlot(slot, present ? &record : nullptr);
    };
    if (conditions_.dvrMode && conditions_.dvrMode() == 2) {
        for (int slot : kLoadRecorderOrder) load(slot);
    }
    if (conditions_.inContentUiAvailable && conditions_.inContentUiAvailable()) {
        for (int slot : kLoadInGameUiOrder) load(slot);
    }
}

void HotKeyManager::UpdateSlot(int slot, const HotkeyRecord* record) {
    uint32_t commandId = kSlots[slot].commandId;
    if (!record) {
        if (!slots_[slot]) return;
        if (commandId != 0) UnregisterSlot(slot);
        slots_[slot].reset();
        return;
    }
    if (slots_[slot] && *slots_[slot] == *record) return;
    if (slots_[slot]) {
        if (mode_ == kOsMode && commandId != 0) UnregisterSlot(slot);
        slots_[slot].reset();
    }
    slots_[slot] = std::make_unique<HotkeyRecord>(*record);
    if (mode_ == kOsMode && commandId != 0 && !RegisterSlot(slot)) {
        Logger::LogDebug(kHotkeyManagerComponent, "Hotkey WMDVR_RESERVED + %d : installed %s",
                         static_cast<int>(commandId - WMDVR_RESERVED), "failed");
        slots_[slot].reset();
    }
}

void HotKeyManager::ClearAll() {
    if (mode_ == kRawMode) SetRawSubscriptions(false);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (!slots_[slot]) continue;
        // In raw mode nothing is registered; the system's refusal is ignored.
        if (kSlots[slot].commandId != 0) UnregisterSlot(slot);
        slots_[slot].reset();
    }
    force_ = true;
}

bool HotKeyManager::RegisterSlot(int slot) {
    const HotkeyRecord& record = *slots_[slot];
    return ServiceLocator::GetEventManager()->CreateHotkey(kSlots[slot].commandId,
                                                           (record.modifiers & 0xF) | MOD_NOREPEAT, record.key) == 0;
}

void HotKeyManager::UnregisterSlot(int slot) {
    ServiceLocator::GetEventManager()->DeleteHotkey(kSlots[slot].commandId);
}

void HotKeyManager::SetRawSubscriptions(bool on) {
    EventManager* events = ServiceLocator::GetEventManager();
    for (uint32_t id : {DVR_EVENT_RAW_KEYBOARD, DVR_EVENT_RAW_MOUSE}) {
        if (on) {
            events->RegisterForEvent(kHotkeyManagerComponent, id, this);
        } else {
            events->UnregisterForEvent(kHotkeyManagerComponent, id, this);
        }
    }
}

void HotKeyManager::Post(uint32_t id) { PostMessageW(ServiceLocator::GetEventManager()->GetWindowHandle(), id, 0, 0); }

bool HotKeyManager::Fits(const HotkeyRecord& hotkey) const {
    return hotkey.modifiers == heldModifiers_ || hotkey.modifiers == 0;
}

void HotKeyManager::MatchRawInput(const void* data) {
    if (!data) return;
    bool any = false;
    for (int slot : kRawGateSlots) any = any || slots_[slot] != nullptr;
    if (!any) return;
    const auto* record = static_cast<const RAWINPUT*>(data);
    if (record->header.dwType == RIM_TYPEKEYBOARD) {
        MatchKeyboard(record->data.keyboard.Flags, record->data.keyboard.VKey);
    } else if (record->header.dwType == RIM_TYPEMOUSE) {
        MatchMouse(record->data.mouse.usButtonFlags);
    }
}

void HotKeyManager::MatchKeyboard(uint16_t flags, uint16_t vk) {
    const HotkeyRecord* ptt = slots_[kPushToTalk].get();
    bool pttKey = ptt && Fits(*ptt) && ptt->key == vk;
    if (flags == RI_KEY_MAKE) {
        if (pttKey && muted_ && PushToTalkInForce()) {
            muted_ = false;
            Post(DVR_EVENT_PUSHTOTALK_UNMUTE);
        }
        if (uint32_t modifier = ModifierOfKey(vk)) {
            heldModifiers_ |= modifier;
            return;
        }
        if (!armed_) return;
        armed_ = false;
        lastKey_ = vk;
        for (int slot : kKeyboardWalk) {
            const HotkeyRecord* hotkey = slots_[slot].get();
            if (hotkey && Fits(*hotkey) && hotkey->key == vk) {
                Post(kSlots[slot].commandId);
                return;
            }
        }
    } else if (flags & RI_KEY_BREAK) {
        if (pttKey && PushToTalkInForce()) {
            muted_ = true;
            Post(DVR_EVENT_PUSHTOTALK_MUTE);
        }
        if (uint32_t modifier = ModifierOfKey(vk)) {
            heldModifiers_ &= ~modifier;
        } else if (vk == lastKey_) {
            armed_ = true;
        }
    }
}

void HotKeyManager::MatchMouse(uint16_t buttons) {
    if (buttons == 0) return;
    const HotkeyRecord* ptt = slots_[kPushToTalk].get();
    if (ptt && ptt->IsMouse() && PushToTalkInForce()) {
        if (muted_ && buttons == ptt->buttonDown) {
            muted_ = false;
            Post(DVR_EVENT_PUSHTOTALK_UNMUTE);
            return;
        }
        if (!muted_ && buttons == ptt->buttonUp) {
            muted_ = true;
            Post(DVR_EVENT_PUSHTOTALK_MUTE);
            return;
        }
        if (!muted_ && buttons == ptt->buttonDown) {
            Post(DVR_EVENT_PUSHTOTALK_MUTE);
            return;
        }
    }
    for (int slot : kMouseCapableSlots) {
        const HotkeyRecord* hotkey = slots_[slot].get();
        if (hotkey && hotkey->IsMouse() && hotkey->buttonDown == buttons) {
            Post(kSlots[slot].commandId);
            return;
        }
    }
}

} // namespace Core
