#include "control/KeyForward.h"

namespace Core {

KeyForwardRecord BuildKeyForwardRecord(WPARAM message, const KBDLLHOOKSTRUCT& event) {
    uint64_t lParam = 1 | (uint64_t{event.scanCode & 0xFFu} << 16);
    if (event.flags & LLKHF_EXTENDED) lParam |= uint64_t{1} << 24;
    if (event.flags & LLKHF_ALTDOWN) lParam |= uint64_t{1} << 29;
    if (event.flags & LLKHF_UP) lParam |= uint64_t{1} << 31;
    return {static_cast<uint32_t>(message), lParam, event.vkCode};
}

BOOL CALLBACK EnumKeyForwardWindowsProc(HWND window, LPARAM record) {
    if (GetPropW(window, kKeyForwardProperty) != reinterpret_cast<HANDLE>(1)) return TRUE;
    const auto* forward = reinterpret_cast<const KeyForwardRecord*>(record);
    // Posted, never sent: a slow window cannot stall the hook.
    PostMessageW(window, forward->message, static_cast<WPARAM>(forward->virtualKey),
                 static_cast<LPARAM>(forward->lParam));
    return FALSE;
}

} // namespace Core
