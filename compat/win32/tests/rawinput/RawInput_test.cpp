#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "win32/errors.h"
#include "win32/inject.h"
#include "win32/rawinput.h"
#include "win32/thread.h"

namespace {

std::mutex g_mutex;
std::vector<RAWINPUT> g_received;
std::vector<WPARAM> g_kinds;

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INPUT) {
    UINT size = 0;
    auto handle = reinterpret_cast<HRAWINPUT>(lParam);
    if (GetRawInputData(handle, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)) == 0 && size > 0) {
      RAWINPUT record{};
      UINT small = 4;
      EXPECT_EQ(GetRawInputData(handle, RID_INPUT, &record, &small, sizeof(RAWINPUTHEADER)), static_cast<UINT>(-1));
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
      EXPECT_EQ(GetRawInputData(handle, RID_INPUT, &record, &size, sizeof(RAWINPUTHEADER)), size);
      std::lock_guard<std::mutex> guard(g_mutex);
      g_received.push_back(record);
      g_kinds.push_back(wParam);
    }
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class RawInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      std::lock_guard<std::mutex> guard(g_mutex);
      g_received.clear();
      g_kinds.clear();
    }
    loop = std::thread([this] {
      WNDCLASSEXW wc = {};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = &Proc;
      wc.lpszClassName = u"RawInputTarget";
      RegisterClassExW(&wc);
      threadId = GetCurrentThreadId();
      window = CreateWindowExW(0, u"RawInputTarget", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
      DestroyWindow(window.load());
      UnregisterClassW(u"RawInputTarget", nullptr);
    });
    while (!window.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void TearDown() override {
    PostThreadMessageW(threadId, WM_QUIT, 0, 0);
    loop.join();
  }
  size_t WaitCount(size_t n) {
    for (int i = 0; i < 1000; ++i) {
      {
        std::lock_guard<std::mutex> guard(g_mutex);
        if (g_received.size() >= n) return g_received.size();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::lock_guard<std::mutex> guard(g_mutex);
    return g_received.size();
  }

  std::atomic<HWND> window{nullptr};
  std::atomic<DWORD> threadId{0};
  std::thread loop;
};

TEST_F(RawInputTest, InputSinkDeliversKeysAndMouseRecords) {
  RAWINPUTDEVICE devices[2] = {{1, 6, RIDEV_INPUTSINK, window.load()}, {1, 2, RIDEV_INPUTSINK, window.load()}};
  ASSERT_TRUE(RegisterRawInputDevices(devices, 2, sizeof(RAWINPUTDEVICE)));
  ASSERT_TRUE(ValtorInjectKey(0x78, 0x43, 0));
  ASSERT_TRUE(ValtorInjectKey(0x78, 0x43, VALTOR_KEY_UP | VALTOR_KEY_EXTENDED));
  ASSERT_TRUE(ValtorInjectMouse(5, -3, RI_MOUSE_MIDDLE_BUTTON_DOWN, 0, 0));
  ASSERT_TRUE(ValtorInjectMouse(640, 480, 0, 0, VALTOR_MOUSE_ABSOLUTE));
  ASSERT_EQ(WaitCount(4), 4u);
  std::lock_guard<std::mutex> guard(g_mutex);
  EXPECT_EQ(g_received[0].header.dwType, static_cast<DWORD>(RIM_TYPEKEYBOARD));
  EXPECT_EQ(g_received[0].data.keyboard.VKey, 0x78);
  EXPECT_EQ(g_received[0].data.keyboard.MakeCode, 0x43);
  EXPECT_EQ(g_received[0].data.keyboard.Flags, RI_KEY_MAKE);
  EXPECT_EQ(g_received[0].data.keyboard.Message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(g_received[1].data.keyboard.Flags, RI_KEY_BREAK | RI_KEY_E0);
  EXPECT_EQ(g_received[2].header.dwType, static_cast<DWORD>(RIM_TYPEMOUSE));
  EXPECT_EQ(g_received[2].data.mouse.usFlags, MOUSE_MOVE_RELATIVE);
  EXPECT_EQ(g_received[2].data.mouse.usButtonFlags, RI_MOUSE_MIDDLE_BUTTON_DOWN);
  EXPECT_EQ(g_received[2].data.mouse.lLastX, 5);
  EXPECT_EQ(g_received[2].data.mouse.lLastY, -3);
  EXPECT_EQ(g_received[3].data.mouse.usFlags, MOUSE_MOVE_ABSOLUTE);
  EXPECT_EQ(g_received[3].data.mouse.lLastX, 640);
  EXPECT_EQ(g_kinds[0], static_cast<WPARAM>(RIM_INPUTSINK));  // no window of ours is in front
}

TEST_F(RawInputTest, RemovedOrBackgroundRegistrationsGetNothing) {
  RAWINPUTDEVICE add = {1, 6, RIDEV_INPUTSINK, window.load()};
  ASSERT_TRUE(RegisterRawInputDevices(&add, 1, sizeof(add)));
  RAWINPUTDEVICE remove = {1, 6, RIDEV_REMOVE, nullptr};
  ASSERT_TRUE(RegisterRawInputDevices(&remove, 1, sizeof(remove)));
  RAWINPUTDEVICE background = {1, 2, 0, window.load()};  // no input sink: foreground only
  ASSERT_TRUE(RegisterRawInputDevices(&background, 1, sizeof(background)));
  ValtorInjectKey(0x41, 0x1E, 0);
  ValtorInjectMouse(1, 1, 0, 0, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::lock_guard<std::mutex> guard(g_mutex);
  EXPECT_TRUE(g_received.empty());
}

TEST(RawInputArguments, BadRegistrationsAndHandlesAreRefused) {
  RAWINPUTDEVICE sinkWithoutTarget = {1, 6, RIDEV_INPUTSINK, nullptr};
  EXPECT_FALSE(RegisterRawInputDevices(&sinkWithoutTarget, 1, sizeof(RAWINPUTDEVICE)));
  RAWINPUTDEVICE removeWithTarget = {1, 6, RIDEV_REMOVE, reinterpret_cast<HWND>(1)};
  EXPECT_FALSE(RegisterRawInputDevices(&removeWithTarget, 1, sizeof(RAWINPUTDEVICE)));
  RAWINPUTDEVICE keyboard = {1, 6, 0, nullptr};
  EXPECT_FALSE(RegisterRawInputDevices(&keyboard, 1, sizeof(RAWINPUTDEVICE) - 1));
  EXPECT_FALSE(RegisterRawInputDevices(nullptr, 1, sizeof(RAWINPUTDEVICE)));
  UINT size = 0;
  EXPECT_EQ(GetRawInputData(reinterpret_cast<HRAWINPUT>(12345), RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)),
            static_cast<UINT>(-1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GetRawInputData(nullptr, RID_INPUT, nullptr, &size, 16), static_cast<UINT>(-1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
