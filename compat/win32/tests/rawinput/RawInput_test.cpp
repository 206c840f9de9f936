#include <gtest/gtest.h>

#include <vector>

#include "win32/errors.h"
#include "win32/inject.h"
#include "windows.h"

namespace {

HWND MakeWindow() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"RawInputTestWindow";
    RegisterClassExW(&wc);
    return CreateWindowExW(0, wc.lpszClassName, u"raw", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

BOOL Register(HWND target, USHORT usage, DWORD flags) {
    RAWINPUTDEVICE d{HID_USAGE_PAGE_GENERIC, usage, flags, target};
    return RegisterRawInputDevices(&d, 1, sizeof d);
}

// The next WM_INPUT of this thread's queue, waiting up to 10 s.
bool NextInput(MSG* msg, UINT remove = PM_REMOVE) {
    for (int i = 0; i < 1000; ++i) {
        if (PeekMessageW(msg, nullptr, WM_INPUT, WM_INPUT, remove)) return true;
        Sleep(10);
    }
    return false;
}

RAWINPUT Read(const MSG& msg) {
    RAWINPUT r{};
    UINT size = sizeof r;
    EXPECT_NE(GetRawInputData(reinterpret_cast<HRAWINPUT>(msg.lParam), RID_INPUT, &r, &size, sizeof(RAWINPUTHEADER)),
              static_cast<UINT>(-1));
    return r;
}

// Waits until `count` WM_INPUT messages are queued for this thread.
void AwaitQueued(UINT count) {
    for (int i = 0; i < 1000; ++i) {
        // Peeking the n-th message needs removing the first ones; count them by
        // the layer's record handles instead: the newest one's arrival is enough
        // once it is the count-th after the first.
        MSG first;
        if (PeekMessageW(&first, nullptr, WM_INPUT, WM_INPUT, PM_NOREMOVE)) {
            UINT size = 0;
            HRAWINPUT last = reinterpret_cast<HRAWINPUT>(first.lParam + static_cast<LPARAM>(count) - 1);
            if (GetRawInputData(last, RID_HEADER, nullptr, &size, sizeof(RAWINPUTHEADER)) == 0) return;
        }
        Sleep(10);
    }
    FAIL() << "input did not arrive";
}

} // namespace

TEST(RawInput, RegistrationChecksEveryEntryFirst) {
    HWND w = MakeWindow();
    ASSERT_NE(w, nullptr);
    RAWINPUTDEVICE good{HID_USAGE_PAGE_GENERIC, HID_USAGE_GENERIC_MOUSE, RIDEV_INPUTSINK, w};
    struct Case {
        const char* name;
        RAWINPUTDEVICE device;
        UINT cbSize;
        DWORD error;
    } cases[] = {
        {"record size", good, sizeof(RAWINPUTDEVICE) - 1, ERROR_INVALID_PARAMETER},
        {"sink without window", {1, 2, RIDEV_INPUTSINK, nullptr}, sizeof(RAWINPUTDEVICE), ERROR_INVALID_PARAMETER},
        {"remove with window", {1, 2, RIDEV_REMOVE, w}, sizeof(RAWINPUTDEVICE), ERROR_INVALID_PARAMETER},
        {"no such window",
         {1, 2, RIDEV_INPUTSINK, reinterpret_cast<HWND>(0x7777)},
         sizeof(RAWINPUTDEVICE),
         ERROR_INVALID_WINDOW_HANDLE},
    };
    for (const Case& c : cases) {
        RAWINPUTDEVICE both[2] = {good, c.device};
        EXPECT_FALSE(RegisterRawInputDevices(both, 2, c.cbSize)) << c.name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error)) << c.name;
    }
    EXPECT_FALSE(RegisterRawInputDevices(nullptr, 1, sizeof(RAWINPUTDEVICE)));
    // Nothing of a refused call was registered.
    ValtorInjectMouse(1, 1, 0, 0, 0);
    MSG msg;
    Sleep(200);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_INPUT, WM_INPUT, PM_REMOVE));
    DestroyWindow(w);
}

TEST(RawInput, RegisteredWindowGetsRecordsOfItsDevicesOnly) {
    HWND w = MakeWindow();
    ValtorInjectMouse(50, 50, 0, 0, 0); // before registration: not this window's
    ASSERT_TRUE(Register(w, HID_USAGE_GENERIC_KEYBOARD, RIDEV_INPUTSINK));
    ValtorInjectMouse(9, 9, 0, 0, 0); // mouse not registered yet
    ValtorInjectKey(0x41, 0x1E, VALTOR_KEY_UP | VALTOR_KEY_EXTENDED);
    MSG msg;
    ASSERT_TRUE(NextInput(&msg));
    EXPECT_EQ(msg.hwnd, w);
    RAWINPUT key = Read(msg);
    EXPECT_EQ(key.header.dwType, static_cast<DWORD>(RIM_TYPEKEYBOARD));
    EXPECT_EQ(key.header.dwSize, sizeof(RAWINPUTHEADER) + sizeof(RAWKEYBOARD));
    EXPECT_EQ(key.header.wParam, GET_RAWINPUT_CODE_WPARAM(msg.wParam));
    EXPECT_EQ(key.data.keyboard.VKey, 0x41);
    EXPECT_EQ(key.data.keyboard.MakeCode, 0x1E);
    EXPECT_EQ(key.data.keyboard.Flags, RI_KEY_BREAK | RI_KEY_E0);
    EXPECT_EQ(key.data.keyboard.Message, static_cast<UINT>(WM_KEYUP));

    ASSERT_TRUE(Register(w, HID_USAGE_GENERIC_MOUSE, RIDEV_INPUTSINK));
    ValtorInjectMouse(3, -4, VALTOR_MOUSE_LEFT_DOWN | VALTOR_MOUSE_WHEEL, -120, 0);
    ASSERT_TRUE(NextInput(&msg));
    RAWINPUT mouse = Read(msg);
    EXPECT_EQ(mouse.header.dwType, static_cast<DWORD>(RIM_TYPEMOUSE));
    EXPECT_EQ(mouse.header.dwSize, sizeof(RAWINPUTHEADER) + sizeof(RAWMOUSE));
    EXPECT_EQ(mouse.data.mouse.usFlags, MOUSE_MOVE_RELATIVE);
    EXPECT_EQ(mouse.data.mouse.usButtonFlags, RI_MOUSE_LEFT_BUTTON_DOWN | RI_MOUSE_WHEEL);
    EXPECT_EQ(static_cast<SHORT>(mouse.data.mouse.usButtonData), -120);
    EXPECT_EQ(mouse.data.mouse.ulRawButtons, 1u);
    EXPECT_EQ(mouse.data.mouse.lLastX, 3);
    EXPECT_EQ(mouse.data.mouse.lLastY, -4);

    RAWINPUTDEVICE remove[2] = {{1, HID_USAGE_GENERIC_MOUSE, RIDEV_REMOVE, nullptr},
                                {1, HID_USAGE_GENERIC_KEYBOARD, RIDEV_REMOVE, nullptr}};
    ASSERT_TRUE(RegisterRawInputDevices(remove, 2, sizeof(RAWINPUTDEVICE)));
    ValtorInjectMouse(1, 1, 0, 0, 0);
    Sleep(200);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_INPUT, WM_INPUT, PM_REMOVE));
    DestroyWindow(w);
}

TEST(RawInput, GetRawInputDataSizesCopiesAndRefuses) {
    HWND w = MakeWindow();
    ASSERT_TRUE(Register(w, HID_USAGE_GENERIC_MOUSE, RIDEV_INPUTSINK));
    ValtorInjectMouse(7, 8, 0, 0, 0);
    MSG msg;
    ASSERT_TRUE(NextInput(&msg));
    HRAWINPUT h = reinterpret_cast<HRAWINPUT>(msg.lParam);
    const UINT hdr = sizeof(RAWINPUTHEADER);
    const UINT whole = hdr + sizeof(RAWMOUSE);
    UINT size = 0;
    EXPECT_EQ(GetRawInputData(h, RID_INPUT, nullptr, &size, hdr), 0u);
    EXPECT_EQ(size, whole);
    EXPECT_EQ(GetRawInputData(h, RID_HEADER, nullptr, &size, hdr), 0u);
    EXPECT_EQ(size, hdr);
    RAWINPUT r{};
    size = sizeof r;
    EXPECT_EQ(GetRawInputData(h, RID_HEADER, &r, &size, hdr), hdr);
    EXPECT_EQ(r.data.mouse.lLastX, 0) << "the header only";
    size = whole - 1;
    EXPECT_EQ(GetRawInputData(h, RID_INPUT, &r, &size, hdr), static_cast<UINT>(-1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    size = sizeof r;
    EXPECT_EQ(GetRawInputData(h, RID_INPUT, &r, &size, hdr + 4), static_cast<UINT>(-1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(GetRawInputData(h, 0x1234, &r, &size, hdr), static_cast<UINT>(-1));
    EXPECT_EQ(GetRawInputData(h, RID_INPUT, &r, nullptr, hdr), static_cast<UINT>(-1));
    EXPECT_EQ(GetRawInputData(reinterpret_cast<HRAWINPUT>(0x7FFFFFF), RID_INPUT, &r, &size, hdr),
              static_cast<UINT>(-1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GetRawInputData(h, RID_INPUT, &r, &size, hdr), whole);
    EXPECT_EQ(r.data.mouse.lLastY, 8);
    DestroyWindow(w);
}

TEST(RawInput, GetRawInputBufferTakesQueuedRecordsAsFarAsTheyFit) {
    HWND w = MakeWindow();
    RAWINPUTDEVICE both[2] = {{1, HID_USAGE_GENERIC_MOUSE, RIDEV_INPUTSINK, w},
                              {1, HID_USAGE_GENERIC_KEYBOARD, RIDEV_INPUTSINK, w}};
    ASSERT_TRUE(RegisterRawInputDevices(both, 2, sizeof(RAWINPUTDEVICE)));
    ValtorInjectMouse(1, 2, 0, 0, 0);
    ValtorInjectKey(0x20, 0x39, 0);
    ValtorInjectMouse(3, 4, VALTOR_MOUSE_RIGHT_DOWN, 0, 0);
    AwaitQueued(3);
    const UINT hdr = sizeof(RAWINPUTHEADER);
    const UINT mouseSize = hdr + sizeof(RAWMOUSE);
    UINT size = 0;
    EXPECT_EQ(GetRawInputBuffer(nullptr, &size, hdr), 0u);
    EXPECT_EQ(size, mouseSize) << "the first record's size";
    alignas(8) BYTE buffer[512];
    size = mouseSize - 1;
    EXPECT_EQ(GetRawInputBuffer(reinterpret_cast<PRAWINPUT>(buffer), &size, hdr), static_cast<UINT>(-1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    size = mouseSize;
    ASSERT_EQ(GetRawInputBuffer(reinterpret_cast<PRAWINPUT>(buffer), &size, hdr), 1u);
    EXPECT_EQ(reinterpret_cast<PRAWINPUT>(buffer)->data.mouse.lLastX, 1);
    size = sizeof buffer;
    ASSERT_EQ(GetRawInputBuffer(reinterpret_cast<PRAWINPUT>(buffer), &size, hdr), 2u);
    PRAWINPUT first = reinterpret_cast<PRAWINPUT>(buffer);
    EXPECT_EQ(first->header.dwType, static_cast<DWORD>(RIM_TYPEKEYBOARD));
    EXPECT_EQ(first->data.keyboard.VKey, 0x20);
    PRAWINPUT second = NEXTRAWINPUTBLOCK(first);
    EXPECT_EQ(second->header.dwType, static_cast<DWORD>(RIM_TYPEMOUSE));
    EXPECT_EQ(second->data.mouse.lLastY, 4);
    EXPECT_EQ(second->data.mouse.ulRawButtons, 2u);
    // The records were taken with their messages.
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_INPUT, WM_INPUT, PM_NOREMOVE));
    size = sizeof buffer;
    EXPECT_EQ(GetRawInputBuffer(reinterpret_cast<PRAWINPUT>(buffer), &size, hdr), 0u);
    EXPECT_EQ(GetRawInputBuffer(reinterpret_cast<PRAWINPUT>(buffer), &size, hdr + 1), static_cast<UINT>(-1));
    DestroyWindow(w);
}
