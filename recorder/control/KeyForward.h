#pragma once
// Keystrokes copied to the settings application's in-game windows while the
// in-game toolbar holds the input: each low-level key event becomes the key
// message such a window would have got, posted to the first top-level window
// that carries the forwarding property with the value 1.
#include <cstdint>

#include <windows.h>

namespace Core {

// Set to 1 by the settings application on its in-game windows.
inline constexpr char16_t kKeyForwardProperty[] = u"7f9fe6e5-d3f2-5397-9b88-4fc40649380e";

struct KeyForwardRecord {
    // WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN or WM_SYSKEYUP.
    uint32_t message;
    // The key message's lParam: repeat count 1, scan code, extended, Alt
    // and released bits; the upper half zero.
    uint64_t lParam;
    uint64_t virtualKey;
};

KeyForwardRecord BuildKeyForwardRecord(WPARAM message, const KBDLLHOOKSTRUCT& event);

// EnumWindows callback, lParam a KeyForwardRecord*: posts the record to a
// window carrying the property with 1 and stops there.
BOOL CALLBACK EnumKeyForwardWindowsProc(HWND window, LPARAM record);

} // namespace Core
