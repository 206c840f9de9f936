// Messages between processes: a forked child owns windows, the test process
// finds, posts and sends to them. Each test forks before it starts threads of
// its own (the 32-bit tree runs tests under an emulator that cannot start
// threads in a child of a threaded process); CTest runs every test in a
// process of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "testsupport/ForkedChild.h"
#include "win32/errors.h"
#include "win32/thread.h"
#include "win32/window.h"

using ChildProcess = valtor::test::ForkedChild;

namespace {

constexpr UINT kPing = WM_APP + 1;
constexpr UINT kAsk = WM_APP + 2;
constexpr UINT kAskBack = WM_APP + 3;
constexpr UINT kHang = WM_APP + 4;
constexpr UINT kQuit = WM_APP + 5;
constexpr UINT kHold = WM_APP + 6;

ChildProcess* g_child = nullptr; // in the child: the pipe to the parent

uint64_t Checksum(const void* data, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const uint8_t*>(data)[i]) * 1099511628211ull;
    return h;
}

LRESULT CALLBACK ChildProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case kPing: g_child->Send(1000 + wParam); return 0;
    case kAsk: return static_cast<LRESULT>(wParam * 3);
    case kAskBack:
        // Sends to the asking process while it waits for this very reply.
        return 1 + SendMessageW(reinterpret_cast<HWND>(wParam), kAsk, 5, 0);
    case kHang:
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    case kQuit: PostQuitMessage(0); return 0;
    // Busy until the parent says go, while more messages arrive.
    case kHold: g_child->Await(); return 0;
    case WM_COPYDATA: {
        auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        g_child->Send(cds->dwData);
        g_child->Send(cds->cbData);
        return static_cast<LRESULT>(Checksum(cds->lpData, cds->cbData) & 0x7fffffff);
    }
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

HWND MakeWindow(const char16_t* cls, const char16_t* title, WNDPROC proc) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = cls;
    RegisterClassExW(&wc);
    return CreateWindowExW(0, cls, title, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

// A child that makes `count` windows of one class, reports their handles,
// then pumps (or, hung, sleeps) until it is told to quit or is killed.
int RunChild(ChildProcess& self, int count, bool pump) {
    g_child = &self;
    std::vector<HWND> made;
    for (int i = 0; i < count; ++i) {
        HWND h = MakeWindow(u"QkEventWindowClass", i == 0 ? u"first" : u"second", ChildProc);
        if (!h) return 2;
        SetPropW(h, u"{83AD98F4-227C-4c36-B9F8-0C7D8515E567}", reinterpret_cast<HANDLE>(h));
        made.push_back(h);
    }
    for (HWND h : made) self.Send(reinterpret_cast<uintptr_t>(h));
    self.Send(GetCurrentThreadId());
    if (!pump) {
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    self.Send(m.wParam == 0 ? 77 : 78);
    return 0;
}

HWND AsHwnd(uint64_t v) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(v)); }

bool Listed(HWND h) {
    bool found = false;
    std::pair<HWND, bool*> ctx{h, &found};
    EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
            auto* c = reinterpret_cast<std::pair<HWND, bool*>*>(lp);
            if (w == c->first) *c->second = true;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&ctx));
    return found;
}

TEST(CrossProcess, WindowsOfAnotherProcessAreFoundFirstInZOrderWithTheirFacts) {
    ChildProcess child([](ChildProcess& self) { return RunChild(self, 2, true); });
    HWND first = AsHwnd(child.Receive());
    HWND second = AsHwnd(child.Receive());
    child.Receive();
    ASSERT_NE(first, nullptr);
    // The newer window is on top, so it is the first match.
    EXPECT_EQ(FindWindowW(u"QkEventWindowClass", nullptr), second);
    EXPECT_EQ(FindWindowW(u"qkeventwindowclass", u"FIRST"), first);
    EXPECT_EQ(FindWindowExW(nullptr, second, u"QkEventWindowClass", nullptr), first);
    EXPECT_TRUE(Listed(first));
    EXPECT_EQ(GetPropW(first, u"{83AD98F4-227C-4c36-B9F8-0C7D8515E567}"), reinterpret_cast<HANDLE>(first));
    WCHAR buf[64];
    EXPECT_EQ(GetClassNameW(first, buf, 64), 18);
    EXPECT_EQ(std::u16string(buf), u"QkEventWindowClass");
    DWORD pid = 0;
    GetWindowThreadProcessId(first, &pid);
    EXPECT_EQ(pid, static_cast<DWORD>(child.Pid()));
    // Windows of other processes are not ours to destroy.
    EXPECT_FALSE(DestroyWindow(first));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegisterWindowMessageW(u"SharedMessage"), RegisterWindowMessageW(u"SHAREDMESSAGE"));
    PostMessageW(first, kQuit, 0, 0);
    EXPECT_EQ(child.Receive(), 77u);
    EXPECT_EQ(child.Wait(), 0);
    // A process that exits takes its windows along.
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(FindWindowW(u"QkEventWindowClass", nullptr), nullptr);
}

TEST(CrossProcess, PostsAndSendsReachTheOtherProcess) {
    ChildProcess child([](ChildProcess& self) { return RunChild(self, 1, true); });
    HWND h = AsHwnd(child.Receive());
    DWORD tid = static_cast<DWORD>(child.Receive());
    ASSERT_TRUE(PostMessageW(h, kPing, 7, 0));
    EXPECT_EQ(child.Receive(), 1007u);
    EXPECT_EQ(SendMessageW(h, kAsk, 14, 0), 42);
    DWORD_PTR r = 0;
    ASSERT_TRUE(SendMessageTimeoutW(h, kAsk, 2, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, 1000, &r));
    EXPECT_EQ(r, 6u);
    EXPECT_TRUE(SendNotifyMessageW(h, kPing, 8, 0));
    EXPECT_EQ(child.Receive(), 1008u);
    ASSERT_TRUE(PostThreadMessageW(tid, WM_QUIT, 0, 0));
    EXPECT_EQ(child.Receive(), 77u);
    EXPECT_EQ(child.Wait(), 0);
}

TEST(CrossProcess, PostsFromOneSenderAreDispatchedInTheirOrder) {
    ChildProcess child([](ChildProcess& self) { return RunChild(self, 1, true); });
    HWND h = AsHwnd(child.Receive());
    DWORD tid = static_cast<DWORD>(child.Receive());
    // Posted while the receiver is busy, and then while it drains them: a
    // burst arrives many frames to a read, a frame cut across two reads.
    constexpr unsigned kPosts = 3000;
    ASSERT_TRUE(PostMessageW(h, kHold, 0, 0));
    for (unsigned i = 0; i < kPosts; ++i) {
        if (i == kPosts / 2) child.Go();
        ASSERT_TRUE(PostMessageW(h, kPing, i, 0)) << i;
    }
    for (unsigned i = 0; i < kPosts; ++i) ASSERT_EQ(child.Receive(), 1000u + i);
    ASSERT_TRUE(PostThreadMessageW(tid, WM_QUIT, 0, 0));
    EXPECT_EQ(child.Receive(), 77u);
    EXPECT_EQ(child.Wait(), 0);
}

// Whichever of the receiver's two pumping threads sleeps watching the
// connection, frames for the other one reach it too.
TEST(CrossProcess, FramesReachEachOfTwoWaitingThreads) {
    ChildProcess child([](ChildProcess& self) {
        g_child = &self;
        HWND first = MakeWindow(u"FirstThreadWindow", u"", ChildProc);
        self.Send(reinterpret_cast<uintptr_t>(first));
        std::thread second([&self] {
            self.Send(reinterpret_cast<uintptr_t>(MakeWindow(u"SecondThreadWindow", u"", ChildProc)));
            MSG m;
            while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
        });
        HWND other = AsHwnd(self.Await());
        MSG m;
        while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
        PostMessageW(other, kQuit, 0, 0);
        second.join();
        return 0;
    });
    HWND first = AsHwnd(child.Receive());
    HWND second = AsHwnd(child.Receive());
    ASSERT_NE(second, nullptr);
    child.Go(reinterpret_cast<uintptr_t>(second));
    for (unsigned i = 0; i < 200; ++i) {
        HWND h = i % 2 ? second : first;
        DWORD_PTR r = 0;
        ASSERT_TRUE(SendMessageTimeoutW(h, kAsk, i, 0, SMTO_NORMAL, 5000, &r)) << i;
        EXPECT_EQ(r, 3u * i);
        ASSERT_TRUE(PostMessageW(h, kPing, i, 0));
        ASSERT_EQ(child.Receive(), 1000u + i);
    }
    PostMessageW(first, kQuit, 0, 0);
    EXPECT_EQ(child.Wait(), 0);
}

TEST(CrossProcess, CopyDataBytesArriveIntact) {
    ChildProcess child([](ChildProcess& self) { return RunChild(self, 1, true); });
    HWND h = AsHwnd(child.Receive());
    child.Receive();
    // A game record, and a payload larger than a socket buffer.
    for (size_t size : {size_t{1072}, size_t{0}, size_t{3} << 20}) {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + size);
        COPYDATASTRUCT cds{1030, static_cast<DWORD>(size), size ? bytes.data() : nullptr};
        DWORD_PTR r = 0;
        ASSERT_TRUE(SendMessageTimeoutW(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 5000, &r));
        EXPECT_EQ(child.Receive(), 1030u);
        EXPECT_EQ(child.Receive(), size);
        EXPECT_EQ(r, static_cast<DWORD_PTR>(Checksum(bytes.data(), size) & 0x7fffffff));
    }
    COPYDATASTRUCT broken{0, 10, nullptr};
    EXPECT_EQ(SendMessageTimeoutW(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&broken), SMTO_NORMAL, 100, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    PostMessageW(h, kQuit, 0, 0);
    EXPECT_EQ(child.Receive(), 77u);
}

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kAsk) return static_cast<LRESULT>(wParam * 10);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST(CrossProcess, ASendAnsweredBySendingBackDoesNotDeadlock) {
    // Forked before this process starts any thread: a 32-bit test under an
    // emulator cannot start threads in a child forked from a threaded parent.
    ChildProcess child([](ChildProcess& self) { return RunChild(self, 1, true); });
    HWND mine = MakeWindow(u"ParentWindow", u"", ParentProc);
    HWND h = AsHwnd(child.Receive());
    child.Receive();
    DWORD_PTR r = 0;
    ASSERT_TRUE(SendMessageTimeoutW(h, kAskBack, reinterpret_cast<WPARAM>(mine), 0, SMTO_NORMAL, 5000, &r));
    EXPECT_EQ(r, 51u);
    PostMessageW(h, kQuit, 0, 0);
    EXPECT_EQ(child.Receive(), 77u);
    DestroyWindow(mine);
}

TEST(CrossProcess, SendsToAKilledProcessFailQuicklyAndItsWindowsVanish) {
    ChildProcess child([](ChildProcess& self) { return RunChild(self, 1, true); });
    HWND h = AsHwnd(child.Receive());
    child.Receive();
    EXPECT_EQ(SendMessageW(h, kAsk, 1, 0), 3);
    child.Kill();
    auto t0 = std::chrono::steady_clock::now();
    DWORD_PTR r = 5;
    EXPECT_EQ(SendMessageTimeoutW(h, kAsk, 1, 0, SMTO_NORMAL, 10000, &r), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_FALSE(PostMessageW(h, kPing, 0, 0));
    EXPECT_FALSE(Listed(h));
    EXPECT_FALSE(IsWindow(h));
}

TEST(CrossProcess, ASendWaitingOnAProcessThatDiesEnds) {
    ChildProcess child([](ChildProcess& self) { return RunChild(self, 1, true); });
    HWND h = AsHwnd(child.Receive());
    child.Receive();
    std::thread killer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        child.Kill();
    });
    auto t0 = std::chrono::steady_clock::now();
    // No time limit: only the receiver's death ends it.
    EXPECT_EQ(SendMessageW(h, kHang, 0, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
    killer.join();
}

TEST(CrossProcess, SendsToAHungProcessTimeOut) {
    ChildProcess child([](ChildProcess& self) { return RunChild(self, 1, false); });
    HWND h = AsHwnd(child.Receive());
    child.Receive();
    auto t0 = std::chrono::steady_clock::now();
    DWORD_PTR r = 5;
    EXPECT_EQ(SendMessageTimeoutW(h, kAsk, 1, 0, SMTO_NORMAL, 200, &r), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    auto spent = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(spent, std::chrono::milliseconds(190));
    EXPECT_LT(spent, std::chrono::seconds(3));
    // Posts are queued all the same.
    EXPECT_TRUE(PostMessageW(h, kPing, 0, 0));
    EXPECT_TRUE(IsWindow(h));
}

} // namespace
