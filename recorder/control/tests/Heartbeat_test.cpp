#include "control/Heartbeat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ControlTestSupport.h"
#include "control/DVRManager.h"
#include "core/base/EventIds.h"

namespace {

using Core::Heartbeat;

// A window on a thread of its own standing for the host's main thread; it
// stops looking at its messages while `stall` is set.
class MainThread {
public:
    MainThread() {
        thread_ = std::thread([this] {
            WNDCLASSW wc = {};
            wc.lpfnWndProc = &MainThread::Procedure;
            wc.lpszClassName = u"HeartbeatTestWindow";
            RegisterClassW(&wc);
            window_ =
                CreateWindowExW(0, u"HeartbeatTestWindow", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
            while (!quit_) {
                if (stall_) {
                    Sleep(5);
                    continue;
                }
                MSG msg;
                while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
            }
            DestroyWindow(window_.load());
        });
        while (!window_) Sleep(1);
    }
    ~MainThread() {
        quit_ = true;
        thread_.join();
    }
    HWND Window() const { return window_; }
    void Stall(bool on) { stall_ = on; }
    // Heartbeats answered by any such window.
    static int Answered() { return answered_.load(); }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == Core::DVR_EVENT_HEARTBEAT) ++answered_;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    static inline std::atomic<int> answered_{0};

    std::atomic<HWND> window_{nullptr};
    std::atomic<bool> stall_{false};
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

using controltest::Events;

constexpr DWORD kInterval = 50;

Heartbeat::Wiring WiringFor(const Events& events, const MainThread& main, Core::DVRManager& controller) {
    Heartbeat::Wiring w;
    w.exitEvent = events.exit;
    w.restartEvent = events.restart;
    w.window = [&main] { return main.Window(); };
    w.controllerBusy = [&controller] { return controller.IsBusy(); };
    return w;
}

// Holds the controller's lock on another thread, as file finalisation does.
class HeldLock {
public:
    explicit HeldLock(CRITICAL_SECTION* lock) {
        thread_ = std::thread([this, lock] {
            EnterCriticalSection(lock);
            held_ = true;
            while (!release_) Sleep(2);
            LeaveCriticalSection(lock);
        });
        while (!held_) Sleep(1);
    }
    ~HeldLock() {
        release_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> held_{false};
    std::atomic<bool> release_{false};
    std::thread thread_;
};

// Waits (bounded) until the log holds `needle`.
bool WaitForLog(const controltest::LogCapture& log, const std::string& needle, int ms = 30000) {
    for (int waited = 0; waited < ms; waited += 20) {
        if (log.Text().find(needle) != std::string::npos) return true;
        Sleep(20);
    }
    return false;
}

TEST(Heartbeat, AnsweredBeatsGoOnUntilTheExitEvent) {
    controltest::LogCapture log;
    Events events;
    MainThread main;
    Core::DVRManager controller;
    std::thread beat([&] { Heartbeat(WiringFor(events, main, controller), kInterval).Run(); });
    Sleep(kInterval * 4);
    SetEvent(events.exit);
    beat.join();
    EXPECT_EQ(WaitForSingleObject(events.restart, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(log.Count("DVR main thread failed to respond"), 0u);
}

TEST(Heartbeat, HungMainThreadWithTheLockFreeRestartsAtTheFirstTimeout) {
    controltest::LogCapture log;
    Events events;
    MainThread main;
    Core::DVRManager controller;
    main.Stall(true);
    std::thread beat([&] { Heartbeat(WiringFor(events, main, controller), kInterval).Run(); });
    beat.join();
    main.Stall(false);
    EXPECT_EQ(WaitForSingleObject(events.restart, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(log.Count("DVR is not responding while saving file"), 0u);
    EXPECT_EQ(log.Count("DVR main thread failed to respond to heartbeat"), 1u);
}

TEST(Heartbeat, BusyControllerIsGivenSixTimeoutsAndAnAnswerStartsTheCountAgain) {
    controltest::LogCapture log;
    Events events;
    MainThread main;
    Core::DVRManager controller;
    HeldLock held(controller.Lock());
    main.Stall(true);
    std::thread beat([&] { Heartbeat(WiringFor(events, main, controller), kInterval).Run(); });
    ASSERT_TRUE(WaitForLog(log, "saving file 3"));
    // Answered beats, then the count starts from 1 again. The window first
    // takes the sends that timed out while it stalled (at most one per
    // logged time-out), so more than those must reach it.
    const int answered = MainThread::Answered();
    main.Stall(false);
    for (int waited = 0; MainThread::Answered() < answered + 8 && waited < 30000; waited += 5) Sleep(5);
    ASSERT_GE(MainThread::Answered(), answered + 8);
    main.Stall(true);
    beat.join();
    main.Stall(false);
    EXPECT_EQ(WaitForSingleObject(events.restart, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    for (int n = 1; n <= 6; ++n) {
        EXPECT_GE(log.Count("saving file " + std::to_string(n) + "\n"), n <= 3 ? 2u : 1u) << n;
    }
    EXPECT_EQ(log.Count("saving file 7"), 0u);
    EXPECT_EQ(log.Count("DVR main thread failed to respond to heartbeat"), 1u);
}

TEST(Heartbeat, OtherSendFailuresChangeNothing) {
    controltest::LogCapture log;
    Events events;
    Core::DVRManager controller;
    Heartbeat::Wiring w;
    w.exitEvent = events.exit;
    w.restartEvent = events.restart;
    w.window = [] { return static_cast<HWND>(nullptr); };
    w.controllerBusy = [&controller] { return controller.IsBusy(); };
    std::thread beat([&] { Heartbeat(w, kInterval).Run(); });
    Sleep(kInterval * 4);
    SetEvent(events.exit);
    beat.join();
    EXPECT_EQ(WaitForSingleObject(events.restart, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

} // namespace
