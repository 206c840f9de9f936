// Keystrokes copied to the settings application's in-game windows: the key
// message's lParam from a low-level key event, and the window that gets it.
#include "control/KeyForward.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Core::BuildKeyForwardRecord;
using Core::KeyForwardRecord;

TEST(KeyForward, TheKeyMessageCarriesScanCodeExtendedAltAndReleaseBits) {
    const struct {
        const char* name;
        WPARAM message;
        KBDLLHOOKSTRUCT event;
        uint64_t lParam;
    } cases[] = {
        {"press", WM_KEYDOWN, {'A', 0x1E, 0, 0, 0}, 0x001E0001},
        // Bit 31 for the release; bit 30 (previous state) stays clear.
        {"release", WM_KEYUP, {'A', 0x1E, LLKHF_UP, 0, 0}, 0x801E0001},
        {"extended with Alt", WM_SYSKEYDOWN, {VK_F4, 0x3E, LLKHF_EXTENDED | LLKHF_ALTDOWN, 0, 0}, 0x213E0001},
        {"only the scan code's low byte", WM_KEYDOWN, {'B', 0x1F30, LLKHF_INJECTED, 0, 0}, 0x00300001},
    };
    for (const auto& c : cases) {
        const KeyForwardRecord r = BuildKeyForwardRecord(c.message, c.event);
        EXPECT_EQ(r.message, c.message) << c.name;
        EXPECT_EQ(r.lParam, c.lParam) << c.name;
        EXPECT_EQ(r.virtualKey, c.event.vkCode) << c.name;
    }
}

HWND Window(const char16_t* title, intptr_t property) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"KeyForwardTest";
    RegisterClassW(&wc);
    HWND w = CreateWindowExW(0, wc.lpszClassName, title, WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    if (property) SetPropW(w, Core::kKeyForwardProperty, reinterpret_cast<HANDLE>(property));
    return w;
}

// Only a window whose property holds 1 gets the key, and only the first of
// them found.
TEST(KeyForward, OnlyTheFirstWindowWithThePropertySetTo1GetsTheKey) {
    const std::vector<HWND> windows{Window(u"other value", 2), Window(u"none", 0), Window(u"first", 1),
                                    Window(u"second", 1)};
    KeyForwardRecord record = BuildKeyForwardRecord(WM_KEYDOWN, {'K', 0x25, 0, 0, 0});
    EnumWindows(Core::EnumKeyForwardWindowsProc, reinterpret_cast<LPARAM>(&record));
    std::vector<int> got(windows.size(), 0);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        for (size_t i = 0; i < windows.size(); ++i) {
            if (msg.hwnd != windows[i] || msg.message != WM_KEYDOWN) continue;
            ++got[i];
            EXPECT_EQ(msg.wParam, WPARAM{'K'});
            EXPECT_EQ(msg.lParam, LPARAM{0x00250001});
        }
    }
    EXPECT_EQ(got[0], 0);
    EXPECT_EQ(got[1], 0);
    EXPECT_EQ(got[2] + got[3], 1);
    for (HWND w : windows) DestroyWindow(w);
}

} // namespace
