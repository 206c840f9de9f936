#pragma once
// Turns the user's hotkeys into the host's command ids. In OS mode every
// hotkey is a global system hotkey on the event window; in raw mode (a game
// holds a display in exclusive full screen, a hotkey is a mouse button, or
// push-to-talk is in force) the raw keyboard and mouse records are matched
// here and the command id is posted on a match. Raw matching also drives
// push-to-talk.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/Configurations.h"
#include "core/EventManagerClient.h"
#include "core/base/HotkeyText.h"
#include "core/base/RecursiveLock.h"

namespace Core {

// The facts of the rest of the host that choose which hotkeys are loaded and
// which mode is used. The host's composition answers them from the system
// facts service and the recorder controller, so the hotkey manager needs
// neither.
struct HotKeyConditions {
    std::function<int()> dvrMode; // 2 = recording enabled
    std::function<bool()> inContentUiAvailable; // the in-game interface exists
    std::function<bool()> exclusiveFullscreen; // some desktop is held in exclusive full screen
    std::function<bool()> captureRunning; // capture in progress, or instant replay running and started
    std::function<bool()> streamingAllowed; // streaming may be offered at all
};

class HotKeyManager final : public EventManagerClient {
public:
    enum Mode { kOsMode = 0, kRawMode = 1 };

    explicit HotKeyManager(HotKeyConditions conditions);
    ~HotKeyManager();

    int32_t OnEvent(const EventArgs* args) override;
    // The display text of the hotkey of a command; empty when it has none.
    std::u16string GetHotkeyName(uint32_t commandId);

    int CurrentMode();

private:
    struct Slot;
    void Initialize();
    int ComputeMode();
    void ApplyMode() { SetMode(ComputeMode()); }
    void SetMode(int mode);
    void LoadHotkeys();
    void UpdateSlot(int slot, const HotkeyRecord* record);
    void ClearAll();
    bool PushToTalkInForce();
    void MatchRawInput(const void* record);
    void MatchKeyboard(uint16_t flags, uint16_t vk);
    void MatchMouse(uint16_t buttonFlags);
    bool Fits(const HotkeyRecord& hotkey) const;
    bool RegisterSlot(int slot);
    void UnregisterSlot(int slot);
    void SetRawSubscriptions(bool on);
    void Post(uint32_t id);

    HotKeyConditions conditions_;
    RecursiveLock lock_;
    int mode_ = kOsMode;
    bool force_ = true;
    uint32_t heldModifiers_ = 0;
    uint32_t lastKey_ = 0;
    bool armed_ = true;
    bool muted_ = true;
    bool mouseHotkeyPresent_ = false;
    std::unique_ptr<HotkeyRecord> slots_[Configurations::kHotkeySettingCount];
};

} // namespace Core
