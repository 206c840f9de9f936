#include "VirtualKeyMap.h"

#include <Qt>

#include <unordered_map>
#include <utility>

namespace UI_Common {

namespace {

constexpr int kUnknown = Qt::Key_unknown;

// In the table's order; for a key listed twice the first pair holds.
const std::pair<int, int> kPairs[] = {
    {0x01, kUnknown},
    {0x02, kUnknown},
    {0x03, Qt::Key_Cancel},
    {0x04, kUnknown},
    {0x05, kUnknown},
    {0x06, kUnknown},
    {0x08, Qt::Key_Backspace},
    {0x09, Qt::Key_Tab},
    {0x0C, Qt::Key_Clear},
    {0x0D, Qt::Key_Return},
    {0x10, Qt::Key_Shift},
    {0x11, Qt::Key_Control},
    {0x12, Qt::Key_Alt},
    {0x13, Qt::Key_Pause},
    {0x14, Qt::Key_CapsLock},
    {0x15, kUnknown},
    {0x15, kUnknown},
    {0x17, kUnknown},
    {0x18, kUnknown},
    {0x19, kUnknown},
    {0x19, kUnknown},
    {0x1B, Qt::Key_Escape},
    {0x1C, kUnknown},
    {0x1D, kUnknown},
    {0x1E, kUnknown},
    {0x1F, Qt::Key_Mode_switch},
    {0x20, Qt::Key_Space},
    {0x21, Qt::Key_PageUp},
    {0x22, Qt::Key_PageDown},
    {0x23, Qt::Key_End},
    {0x24, Qt::Key_Home},
    {0x25, Qt::Key_Left},
    {0x26, Qt::Key_Up},
    {0x27, Qt::Key_Right},
    {0x28, Qt::Key_Down},
    {0x29, Qt::Key_Select},
    {0x2A, Qt::Key_Printer},
    {0x2B, Qt::Key_Execute},
    {0x2C, Qt::Key_Print},
    {0x2D, Qt::Key_Insert},
    {0x2E, Qt::Key_Delete},
    {0x2F, Qt::Key_Help},
    {0x5B, Qt::Key_Meta},
    {0x5C, Qt::Key_Meta},
    {0x5D, Qt::Key_Menu},
    {0x5F, Qt::Key_Sleep},
    {0x60, Qt::Key_0},
    {0x61, Qt::Key_1},
    {0x62, Qt::Key_2},
    {0x63, Qt::Key_3},
    {0x64, Qt::Key_4},
    {0x65, Qt::Key_5},
    {0x66, Qt::Key_6},
    {0x67, Qt::Key_7},
    {0x68, Qt::Key_8},
    {0x69, Qt::Key_9},
    {0x6A, Qt::Key_Asterisk},
    {0x6B, Qt::Key_Plus},
    {0x6C, Qt::Key_Comma},
    {0x6D, Qt::Key_Minus},
    {0x6E, Qt::Key_Period},
    {0x6F, Qt::Key_Slash},
    {0x70, Qt::Key_F1},
    {0x71, Qt::Key_F2},
    {0x72, Qt::Key_F3},
    {0x73, Qt::Key_F4},
    {0x74, Qt::Key_F5},
    {0x75, Qt::Key_F6},
    {0x76, Qt::Key_F7},
    {0x77, Qt::Key_F8},
    {0x78, Qt::Key_F9},
    {0x79, Qt::Key_F10},
    {0x7A, Qt::Key_F11},
    {0x7B, Qt::Key_F12},
    {0x7C, Qt::Key_F13},
    {0x7D, Qt::Key_F14},
    {0x7E, Qt::Key_F15},
    {0x7F, Qt::Key_F16},
    {0x80, Qt::Key_F17},
    {0x81, Qt::Key_F18},
    {0x82, Qt::Key_F19},
    {0x83, Qt::Key_F20},
    {0x84, Qt::Key_F21},
    {0x85, Qt::Key_F22},
    {0x86, Qt::Key_F23},
    {0x87, Qt::Key_F24},
    {0x90, Qt::Key_NumLock},
    {0x91, Qt::Key_ScrollLock},
    {0xA0, Qt::Key_Shift},
    {0xA1, Qt::Key_Shift},
    {0xA2, Qt::Key_Control},
    {0xA3, Qt::Key_Control},
    {0xA4, Qt::Key_Alt},
    {0xA5, Qt::Key_Alt},
    {0xA6, Qt::Key_Back},
    {0xA7, Qt::Key_Forward},
    {0xA8, Qt::Key_Refresh},
    {0xA9, Qt::Key_Stop},
    {0xAA, Qt::Key_Search},
    {0xAB, Qt::Key_Favorites},
    {0xAC, Qt::Key_HomePage},
    {0xAD, Qt::Key_VolumeMute},
    {0xAE, Qt::Key_VolumeDown},
    {0xAF, Qt::Key_VolumeUp},
    {0xB0, Qt::Key_MediaNext},
    {0xB1, Qt::Key_MediaPrevious},
    {0xB2, Qt::Key_MediaStop},
    {0xB3, Qt::Key_MediaPlay},
    {0xB4, Qt::Key_LaunchMail},
    {0xB5, Qt::Key_LaunchMedia},
    {0xB6, Qt::Key_Launch0},
    {0xB7, Qt::Key_Launch1},
    {0xBA, 0},
    {0xBB, 0},
    {0xBC, 0},
    {0xBD, 0},
    {0xBE, 0},
    {0xBF, 0},
    {0xC0, 0},
    {0xDB, 0},
    {0xDC, 0},
    {0xDD, 0},
    {0xDE, 0},
    {0xDF, 0},
    {0xE2, kUnknown},
    {0xE5, kUnknown},
    {0xE7, kUnknown},
    {0xF6, kUnknown},
    {0xF7, kUnknown},
    {0xF8, kUnknown},
    {0xF9, kUnknown},
    {0xFA, Qt::Key_Play},
    {0xFB, Qt::Key_Zoom},
    {0xFC, kUnknown},
    {0xFD, kUnknown},
    {0xFE, Qt::Key_Clear},
};
static_assert(sizeof(kPairs) / sizeof(kPairs[0]) == 136);

const std::unordered_map<int, int>& Table() {
    static const std::unordered_map<int, int> table = [] {
        std::unordered_map<int, int> map;
        for (const auto& [vk, key] : kPairs) map.emplace(vk, key);
        return map;
    }();
    return table;
}

} // namespace

int QtKeyForVirtualKey(int virtualKey) {
    if ((virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z')) return virtualKey;
    auto it = Table().find(virtualKey);
    return it == Table().end() ? 0 : it->second;
}

} // namespace UI_Common
