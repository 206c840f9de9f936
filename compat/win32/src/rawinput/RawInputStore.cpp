#include "rawinput/RawInputStore.h"

#include "win32/errors.h"
#include "win32/process.h"

namespace win32::rawinput {
namespace {

// Records stay readable by handle for this many newer inputs, far longer
// than a window takes to handle its WM_INPUT.
constexpr size_t kKeptRecords = 1024;
// How often the pump looks at its stop flag while no input comes.
constexpr DWORD kPumpPollMs = 100;

// The one mouse and the one keyboard of the simulated machine.
const HANDLE kMouseDevice = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x10001));
const HANDLE kKeyboardDevice = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x10002));

bool OwnWindow(HWND hwnd) {
    DWORD pid = 0;
    return IsWindow(hwnd) && GetWindowThreadProcessId(hwnd, &pid) != 0 && pid == GetCurrentProcessId();
}

// Pressed-button state after a transition, as ulRawButtons reports it.
uint32_t NextButtonState(uint32_t state, uint32_t transitions) {
    const uint32_t pairs[3][3] = {{VALTOR_MOUSE_LEFT_DOWN, VALTOR_MOUSE_LEFT_UP, 1},
                                  {VALTOR_MOUSE_RIGHT_DOWN, VALTOR_MOUSE_RIGHT_UP, 2},
                                  {VALTOR_MOUSE_MIDDLE_DOWN, VALTOR_MOUSE_MIDDLE_UP, 4}};
    for (const auto& p : pairs) {
        if (transitions & p[0]) state |= p[2];
        if (transitions & p[1]) state &= ~p[2];
    }
    return state;
}

} // namespace

RawInputStore& RawInputStore::Get() {
    static RawInputStore store;
    return store;
}

RawInputStore::~RawInputStore() { StopPump(); }

void RawInputStore::StopPump() {
    stop_.store(true);
    if (pump_.joinable()) pump_.join();
}

BOOL RawInputStore::Register(const RAWINPUTDEVICE* devices, UINT count) {
    for (UINT i = 0; i < count; ++i) {
        const RAWINPUTDEVICE& d = devices[i];
        const bool remove = (d.dwFlags & RIDEV_REMOVE) != 0;
        if ((remove && d.hwndTarget) || (!remove && (d.dwFlags & RIDEV_INPUTSINK) && !d.hwndTarget)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (d.hwndTarget && !OwnWindow(d.hwndTarget)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const bool wasEmpty = registered_.empty();
    for (UINT i = 0; i < count; ++i) {
        const auto key = std::make_pair(devices[i].usUsagePage, devices[i].usUsage);
        if (devices[i].dwFlags & RIDEV_REMOVE)
            registered_.erase(key);
        else
            registered_[key] = devices[i];
    }
    if (wasEmpty && !registered_.empty() && !pump_.joinable()) {
        // Input from before the first registration is not the process's.
        ValtorInputEvent skipped;
        while (ValtorReadInjectedInput(&cursor_, &skipped, 0)) {
        }
        stop_.store(false);
        pump_ = std::thread([this] { Pump(); });
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

void RawInputStore::Pump() {
    ULONGLONG cursor;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cursor = cursor_;
    }
    ValtorInputEvent e;
    while (!stop_.load()) {
        if (ValtorReadInjectedInput(&cursor, &e, kPumpPollMs)) Deliver(e);
    }
}

RAWINPUT RawInputStore::Translate(const ValtorInputEvent& e, WPARAM code, uint32_t* buttonState) {
    RAWINPUT r{};
    r.header.wParam = code;
    if (e.kind == VALTOR_INPUT_MOUSE) {
        r.header.dwType = RIM_TYPEMOUSE;
        r.header.dwSize = sizeof(RAWINPUTHEADER) + sizeof(RAWMOUSE);
        r.header.hDevice = kMouseDevice;
        *buttonState = NextButtonState(*buttonState, e.buttons);
        r.data.mouse.usFlags = (e.flags & VALTOR_MOUSE_ABSOLUTE) ? MOUSE_MOVE_ABSOLUTE : MOUSE_MOVE_RELATIVE;
        r.data.mouse.usButtonFlags = static_cast<USHORT>(e.buttons & 0xFFFF);
        if (e.buttons & VALTOR_MOUSE_WHEEL)
            r.data.mouse.usButtonData = static_cast<USHORT>(static_cast<SHORT>(e.wheel));
        r.data.mouse.ulRawButtons = *buttonState;
        r.data.mouse.lLastX = e.x;
        r.data.mouse.lLastY = e.y;
    } else {
        const bool up = (e.flags & VALTOR_KEY_UP) != 0;
        r.header.dwType = RIM_TYPEKEYBOARD;
        r.header.dwSize = sizeof(RAWINPUTHEADER) + sizeof(RAWKEYBOARD);
        r.header.hDevice = kKeyboardDevice;
        r.data.keyboard.MakeCode = e.scanCode;
        r.data.keyboard.Flags =
            static_cast<USHORT>((up ? RI_KEY_BREAK : RI_KEY_MAKE) | ((e.flags & VALTOR_KEY_EXTENDED) ? RI_KEY_E0 : 0));
        r.data.keyboard.VKey = e.vk;
        r.data.keyboard.Message = up ? WM_KEYUP : WM_KEYDOWN;
    }
    return r;
}

void RawInputStore::Deliver(const ValtorInputEvent& e) {
    const USHORT usage = e.kind == VALTOR_INPUT_MOUSE ? HID_USAGE_GENERIC_MOUSE : HID_USAGE_GENERIC_KEYBOARD;
    HWND target = nullptr;
    WPARAM code = RIM_INPUT;
    uint32_t handle = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = registered_.find(std::make_pair(HID_USAGE_PAGE_GENERIC, usage));
        if (it == registered_.end()) return;
        const RAWINPUTDEVICE& reg = it->second;
        HWND foreground = GetForegroundWindow();
        if (reg.hwndTarget) {
            // Without the sink flag a window hears its devices only while in front.
            if (reg.hwndTarget != foreground && !(reg.dwFlags & RIDEV_INPUTSINK)) return;
            target = reg.hwndTarget;
            code = target == foreground ? RIM_INPUT : RIM_INPUTSINK;
        } else {
            if (!foreground || !OwnWindow(foreground)) return;
            target = foreground;
        }
        handle = nextHandle_++;
        if (nextHandle_ == 0) nextHandle_ = 1;
        records_.emplace_back(handle, Translate(e, code, &buttons_));
        if (records_.size() > kKeptRecords) records_.pop_front();
    }
    PostMessageW(target, WM_INPUT, code, static_cast<LPARAM>(handle));
}

bool RawInputStore::Find(HRAWINPUT handle, RAWINPUT* out) {
    const uintptr_t id = reinterpret_cast<uintptr_t>(handle);
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
        if (it->first == id) {
            *out = it->second;
            return true;
        }
    }
    return false;
}

} // namespace win32::rawinput
