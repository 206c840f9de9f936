#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "testsupport/ForkedChild.h"
#include "win32/errors.h"
#include "win32/foreignwindow.h"

using ChildProcess = valtor::test::ForkedChild;

namespace {

// What a toolkit's callbacks saw, collected from the layer's thread.
struct Recorder {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<int> requests;
    std::vector<UINT> messages;
    ChildProcess* pipe = nullptr; // in a child: report there too

    int NextRequest() {
        std::unique_lock<std::mutex> g(mu);
        if (!cv.wait_for(g, std::chrono::seconds(5), [&] { return !requests.empty(); })) return -1;
        int r = requests.front();
        requests.erase(requests.begin());
        return r;
    }
};

void OnRequest(void* ctx, HWND, int request) {
    auto* r = static_cast<Recorder*>(ctx);
    if (r->pipe) r->pipe->Send(static_cast<uint64_t>(request));
    std::lock_guard<std::mutex> g(r->mu);
    r->requests.push_back(request);
    r->cv.notify_all();
}

LRESULT OnMessage(void* ctx, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* r = static_cast<Recorder*>(ctx);
    if (msg == WM_KEYDOWN) {
        if (r->pipe) r->pipe->Send(0x1000 + wParam);
        return 0;
    }
    if (msg == WM_APP) return static_cast<LRESULT>(wParam + 1);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

ValtorForeignWindowDesc Desc(Recorder* r, bool withMessages) {
    ValtorForeignWindowDesc d{};
    d.cbSize = sizeof d;
    d.className = u"Qt5QWindowIcon";
    d.title = u"Settings";
    d.visible = TRUE;
    d.rect = RECT{10, 10, 810, 610};
    d.onRequest = OnRequest;
    d.onMessage = withMessages ? OnMessage : nullptr;
    d.context = r;
    return d;
}

TEST(ForeignWindows, AreTopLevelWindowsWithPropertiesAndRequests) {
    Recorder rec;
    ValtorForeignWindowDesc d = Desc(&rec, false);
    HWND h = ValtorRegisterForeignWindow(&d);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(FindWindowW(u"Qt5QWindowIcon", u"Settings"), h);
    EXPECT_TRUE(IsWindowVisible(h));
    RECT r;
    ASSERT_TRUE(GetWindowRect(h, &r));
    EXPECT_EQ(r.right, 810);
    ASSERT_TRUE(SetPropW(h, u"UIComponentId", reinterpret_cast<HANDLE>(12)));
    EXPECT_EQ(GetPropW(h, u"UIComponentId"), reinterpret_cast<HANDLE>(12));

    EXPECT_TRUE(ShowWindow(h, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(h));
    EXPECT_EQ(rec.NextRequest(), VALTOR_FOREIGN_HIDE);
    ShowWindow(h, SW_RESTORE);
    EXPECT_TRUE(IsWindowVisible(h));
    EXPECT_EQ(rec.NextRequest(), VALTOR_FOREIGN_RESTORE);
    ASSERT_TRUE(SetForegroundWindow(h));
    EXPECT_EQ(GetForegroundWindow(), h);
    EXPECT_EQ(rec.NextRequest(), VALTOR_FOREIGN_FOREGROUND);
    // Without a message callback, WM_CLOSE becomes a close request.
    PostMessageW(h, WM_CLOSE, 0, 0);
    EXPECT_EQ(rec.NextRequest(), VALTOR_FOREIGN_CLOSE);
    EXPECT_TRUE(IsWindow(h));

    ASSERT_TRUE(ValtorSetForeignWindowState(h, FALSE, FALSE));
    EXPECT_FALSE(IsWindowVisible(h));
    ASSERT_TRUE(ValtorUnregisterForeignWindow(h));
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(GetPropW(h, u"UIComponentId"), nullptr);
    EXPECT_FALSE(ShowWindow(h, SW_SHOW));
    EXPECT_FALSE(ValtorUnregisterForeignWindow(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(ForeignWindows, BadDescriptionsAreRefused) {
    ValtorForeignWindowDesc d{};
    d.cbSize = sizeof d;
    EXPECT_EQ(ValtorRegisterForeignWindow(&d), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    d.className = u"X";
    d.cbSize = 3;
    EXPECT_EQ(ValtorRegisterForeignWindow(&d), nullptr);
    EXPECT_EQ(ValtorRegisterForeignWindow(nullptr), nullptr);
}

TEST(ForeignWindows, AreReachedFromAnotherProcess) {
    ChildProcess child([](ChildProcess& self) {
        static Recorder rec;
        rec.pipe = &self;
        ValtorForeignWindowDesc d = Desc(&rec, true);
        HWND h = ValtorRegisterForeignWindow(&d);
        if (!h) return 2;
        SetPropW(h, u"7f9fe6e5-d3f2-5397-9b88-4fc40649380e", reinterpret_cast<HANDLE>(1));
        self.Send(reinterpret_cast<uintptr_t>(h));
        self.Await();
        ValtorUnregisterForeignWindow(h);
        self.Send(99);
        self.Await();
        return 0;
    });
    HWND h = reinterpret_cast<HWND>(static_cast<uintptr_t>(child.Receive()));
    ASSERT_TRUE(IsWindow(h));
    EXPECT_EQ(GetPropW(h, u"7f9fe6e5-d3f2-5397-9b88-4fc40649380e"), reinterpret_cast<HANDLE>(1));
    ASSERT_TRUE(SetForegroundWindow(h));
    EXPECT_EQ(child.Receive(), static_cast<uint64_t>(VALTOR_FOREIGN_FOREGROUND));
    ShowWindow(h, SW_MINIMIZE);
    EXPECT_EQ(child.Receive(), static_cast<uint64_t>(VALTOR_FOREIGN_MINIMIZE));
    ASSERT_TRUE(PostMessageW(h, WM_KEYDOWN, 0x41, 0));
    EXPECT_EQ(child.Receive(), 0x1041u);
    EXPECT_EQ(SendMessageW(h, WM_APP, 41, 0), 42);
    child.Go();
    EXPECT_EQ(child.Receive(), 99u);
    EXPECT_FALSE(IsWindow(h));
    child.Go();
    EXPECT_EQ(child.Wait(), 0);
}

// Activation as a toolkit sees it: requests as their number, WM_ACTIVATE as
// 100 + its state, each with the window on the other side where it has one.
struct ActivationLog {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<int> events;
    std::vector<HWND> others;
    ChildProcess* pipe = nullptr; // in a child: report there too

    void Add(int event, HWND other) {
        if (pipe) pipe->Send(static_cast<uint64_t>(event));
        std::lock_guard<std::mutex> g(mu);
        events.push_back(event);
        others.push_back(other);
        cv.notify_all();
    }
    // Waits (bounded) until `count` events arrived, then takes them.
    std::vector<int> Take(size_t count) {
        std::unique_lock<std::mutex> g(mu);
        cv.wait_for(g, std::chrono::seconds(5), [&] { return events.size() >= count; });
        std::vector<int> taken;
        taken.swap(events);
        return taken;
    }
    // What arrives within a short while; for checks that nothing comes.
    std::vector<int> Drain() {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::lock_guard<std::mutex> g(mu);
        std::vector<int> taken;
        taken.swap(events);
        return taken;
    }
};

void LogRequest(void* ctx, HWND, int request) { static_cast<ActivationLog*>(ctx)->Add(request, nullptr); }

LRESULT LogMessage(void* ctx, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_ACTIVATE) {
        static_cast<ActivationLog*>(ctx)->Add(100 + static_cast<int>(wParam & 0xFFFF), reinterpret_cast<HWND>(lParam));
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND RegisterLogged(ActivationLog* log, const char16_t* title) {
    ValtorForeignWindowDesc d{};
    d.cbSize = sizeof d;
    d.className = u"Qt5QWindowIcon";
    d.title = title;
    d.visible = TRUE;
    d.onRequest = LogRequest;
    d.onMessage = LogMessage;
    d.context = log;
    return ValtorRegisterForeignWindow(&d);
}

constexpr int kActive = 100 + WA_ACTIVE;
constexpr int kInactive = 100 + WA_INACTIVE;

TEST(ForeignWindows, AreToldWhenTheyLoseAndGainTheForeground) {
    ActivationLog first, second;
    HWND a = RegisterLogged(&first, u"First");
    HWND b = RegisterLogged(&second, u"Second");
    ASSERT_TRUE(a && b);

    ASSERT_TRUE(SetForegroundWindow(a));
    EXPECT_EQ(first.Take(2), (std::vector<int>{VALTOR_FOREIGN_FOREGROUND, kActive}));
    ASSERT_TRUE(SetForegroundWindow(b));
    EXPECT_EQ(first.Take(2), (std::vector<int>{kInactive, VALTOR_FOREIGN_DEACTIVATE}));
    EXPECT_EQ(first.others.at(2), b) << "WA_INACTIVE names the new foreground";
    EXPECT_EQ(second.Take(2), (std::vector<int>{VALTOR_FOREIGN_FOREGROUND, kActive}));
    EXPECT_EQ(second.others.at(1), a) << "WA_ACTIVE names the old foreground";

    // The toolkit activated its other window itself: no request comes back.
    ASSERT_TRUE(ValtorSetForeignWindowActive(a));
    EXPECT_EQ(GetForegroundWindow(), a);
    EXPECT_EQ(second.Take(2), (std::vector<int>{kInactive, VALTOR_FOREIGN_DEACTIVATE}));
    EXPECT_EQ(first.Take(1), (std::vector<int>{kActive}));

    // Asking for the foreground it already has tells nobody of a change.
    ASSERT_TRUE(SetForegroundWindow(a));
    EXPECT_EQ(first.Take(1), (std::vector<int>{VALTOR_FOREIGN_FOREGROUND}));
    EXPECT_EQ(second.Drain(), std::vector<int>{});

    // Nothing reaches a window after it was unregistered.
    ASSERT_TRUE(ValtorUnregisterForeignWindow(a));
    ASSERT_TRUE(SetForegroundWindow(b));
    EXPECT_EQ(first.Drain(), std::vector<int>{});
    EXPECT_EQ(second.Take(2), (std::vector<int>{VALTOR_FOREIGN_FOREGROUND, kActive}));
    EXPECT_FALSE(ValtorSetForeignWindowActive(a));
    ASSERT_TRUE(ValtorUnregisterForeignWindow(b));
}

TEST(ForeignWindows, LoseTheForegroundToAnotherProcess) {
    // The other process is forked before this one starts the layer's threads:
    // a forked copy of a process with threads does not run under the 32-bit
    // tree's emulator.
    ChildProcess child([](ChildProcess& self) {
        static ActivationLog theirs;
        theirs.pipe = &self;
        HWND h = RegisterLogged(&theirs, u"Theirs");
        if (!h) return 2;
        self.Send(reinterpret_cast<uintptr_t>(h));
        self.Await();
        // Another process takes the foreground.
        if (!SetForegroundWindow(h)) return 3;
        self.Await();
        ValtorUnregisterForeignWindow(h);
        self.Send(99);
        self.Await();
        return 0;
    });
    HWND theirs = reinterpret_cast<HWND>(static_cast<uintptr_t>(child.Receive()));
    ASSERT_TRUE(IsWindow(theirs));
    ActivationLog mine;
    HWND own = RegisterLogged(&mine, u"Mine");
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(SetForegroundWindow(own));
    EXPECT_EQ(mine.Take(2), (std::vector<int>{VALTOR_FOREIGN_FOREGROUND, kActive}));

    child.Go();
    EXPECT_EQ(child.Receive(), static_cast<uint64_t>(VALTOR_FOREIGN_FOREGROUND));
    EXPECT_EQ(child.Receive(), static_cast<uint64_t>(kActive));
    EXPECT_EQ(mine.Take(2), (std::vector<int>{kInactive, VALTOR_FOREIGN_DEACTIVATE}));
    EXPECT_EQ(mine.others.at(2), theirs);

    // And this process takes it back: the other process's window is told.
    ASSERT_TRUE(ValtorSetForeignWindowActive(own));
    EXPECT_EQ(child.Receive(), static_cast<uint64_t>(kInactive));
    EXPECT_EQ(child.Receive(), static_cast<uint64_t>(VALTOR_FOREIGN_DEACTIVATE));
    EXPECT_EQ(mine.Take(1), (std::vector<int>{kActive}));

    child.Go();
    EXPECT_EQ(child.Receive(), 99u);
    ASSERT_TRUE(SetForegroundWindow(own));
    child.Go();
    EXPECT_EQ(child.Wait(), 0);
    ASSERT_TRUE(ValtorUnregisterForeignWindow(own));
}

} // namespace
