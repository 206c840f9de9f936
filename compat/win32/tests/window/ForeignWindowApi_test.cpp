#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "win32/errors.h"
#include "win32/foreignwindow.h"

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

} // namespace
