// A US keyboard: virtual keys, set-1 scan codes and the names the system
// gives the keys; held keys from the injected input.
#include <algorithm>
#include <cstring>
#include <cstdint>
#include <set>

#include "core/Wide.h"
#include "win32/errors.h"
#include "win32/inject.h"
#include "win32/keyboard.h"

namespace {

struct Key {
    UINT scan;
    UINT vk; // without the extended prefix
    UINT vkExtended; // with it (0: the key has no extended form)
    const char* name;
    const char* extendedName;
};

// One row per scan code.
const Key kKeys[] = {
    {0x01, VK_ESCAPE, 0, "Esc", nullptr},
    {0x02, '1', 0, "1", nullptr},
    {0x03, '2', 0, "2", nullptr},
    {0x04, '3', 0, "3", nullptr},
    {0x05, '4', 0, "4", nullptr},
    {0x06, '5', 0, "5", nullptr},
    {0x07, '6', 0, "6", nullptr},
    {0x08, '7', 0, "7", nullptr},
    {0x09, '8', 0, "8", nullptr},
    {0x0A, '9', 0, "9", nullptr},
    {0x0B, '0', 0, "0", nullptr},
    {0x0C, VK_OEM_MINUS, 0, "-", nullptr},
    {0x0D, VK_OEM_PLUS, 0, "=", nullptr},
    {0x0E, VK_BACK, 0, "Backspace", nullptr},
    {0x0F, VK_TAB, 0, "Tab", nullptr},
    {0x10, 'Q', 0, "Q", nullptr},
    {0x11, 'W', 0, "W", nullptr},
    {0x12, 'E', 0, "E", nullptr},
    {0x13, 'R', 0, "R", nullptr},
    {0x14, 'T', 0, "T", nullptr},
    {0x15, 'Y', 0, "Y", nullptr},
    {0x16, 'U', 0, "U", nullptr},
    {0x17, 'I', 0, "I", nullptr},
    {0x18, 'O', 0, "O", nullptr},
    {0x19, 'P', 0, "P", nullptr},
    {0x1A, VK_OEM_4, 0, "[", nullptr},
    {0x1B, VK_OEM_6, 0, "]", nullptr},
    {0x1C, VK_RETURN, VK_RETURN, "Enter", "Num Enter"},
    {0x1D, VK_CONTROL, VK_CONTROL, "Ctrl", "Right Ctrl"},
    {0x1E, 'A', 0, "A", nullptr},
    {0x1F, 'S', 0, "S", nullptr},
    {0x20, 'D', 0, "D", nullptr},
    {0x21, 'F', 0, "F", nullptr},
    {0x22, 'G', 0, "G", nullptr},
    {0x23, 'H', 0, "H", nullptr},
    {0x24, 'J', 0, "J", nullptr},
    {0x25, 'K', 0, "K", nullptr},
    {0x26, 'L', 0, "L", nullptr},
    {0x27, VK_OEM_1, 0, ";", nullptr},
    {0x28, VK_OEM_7, 0, "'", nullptr},
    {0x29, VK_OEM_3, 0, "`", nullptr},
    {0x2A, VK_SHIFT, 0, "Shift", nullptr},
    {0x2B, VK_OEM_5, 0, "\\", nullptr},
    {0x2C, 'Z', 0, "Z", nullptr},
    {0x2D, 'X', 0, "X", nullptr},
    {0x2E, 'C', 0, "C", nullptr},
    {0x2F, 'V', 0, "V", nullptr},
    {0x30, 'B', 0, "B", nullptr},
    {0x31, 'N', 0, "N", nullptr},
    {0x32, 'M', 0, "M", nullptr},
    {0x33, VK_OEM_COMMA, 0, ",", nullptr},
    {0x34, VK_OEM_PERIOD, 0, ".", nullptr},
    {0x35, VK_OEM_2, VK_DIVIDE, "/", "Num /"},
    {0x36, VK_SHIFT, 0, "Right Shift", nullptr},
    {0x37, VK_MULTIPLY, VK_SNAPSHOT, "Num *", "Prnt Scrn"},
    {0x38, VK_MENU, VK_MENU, "Alt", "Right Alt"},
    {0x39, VK_SPACE, 0, "Space", nullptr},
    {0x3A, VK_CAPITAL, 0, "Caps Lock", nullptr},
    {0x3B, VK_F1, 0, "F1", nullptr},
    {0x3C, VK_F2, 0, "F2", nullptr},
    {0x3D, VK_F3, 0, "F3", nullptr},
    {0x3E, VK_F4, 0, "F4", nullptr},
    {0x3F, VK_F5, 0, "F5", nullptr},
    {0x40, VK_F6, 0, "F6", nullptr},
    {0x41, VK_F7, 0, "F7", nullptr},
    {0x42, VK_F8, 0, "F8", nullptr},
    {0x43, VK_F9, 0, "F9", nullptr},
    {0x44, VK_F10, 0, "F10", nullptr},
    {0x45, VK_NUMLOCK, VK_NUMLOCK, "Pause", "Num Lock"},
    {0x46, VK_SCROLL, 0, "Scroll Lock", nullptr},
    {0x47, VK_HOME, VK_HOME, "Num 7", "Home"},
    {0x48, VK_UP, VK_UP, "Num 8", "Up"},
    {0x49, VK_PRIOR, VK_PRIOR, "Num 9", "Page Up"},
    {0x4A, VK_SUBTRACT, 0, "Num -", nullptr},
    {0x4B, VK_LEFT, VK_LEFT, "Num 4", "Left"},
    {0x4C, VK_CLEAR, 0, "Num 5", nullptr},
    {0x4D, VK_RIGHT, VK_RIGHT, "Num 6", "Right"},
    {0x4E, VK_ADD, 0, "Num +", nullptr},
    {0x4F, VK_END, VK_END, "Num 1", "End"},
    {0x50, VK_DOWN, VK_DOWN, "Num 2", "Down"},
    {0x51, VK_NEXT, VK_NEXT, "Num 3", "Page Down"},
    {0x52, VK_INSERT, VK_INSERT, "Num 0", "Insert"},
    {0x53, VK_DELETE, VK_DELETE, "Num Del", "Delete"},
    {0x56, VK_OEM_102, 0, "\\", nullptr},
    {0x57, VK_F11, 0, "F11", nullptr},
    {0x58, VK_F12, 0, "F12", nullptr},
    {0x5B, 0, VK_LWIN, nullptr, "Left Windows"},
    {0x5C, 0, VK_RWIN, nullptr, "Right Windows"},
    {0x5D, 0, VK_APPS, nullptr, "Application"},
};

const Key* ByScan(UINT scan) {
    for (const Key& k : kKeys)
        if (k.scan == scan) return &k;
    return nullptr;
}

// Keys of the number pad that share their scan code with a navigation key.
struct NumPad {
    UINT vk;
    UINT scan;
};
const NumPad kNumPad[] = {{VK_NUMPAD0, 0x52}, {VK_NUMPAD1, 0x4F}, {VK_NUMPAD2, 0x50}, {VK_NUMPAD3, 0x51},
                          {VK_NUMPAD4, 0x4B}, {VK_NUMPAD5, 0x4C}, {VK_NUMPAD6, 0x4D}, {VK_NUMPAD7, 0x47},
                          {VK_NUMPAD8, 0x48}, {VK_NUMPAD9, 0x49}, {VK_DECIMAL, 0x53}};

// The scan code of a virtual key, 0xE0 in the high byte for an extended key.
UINT ScanOf(UINT vk) {
    switch (vk) {
    case VK_LSHIFT: return 0x2A;
    case VK_RSHIFT: return 0x36;
    case VK_LCONTROL: return 0x1D;
    case VK_RCONTROL: return 0xE01D;
    case VK_LMENU: return 0x38;
    case VK_RMENU: return 0xE038;
    default: break;
    }
    for (const NumPad& n : kNumPad)
        if (n.vk == vk) return n.scan;
    for (const Key& k : kKeys)
        if (k.vk == vk) return k.scan;
    for (const Key& k : kKeys)
        if (k.vkExtended == vk) return 0xE000 | k.scan;
    return 0;
}

UINT VkOf(UINT code, bool sided) {
    const bool extended = (code & 0xFF00) == 0xE000 || (code & 0xFF00) == 0xE100;
    const Key* k = ByScan(code & 0xFF);
    if (!k || (code & 0xFF00 && !extended)) return 0;
    UINT vk = extended ? k->vkExtended : k->vk;
    if (!sided) return vk;
    switch (vk) {
    case VK_SHIFT: return k->scan == 0x36 ? VK_RSHIFT : VK_LSHIFT;
    case VK_CONTROL: return extended ? VK_RCONTROL : VK_LCONTROL;
    case VK_MENU: return extended ? VK_RMENU : VK_LMENU;
    default: return vk;
    }
}

UINT CharOf(UINT vk) {
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return vk;
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return '0' + (vk - VK_NUMPAD0);
    switch (vk) {
    case VK_BACK: return 8;
    case VK_TAB: return 9;
    case VK_RETURN: return 13;
    case VK_ESCAPE: return 27;
    case VK_SPACE: return ' ';
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    case VK_OEM_1: return ';';
    case VK_OEM_PLUS: return '=';
    case VK_OEM_COMMA: return ',';
    case VK_OEM_MINUS: return '-';
    case VK_OEM_PERIOD: return '.';
    case VK_OEM_2: return '/';
    case VK_OEM_3: return '`';
    case VK_OEM_4: return '[';
    case VK_OEM_5: return '\\';
    case VK_OEM_6: return ']';
    case VK_OEM_7: return '\'';
    case VK_OEM_102: return '\\';
    default: return 0;
    }
}

// The sided key an injected event stands for.
UINT SidedKey(const ValtorInputEvent& e) {
    const bool extended = (e.flags & VALTOR_KEY_EXTENDED) != 0;
    switch (e.vk) {
    case VK_SHIFT: return e.scanCode == 0x36 ? VK_RSHIFT : VK_LSHIFT;
    case VK_CONTROL: return extended ? VK_RCONTROL : VK_LCONTROL;
    case VK_MENU: return extended ? VK_RMENU : VK_LMENU;
    default: return e.vk;
    }
}

// The sided keys held now, from the machine's injected input.
std::set<UINT> HeldKeys() {
    std::set<UINT> down;
    ULONGLONG cursor = 0;
    ValtorInputEvent e;
    while (ValtorReadInjectedInput(&cursor, &e, 0)) {
        if (e.kind != VALTOR_INPUT_KEY) continue;
        if (e.flags & VALTOR_KEY_UP)
            down.erase(SidedKey(e));
        else
            down.insert(SidedKey(e));
    }
    return down;
}

bool Held(int vk, const std::set<UINT>& down) {
    switch (vk) {
    case VK_SHIFT: return down.count(VK_LSHIFT) || down.count(VK_RSHIFT);
    case VK_CONTROL: return down.count(VK_LCONTROL) || down.count(VK_RCONTROL);
    case VK_MENU: return down.count(VK_LMENU) || down.count(VK_RMENU);
    default: return down.count(static_cast<UINT>(vk)) != 0;
    }
}

// What the US layout types for a key with shift held; 0 when shift does
// not change it.
UINT ShiftedOf(UINT c) {
    static constexpr char kPlain[] = "1234567890;=,-./`[\\]'";
    static constexpr char kShifted[] = "!@#$%^&*():+<_>?~{|}\"";
    for (size_t i = 0; kPlain[i]; ++i)
        if (c == UINT(kPlain[i])) return UINT(kShifted[i]);
    return 0;
}

} // namespace

extern "C" {

UINT WINAPI MapVirtualKeyW(UINT code, UINT mapType) {
    switch (mapType) {
    case MAPVK_VK_TO_VSC: return ScanOf(code) & 0xFF;
    case MAPVK_VK_TO_VSC_EX: return ScanOf(code);
    case MAPVK_VSC_TO_VK: return VkOf(code & 0xFF, false);
    case MAPVK_VSC_TO_VK_EX: return VkOf(code, true);
    case MAPVK_VK_TO_CHAR: return CharOf(code);
    default: return 0;
    }
}

int WINAPI GetKeyNameTextW(LONG lParam, LPWSTR text, int size) {
    if (!text || size <= 0) return 0;
    text[0] = 0;
    const UINT scan = (static_cast<UINT>(lParam) >> 16) & 0xFF;
    const bool extended = (static_cast<UINT>(lParam) >> 24) & 1;
    const bool dontCare = (static_cast<UINT>(lParam) >> 25) & 1;
    const Key* k = ByScan(scan);
    if (!k) return 0;
    const char* name = extended && k->extendedName ? k->extendedName : k->name;
    // Without the side, both keys of a pair take the left key's name.
    if (dontCare && (scan == 0x1D || scan == 0x38 || scan == 0x36)) name = ByScan(scan == 0x36 ? 0x2A : scan)->name;
    if (!name) return 0;
    const std::u16string wide = win32::Widen(name);
    const size_t n = std::min<size_t>(wide.size(), static_cast<size_t>(size - 1));
    wide.copy(text, n);
    text[n] = 0;
    return static_cast<int>(n);
}

SHORT WINAPI GetAsyncKeyState(int vk) { return Held(vk, HeldKeys()) ? static_cast<SHORT>(0x8000) : 0; }

SHORT WINAPI GetKeyState(int vk) { return GetAsyncKeyState(vk); }

BOOL WINAPI GetKeyboardState(PBYTE state) {
    if (!state) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::set<UINT> down = HeldKeys();
    for (int vk = 0; vk < 256; ++vk) state[vk] = Held(vk, down) ? 0x80 : 0;
    return TRUE;
}

HKL WINAPI GetKeyboardLayout(DWORD) { return reinterpret_cast<HKL>(static_cast<uintptr_t>(kUsEnglishLayout)); }

int WINAPI ToUnicodeEx(UINT vk, UINT, const BYTE* state, LPWSTR text, int size, UINT, HKL) {
    if (!state || !text || size <= 0) return 0;
    // Ctrl or Alt with a key types no text on this layout.
    if ((state[VK_CONTROL] | state[VK_MENU]) & 0x80) return 0;
    UINT c = CharOf(vk);
    if (c == 0) return 0;
    const bool shift = (state[VK_SHIFT] & 0x80) != 0;
    const bool capsLock = (state[VK_CAPITAL] & 0x01) != 0;
    if (c >= 'A' && c <= 'Z') {
        if (shift == capsLock) c = c - 'A' + 'a';
    } else if (shift && !(vk >= VK_NUMPAD0 && vk <= VK_DIVIDE)) {
        if (const UINT shifted = ShiftedOf(c)) c = shifted;
    }
    text[0] = static_cast<char16_t>(c);
    if (size > 1) text[1] = 0;
    return 1;
}

} // extern "C"
