/*
 * Shows the settings application's picture over the game and sends keys and mouse input back to
 * that application. A change event wakes the picture thread, where TakePicture reads the shared
 * memory, places the picture and either uploads it for blending or hands it to the peer window.
 * SubmitInput decides for each frame whether the picture is blended, left to the peer or hidden,
 * and the mouse subscription follows that choice. The element lock covers the display state, while
 * the rectangle has a small lock of its own.
 */
#include "overlays/InGameUiOverlay.h"

#include <cstring>

#include "capture/KZRDSurface.h"
#include "core/Configurations.h"
#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"
#include "overlays/SharedSlotPicture.h"

namespace Pipelines {
namespace {

constexpr int kPipelineComponent = 7;
constexpr char16_t kSettingsWindowClass[] = u"QkEventWindowClass";
// The settings application's in-game window carries it with the value 1.
constexpr char16_t kInGameWindowProperty[] = u"7f9fe6e5-d3f2-5397-9b88-4fc40649380e";
constexpr USHORT kLeftButtonDown = 0x0001;
constexpr USHORT kLeftButtonUp = 0x0002;

// A class name that fills the buffer is cut short and cannot equal the much shorter name looked
// for.
bool IsSettingsWindow(HWND window) {
    char16_t name[64] = {};
    const int n = GetClassNameW(window, name, 64);
    return n > 0 && std::u16string_view(name, size_t(n)) == kSettingsWindowClass;
}

// Returning FALSE ends the enumeration at the first match; with no match the caller's handle stays
// null.
BOOL CALLBACK FindSettings(HWND window, LPARAM found) {
    if (!IsSettingsWindow(window)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

BOOL CALLBACK FindInGameWindow(HWND window, LPARAM found) {
    if (GetPropW(window, kInGameWindowProperty) != reinterpret_cast<HANDLE>(1)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

void PostToHost(UINT message) {
    if (Core::EventManager* events = Core::ServiceLocator::GetEventManager())
        if (HWND host = events->GetWindowHandle()) PostMessageW(host, message, 0, 0);
}

} // namespace

InGameUiOverlay::InGameUiOverlay() {
    // The settings application's pixels are red, green, blue, alpha.
    swapRedBlue_ = true;
    CreatePeerMapping();
    // Looking now fills the cached handle, so the first forwarded input need not search all
    // windows.
    FindSettingsWindow();
}

InGameUiOverlay::~InGameUiOverlay() {
    if (subscribed_)
        if (Core::EventManager* events = Core::ServiceLocator::GetEventManager())
            events->UnregisterForEvent(kPipelineComponent, Core::DVR_EVENT_VY_UI_CHANGED, this);
    SubscribeMouse(false);
    // The thread runs TakePicture on this object, so it is stopped after the events that wake it
    // are gone and before the members are destroyed.
    pictures_.Stop();
}

void InGameUiOverlay::StartThread() {
    // A second call returns here, so the event is registered and the thread started only once.
    if (pictures_.Started()) return;
    if (Core::EventManager* events = Core::ServiceLocator::GetEventManager()) {
        events->RegisterForEvent(kPipelineComponent, Core::DVR_EVENT_VY_UI_CHANGED, this);
        subscribed_ = true;
    }
    pictures_.Start([this] { TakePicture(); }, "InGameUiOverlay");
}

void InGameUiOverlay::Configure(const OverlayParameters& parameters) {
    Core::ScopedLock guard(&elementLock_);
    blurEnabled_ = true;
    peerMode_ = false;
    drag_ = false;
    // Nothing is shown until TakePicture has delivered a picture for this run.
    hasFrame_ = false;
    Init(parameters, kStage);
}

void InGameUiOverlay::SetPeerRequested(bool requested, bool activate) {
    peerRequested_ = requested;
    activatePeer_ = activate;
    if (!requested) ShowPeer(0);
}

InGameUiOverlay::UiRect InGameUiOverlay::GetUiRect() {
    std::lock_guard<std::mutex> guard(rectLock_);
    return rect_;
}

// The header's x is the right edge of the picture, not the left. A picture 400 wide with x = 1000
// and y = 50 lands at 600, 50. If either value is -1, it goes to the top right corner: at 1520, 0
// on a desktop 1920 wide.
InGameUiOverlay::UiRect InGameUiOverlay::Place(const Core::SharedSlotHeader& header, int32_t desktopWidth) {
    UiRect r;
    r.width = int32_t(header.width);
    r.height = int32_t(header.height);
    r.x = desktopWidth - r.width;
    r.y = 0;
    if (header.x != -1 && header.y != -1) {
        r.x = header.x - r.width;
        r.y = header.y;
    }
    return r;
}

bool InGameUiOverlay::SlotPictureFits(const Core::SharedSlotHeader& header) { return SharedSlotPictureFits(header); }

void InGameUiOverlay::TakePicture() {
    SharedSlotPicture picture;
    if (!TakeSharedSlotPicture(&Core::SharedBlockLayout::inGameUi, "DVR_EVENT_VY_UI_CHANGED but shared memory is empty",
                               "In-game UI", &picture))
        return;
    const Core::SharedSlotHeader& header = picture.header;
    int32_t desktopWidth = 0;
    {
        // The width is copied out so that the element lock is not held while rectLock_ is taken.
        Core::ScopedLock guard(&elementLock_);
        desktopWidth = desktop_.width;
    }
    const UiRect r = Place(header, desktopWidth);
    {
        std::lock_guard<std::mutex> guard(rectLock_);
        rect_ = r;
    }
    SetPlacement(r.width, r.height, r.x, r.y, header.opacity);
    if (peerRequested_ || peerMode_) {
        SendFrameToPeer(r.width, r.height, int32_t(header.pitch), picture.pixels);
        PresentPeerFrame();
        // The exchange uses the request up, so the peer is brought to the front once, and only
        // after it has been given a picture.
        if (activatePeer_.exchange(false)) {
            ShowPeer(5);
            if (HWND peer = peerWindow_.load()) SetForegroundWindow(peer);
        }
    } else {
        UploadImage(picture.pixels, header.width, header.height, header.pitch);
    }
    Core::ScopedLock guard(&elementLock_);
    // Set last, so that SubmitInput does not show the overlay before the picture has been placed
    // and handed on.
    hasFrame_ = true;
}

MediaResultCode InGameUiOverlay::SubmitInput(const nqs::NQSDataPtr& item) {
    Core::ScopedLock guard(&elementLock_);
    auto* surface = dynamic_cast<KZRDSurface*>(item.Get());
    const bool oldPeerMode = peerMode_;
    const bool wasActive = active_;
    bool nowActive = false;
    if (surface && surface->GetFlags().inGameUiShown && hasFrame_) {
        peerMode_ = surface->GetFlags().kzrdRenderingOff;
        // While the peer window shows the picture, the overlay is hidden in the frames, so it does
        // not appear twice.
        SetHidden(peerMode_);
        nowActive = true;
    } else {
        peerMode_ = false;
        SetHidden(true);
        // Forgetting the picture makes the next showing wait for a new one instead of flashing the
        // old.
        hasFrame_ = false;
    }
    // The peer is shown or hidden only when the mode changes, not on every frame.
    if (peerMode_ != oldPeerMode) ShowPeer(peerMode_ ? 5 : 0);
    // Focus and the size message likewise belong to the moment the interface appears; when it
    // disappears, only the message is posted.
    if (nowActive != wasActive) {
        if (nowActive) {
            HWND inGame = nullptr;
            EnumWindows(&FindInGameWindow, reinterpret_cast<LPARAM>(&inGame));
            if (inGame) PostMessageW(inGame, WM_SETFOCUS, 0, 0);
        }
        active_ = nowActive;
        PostToHost(Core::DVR_EVENT_VY_UI_SIZE_POSITION_CHANGE);
    }
    // Raw mouse input is taken only while the overlay itself is drawn; in peer mode it is hidden
    // and unsubscribes.
    SubscribeMouse(active_ && !hidden_);
    return AlphaBlendElement::SubmitInput(item);
}

MediaResultCode InGameUiOverlay::StopInput(int32_t slot) {
    Core::ScopedLock guard(&elementLock_);
    SubscribeMouse(false);
    {
        std::lock_guard<std::mutex> rect(rectLock_);
        rect_ = UiRect{};
    }
    // Pictures that come before the next start go to the peer.
    peerMode_ = true;
    active_ = false;
    return AlphaBlendElement::StopInput(slot);
}

void InGameUiOverlay::SubscribeMouse(bool on) {
    Core::ScopedLock guard(&elementLock_);
    // SubmitInput calls this for every frame, so an unchanged state returns at once. Without an
    // event manager the flag keeps its value and the next call tries again.
    if (on == mouseSubscribed_) return;
    Core::EventManager* events = Core::ServiceLocator::GetEventManager();
    if (!events) return;
    if (on)
        events->RegisterForEvent(kPipelineComponent, Core::DVR_EVENT_RAW_MOUSE, this);
    else
        events->UnregisterForEvent(kPipelineComponent, Core::DVR_EVENT_RAW_MOUSE, this);
    mouseSubscribed_ = on;
}

int32_t InGameUiOverlay::OnEvent(const Core::EventArgs* args) {
    if (!args) return 0;
    const auto* record = reinterpret_cast<const RAWINPUT*>(args->lParam);
    bool hidden = true;
    {
        Core::ScopedLock guard(&elementLock_);
        // Copied so that the lock is free again before input is forwarded: ForwardKey can wait on
        // another process, and frames need the same lock.
        hidden = hidden_;
    }
    switch (args->id) {
    case Core::DVR_EVENT_RAW_KEYBOARD:
        if (record && !hidden) ForwardKey(record);
        break;
    case Core::DVR_EVENT_RAW_MOUSE:
        if (record && !hidden) ForwardMouse(record);
        break;
    // The event only wakes the thread; reading and copying the picture stays off the caller's
    // thread.
    case Core::DVR_EVENT_VY_UI_CHANGED: pictures_.Wake(); break;
    default: break;
    }
    return 0;
}

HWND InGameUiOverlay::FindSettingsWindow() {
    HWND cached = settingsWindow_.load();
    // A window handle can go stale or be reused for another window, so the class is checked again
    // before the cached one is used.
    if (cached && IsSettingsWindow(cached)) return cached;
    HWND found = nullptr;
    EnumWindows(&FindSettings, reinterpret_cast<LPARAM>(&found));
    // A failed search stores null, so the next call searches again.
    settingsWindow_ = found;
    return found;
}

void InGameUiOverlay::ForwardKey(const RAWINPUT* record) {
    if (record->header.dwType != RIM_TYPEKEYBOARD) return;
    HWND window = FindSettingsWindow();
    if (!window) return;
    KeyInputRecord key{};
    key.flags = record->data.keyboard.Flags;
    key.virtualKey = record->data.keyboard.VKey;
    key.scanCode = record->data.keyboard.MakeCode;
    BYTE state[256];
    // Up to four characters are written without a promised terminator; when the key produces none,
    // the text stays zeroed.
    if (GetKeyboardState(state)) ToUnicodeEx(key.virtualKey, key.scanCode, state, key.text, 4, 0, GetKeyboardLayout(0));
    COPYDATASTRUCT data{};
    data.dwData = 0;
    data.cbData = sizeof key;
    data.lpData = &key;
    DWORD_PTR result = 0;
    // WM_COPYDATA has to be sent, not posted, because the record lives on this stack. The timeout
    // limits the wait for a settings application that does not answer to 100 milliseconds.
    SendMessageTimeoutW(window, WM_COPYDATA, kKeyCopyData, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 100, &result);
}

void InGameUiOverlay::ForwardMouse(const RAWINPUT* record) {
    if (record->header.dwType != RIM_TYPEMOUSE) return;
    const RAWMOUSE& mouse = record->data.mouse;
    const int32_t x = mouse.lLastX, y = mouse.lLastY;
    const UiRect r = GetUiRect();
    int32_t desktopX = 0, desktopY = 0;
    {
        Core::ScopedLock guard(&elementLock_);
        desktopX = desktop_.x;
        desktopY = desktop_.y;
    }
    // Before the first picture and after StopInput there is no known rectangle, so no position
    // counts as inside.
    const bool known = r.width != kUnknown && r.x != kUnknown;
    const bool inside = known && desktopX + r.x < x && x < desktopX + r.x + r.width && desktopY + r.y < y &&
                        y < desktopY + r.y + r.height;
    // A drag that began inside keeps going to the window even when the pointer leaves, until the
    // button is released. Without one, a press outside asks the host to toggle the interface, and
    // other input there is dropped.
    if (!inside && !drag_) {
        if (active_ && (mouse.usButtonFlags & kLeftButtonDown)) PostToHost(Core::DVR_CMD_TOGGLE_VY_UI);
        return;
    }
    const int32_t rx = x - desktopX - r.x, ry = y - desktopY - r.y;
    if (mouse.usButtonFlags & kLeftButtonDown)
        drag_ = true;
    else if (mouse.usButtonFlags & kLeftButtonUp)
        drag_ = false;
    HWND window = FindSettingsWindow();
    if (!window) return;
    // y goes in the high half and x in the low: 300, 20 becomes 0x0014012C. A drag can leave the
    // picture to the left or top, so the receiver must read the halves as signed: -5 arrives as
    // 0xFFFB.
    const WPARAM position = (WPARAM(uint16_t(ry)) << 16) | uint16_t(rx);
    // The button data fills the high half and the flags the low one, so a wheel step of 120 with
    // flag 0x0400 gives 0x00780400.
    const LPARAM buttons = LPARAM((uint32_t(mouse.usButtonData) << 16) | mouse.usButtonFlags);
    PostMessageW(window, kMouseMessage, position, buttons);
}

} // namespace Pipelines
