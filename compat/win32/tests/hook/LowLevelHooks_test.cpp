// Low-level hooks: the calls injected keys and mouse events make, on the
// installing thread, inside its message getters; refusals of what the layer
// does not hook.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "win32/errors.h"
#include "win32/inject.h"
#include "windows.h"

namespace {

struct Seen {
    DWORD thread;
    WPARAM message;
    KBDLLHOOKSTRUCT key;
    MSLLHOOKSTRUCT mouse;
};

std::mutex g_lock;
std::vector<Seen> g_keys, g_mice;

LRESULT CALLBACK KeyProc(int code, WPARAM message, LPARAM record) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (code == HC_ACTION)
        g_keys.push_back({GetCurrentThreadId(), message, *reinterpret_cast<KBDLLHOOKSTRUCT*>(record), {}});
    return CallNextHookEx(nullptr, code, message, record);
}

LRESULT CALLBACK MouseProc(int code, WPARAM message, LPARAM record) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (code == HC_ACTION)
        g_mice.push_back({GetCurrentThreadId(), message, {}, *reinterpret_cast<MSLLHOOKSTRUCT*>(record)});
    return 1;
}

size_t Count(const std::vector<Seen>& seen) {
    std::lock_guard<std::mutex> guard(g_lock);
    return seen.size();
}

TEST(LowLevelHooks, OnlyGlobalKeyboardAndMouseHooksWithAProcedureGoIn) {
    const struct {
        int kind;
        HOOKPROC proc;
        DWORD thread;
        DWORD error;
    } refused[] = {
        {2, KeyProc, 0, ERROR_INVALID_HOOK_FILTER}, // WH_KEYBOARD
        {15, KeyProc, 0, ERROR_INVALID_HOOK_FILTER},
        {WH_KEYBOARD_LL, nullptr, 0, ERROR_INVALID_FILTER_PROC},
        {WH_MOUSE_LL, MouseProc, GetCurrentThreadId(), ERROR_GLOBAL_ONLY_HOOK},
    };
    for (const auto& r : refused) {
        SetLastError(0);
        EXPECT_EQ(SetWindowsHookExW(r.kind, r.proc, nullptr, r.thread), nullptr) << r.kind;
        EXPECT_EQ(GetLastError(), r.error) << r.kind;
    }
    HHOOK hook = SetWindowsHookExW(WH_MOUSE_LL, MouseProc, nullptr, 0);
    ASSERT_NE(hook, nullptr);
    EXPECT_TRUE(UnhookWindowsHookEx(hook));
    SetLastError(0);
    EXPECT_FALSE(UnhookWindowsHookEx(hook));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HOOK_HANDLE));
}

// As a hook thread runs it: installed on its own thread, whose message loop
// runs until WM_CLOSE; keys from before the hook are not its.
TEST(LowLevelHooks, KeysReachTheHookOnItsThreadWithTheirMessagesAndFlags) {
    ASSERT_TRUE(ValtorInjectKey('Q', 0x10, 0));
    std::atomic<DWORD> threadId{0};
    std::atomic<bool> installed{false};
    std::thread loop([&] {
        threadId = GetCurrentThreadId();
        HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, KeyProc, nullptr, 0);
        installed = hook != nullptr;
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0 && msg.message != WM_CLOSE) {
            EXPECT_NE(msg.message, 0x03FDu) << "the layer's delivery reached the caller";
            DispatchMessageW(&msg);
        }
        UnhookWindowsHookEx(hook);
    });
    for (int i = 0; i < 1000 && !installed; ++i) Sleep(5);
    ASSERT_TRUE(installed);
    const struct {
        WORD vk, scan;
        DWORD flags;
        WPARAM message;
        DWORD hookFlags;
    } keys[] = {
        {'A', 0x1E, 0, WM_KEYDOWN, 0},
        {'A', 0x1E, VALTOR_KEY_UP, WM_KEYUP, LLKHF_UP},
        {VK_LMENU, 0x38, 0, WM_SYSKEYDOWN, LLKHF_ALTDOWN},
        {VK_F4, 0x3E, VALTOR_KEY_EXTENDED, WM_SYSKEYDOWN, LLKHF_ALTDOWN | LLKHF_EXTENDED},
        {VK_F4, 0x3E, VALTOR_KEY_EXTENDED | VALTOR_KEY_UP, WM_SYSKEYUP, LLKHF_ALTDOWN | LLKHF_EXTENDED | LLKHF_UP},
        {VK_LMENU, 0x38, VALTOR_KEY_UP, WM_KEYUP, LLKHF_UP},
        {'B', 0x30, 0, WM_KEYDOWN, 0},
    };
    for (const auto& k : keys) ASSERT_TRUE(ValtorInjectKey(k.vk, k.scan, k.flags));
    ASSERT_TRUE(ValtorInjectMouse(3, 4, 0, 0, 0)) << "not a keyboard hook's";
    for (int i = 0; i < 2000 && Count(g_keys) < std::size(keys); ++i) Sleep(5);
    PostThreadMessageW(threadId, WM_CLOSE, 0, 0);
    loop.join();

    std::lock_guard<std::mutex> guard(g_lock);
    ASSERT_EQ(g_keys.size(), std::size(keys));
    for (size_t i = 0; i < std::size(keys); ++i) {
        const Seen& s = g_keys[i];
        EXPECT_EQ(s.thread, threadId.load()) << i;
        EXPECT_EQ(s.message, keys[i].message) << i;
        EXPECT_EQ(s.key.vkCode, keys[i].vk) << i;
        EXPECT_EQ(s.key.scanCode, keys[i].scan) << i;
        EXPECT_EQ(s.key.flags, keys[i].hookFlags) << i;
    }
    EXPECT_TRUE(g_mice.empty());
}

// Peeking runs the hook too; the mouse record carries the position after the
// event, a move and each button or wheel transition; after the unhook the
// hook sees nothing more.
TEST(LowLevelHooks, MouseEventsReachTheHookWhileItsThreadPeeksUntilTheUnhook) {
    ASSERT_TRUE(ValtorInjectMouse(100, 100, 0, 0, VALTOR_MOUSE_ABSOLUTE));
    HHOOK hook = SetWindowsHookExW(WH_MOUSE_LL, MouseProc, nullptr, 0);
    ASSERT_NE(hook, nullptr);
    ASSERT_TRUE(ValtorInjectMouse(5, 3, 0, 0, 0));
    ASSERT_TRUE(ValtorInjectMouse(0, 0, VALTOR_MOUSE_LEFT_DOWN, 0, 0));
    ASSERT_TRUE(ValtorInjectMouse(-10, 0, VALTOR_MOUSE_LEFT_UP, 0, 0));
    ASSERT_TRUE(ValtorInjectMouse(0, 0, VALTOR_MOUSE_WHEEL, -120, 0));
    ASSERT_TRUE(ValtorInjectKey('A', 0x1E, 0)) << "not a mouse hook's";
    const struct {
        WPARAM message;
        LONG x, y;
        DWORD data;
    } expected[] = {{WM_MOUSEMOVE, 105, 103, 0},
                    {WM_LBUTTONDOWN, 105, 103, 0},
                    {WM_MOUSEMOVE, 95, 103, 0},
                    {WM_LBUTTONUP, 95, 103, 0},
                    {WM_MOUSEWHEEL, 95, 103, 0xFF880000u}};
    MSG msg;
    for (int i = 0; i < 2000 && Count(g_mice) < std::size(expected); ++i) {
        // The deliveries are the layer's: no message is ever the caller's.
        EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, i % 2 ? PM_REMOVE : PM_NOREMOVE));
        Sleep(5);
    }
    EXPECT_TRUE(UnhookWindowsHookEx(hook));
    ASSERT_TRUE(ValtorInjectMouse(1, 1, 0, 0, 0));
    // The pump has stopped; nothing waits for this thread any more.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));

    std::lock_guard<std::mutex> guard(g_lock);
    ASSERT_EQ(g_mice.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const Seen& s = g_mice[i];
        EXPECT_EQ(s.thread, GetCurrentThreadId()) << i;
        EXPECT_EQ(s.message, expected[i].message) << i;
        EXPECT_EQ(s.mouse.pt.x, expected[i].x) << i;
        EXPECT_EQ(s.mouse.pt.y, expected[i].y) << i;
        EXPECT_EQ(s.mouse.mouseData, expected[i].data) << i;
    }
    EXPECT_TRUE(g_keys.empty());
}

} // namespace
