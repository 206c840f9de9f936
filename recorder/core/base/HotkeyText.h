#pragma once
// The registry text of a hotkey ("CTRL+SHIFT,R", "F9", "MOUSE_4") and the
// record the hotkey manager matches.
#include <cstdint>
#include <string>

namespace Core {

struct HotkeyRecord {
    uint32_t modifiers = 0; // 1 Alt, 2 Ctrl, 4 Shift, 8 Win
    uint32_t key = 0; // virtual-key code; 0 for a mouse button
    uint32_t buttonDown = 0;
    uint32_t buttonUp = 0;

    bool IsMouse() const { return buttonDown != 0 && buttonUp != 0; }
    bool operator==(const HotkeyRecord&) const = default;
};

} // namespace Core

bool ParseHotkey(const std::u16string& text, Core::HotkeyRecord* out);
bool FormatHotkeyText(const Core::HotkeyRecord& record, std::u16string* out);
