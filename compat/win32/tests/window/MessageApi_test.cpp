#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "win32/errors.h"
#include "win32/kernel.h"
#include "win32/thread.h"
#include "win32/window.h"

namespace {

constexpr UINT kPing = WM_APP + 1;
constexpr UINT kAsk = WM_APP + 2;
constexpr UINT kSlowAsk = WM_APP + 3;

std::vector<MSG>* g_seen = nullptr;
thread_local int t_timerProcCalls = 0;

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (g_seen && msg >= WM_APP) g_seen->push_back(MSG{hwnd, msg, wParam, lParam, 0, {0, 0}});
    if (msg == kAsk) return static_cast<LRESULT>(wParam * 2);
    if (msg == kSlowAsk) {
        // Long enough that the sender gives up watching and sleeps.
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        return static_cast<LRESULT>(wParam * 2);
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void CALLBACK TimerProc(HWND, UINT msg, UINT_PTR, DWORD) {
    if (msg == WM_TIMER) ++t_timerProcCalls;
}

HWND Make(const char16_t* title = u"") {
    static ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = u"MsgTest";
        return RegisterClassExW(&wc);
    }();
    (void)atom;
    return CreateWindowExW(0, u"MsgTest", title, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

// A window on a thread of its own that pumps messages until told to quit.
class PumpThread {
public:
    PumpThread() {
        thread_ = std::thread([this] {
            hwnd_ = Make(u"pump");
            tid_ = GetCurrentThreadId();
            ready_ = true;
            MSG m;
            while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
        });
        while (!ready_) std::this_thread::yield();
    }
    ~PumpThread() {
        PostThreadMessageW(tid_, WM_QUIT, 0, 0);
        thread_.join();
    }
    HWND Window() const { return hwnd_; }
    DWORD Tid() const { return tid_; }

private:
    std::thread thread_;
    std::atomic<bool> ready_{false};
    HWND hwnd_ = nullptr;
    DWORD tid_ = 0;
};

TEST(MessageQueue, PostedMessagesArriveInOrderAndDispatchToTheProcedure) {
    std::vector<MSG> seen;
    g_seen = &seen;
    HWND h = Make();
    for (WPARAM i = 0; i < 3; ++i) ASSERT_TRUE(PostMessageW(h, kPing, i, 10 + i));
    MSG m;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
        DispatchMessageW(&m);
    }
    g_seen = nullptr;
    ASSERT_EQ(seen.size(), 3u);
    for (WPARAM i = 0; i < 3; ++i) {
        EXPECT_EQ(seen[i].hwnd, h);
        EXPECT_EQ(seen[i].wParam, i);
        EXPECT_EQ(seen[i].lParam, static_cast<LPARAM>(10 + i));
    }
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    DestroyWindow(h);
}

TEST(MessageQueue, PeekHonoursFiltersAndNoRemove) {
    HWND a = Make();
    HWND b = Make();
    PostMessageW(a, kPing, 1, 0);
    PostMessageW(b, kAsk, 2, 0);
    PostThreadMessageW(GetCurrentThreadId(), kPing, 3, 0);
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, b, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.wParam, 2u);
    ASSERT_TRUE(PeekMessageW(&m, b, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PeekMessageW(&m, b, 0, 0, PM_REMOVE));
    ASSERT_TRUE(PeekMessageW(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, nullptr);
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_FALSE(PeekMessageW(&m, nullptr, kAsk, kAsk, PM_REMOVE));
    ASSERT_TRUE(PeekMessageW(&m, nullptr, kPing, kPing, PM_REMOVE));
    EXPECT_EQ(m.hwnd, a);
    EXPECT_EQ(PeekMessageW(&m, reinterpret_cast<HWND>(0x7fff0001), 0, 0, PM_REMOVE), FALSE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    DestroyWindow(a);
    DestroyWindow(b);
}

TEST(MessageQueue, QuitEndsGetMessageWithItsCodeEvenWhenFilteredByWindow) {
    HWND h = Make();
    PostMessageW(h, kPing, 0, 0);
    PostQuitMessage(42);
    MSG m;
    EXPECT_EQ(GetMessageW(&m, h, 0, 0), TRUE);
    EXPECT_EQ(GetMessageW(&m, h, 0, 0), FALSE);
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(m.wParam, 42u);
    DestroyWindow(h);
}

TEST(MessageQueue, PostsFailForDestroyedWindowsAndPointerMessages) {
    HWND h = Make();
    PostMessageW(h, kPing, 0, 0);
    DestroyWindow(h);
    MSG m;
    // Messages queued for a window die with it.
    EXPECT_FALSE(PeekMessageW(&m, nullptr, kPing, kPing, PM_REMOVE));
    EXPECT_FALSE(PostMessageW(h, kPing, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    HWND live = Make();
    COPYDATASTRUCT cds{0, 0, nullptr};
    EXPECT_FALSE(PostMessageW(live, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MESSAGE_SYNC_ONLY));
    EXPECT_FALSE(PostThreadMessageW(0x7ffffff0, kPing, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
    DestroyWindow(live);
}

TEST(MessageQueue, GetMessageSleepsUntilAnotherThreadPosts) {
    HWND h = Make();
    std::thread poster([h] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        PostMessageW(h, kPing, 5, 0);
    });
    MSG m;
    ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, kPing);
    EXPECT_EQ(m.wParam, 5u);
    poster.join();
    DestroyWindow(h);
}

TEST(SentMessages, ReachWindowsOfOtherThreadsWithTheirResult) {
    PumpThread pump;
    EXPECT_EQ(SendMessageW(pump.Window(), kAsk, 21, 0), 42);
    DWORD_PTR r = 0;
    EXPECT_TRUE(SendMessageTimeoutW(pump.Window(), kAsk, 5, 0, SMTO_NORMAL, 1000, &r));
    EXPECT_EQ(r, 10u);
    EXPECT_TRUE(SendNotifyMessageW(pump.Window(), kPing, 0, 0));
    // Own thread: a direct call.
    HWND mine = Make();
    EXPECT_EQ(SendMessageW(mine, kAsk, 4, 0), 8);
    DestroyWindow(mine);
    EXPECT_EQ(SendMessageW(mine, kAsk, 4, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(SentMessages, TimeOutWhenTheReceivingThreadDoesNotPump) {
    std::atomic<HWND> hwnd{nullptr};
    std::atomic<bool> release{false};
    std::thread busy([&] {
        hwnd = Make();
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Dispatches the message that timed out; the late reply goes nowhere.
        MSG m;
        PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE);
        DestroyWindow(hwnd);
    });
    while (!hwnd) std::this_thread::yield();
    DWORD_PTR r = 7;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(SendMessageTimeoutW(hwnd, kAsk, 1, 0, SMTO_NORMAL, 100, &r), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(90));
    EXPECT_EQ(r, 0u);
    release = true;
    busy.join();
}

// Two threads whose windows send to each other from inside a sent message:
// each processes the other's send while waiting for its own reply.
LRESULT CALLBACK RelayProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kAsk) {
        HWND other = reinterpret_cast<HWND>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (wParam == 0) return 1;
        return 1 + SendMessageW(other, kAsk, wParam - 1, 0);
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST(SentMessages, ThreadsSendingToEachOtherDoNotDeadlock) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = RelayProc;
    wc.lpszClassName = u"Relay";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    HWND mine = CreateWindowExW(0, u"Relay", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    std::atomic<HWND> theirs{nullptr};
    std::atomic<bool> done{false};
    std::thread t([&] {
        theirs = CreateWindowExW(0, u"Relay", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        SetWindowLongPtrW(theirs, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(mine));
        MSG m;
        while (!done) {
            if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&m);
            else
                MsgWaitForMultipleObjectsEx(0, nullptr, 20, QS_ALLINPUT, 0);
        }
        DestroyWindow(theirs);
    });
    while (!theirs) std::this_thread::yield();
    SetWindowLongPtrW(mine, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(theirs.load()));
    DWORD_PTR r = 0;
    ASSERT_TRUE(SendMessageTimeoutW(theirs, kAsk, 6, 0, SMTO_NORMAL, 5000, &r));
    EXPECT_EQ(r, 7u);
    done = true;
    t.join();
    DestroyWindow(mine);
}

TEST(SentMessages, NoTimeoutIfNotHungWaitsForABusyButLiveReceiver) {
    std::atomic<HWND> hwnd{nullptr};
    std::thread busy([&] {
        hwnd = Make();
        // Busy for longer than the sender's time limit, far shorter than "hung".
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        MSG m;
        PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); // answers the send
        DestroyWindow(hwnd);
    });
    while (!hwnd) std::this_thread::yield();
    DWORD_PTR r = 0;
    EXPECT_TRUE(SendMessageTimeoutW(hwnd, kAsk, 8, 0, SMTO_NOTIMEOUTIFNOTHUNG, 50, &r));
    EXPECT_EQ(r, 16u);
    busy.join();
}

// The receiver sends back to the sender while answering: a sender waiting
// with SMTO_BLOCK does not take that send, so it times out in the receiver.
LRESULT CALLBACK AskBackProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kAsk) {
        DWORD_PTR back = 0;
        if (!SendMessageTimeoutW(reinterpret_cast<HWND>(wParam), kAsk, 5, 0, SMTO_NORMAL, 100, &back)) return 1000;
        return static_cast<LRESULT>(back);
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST(SentMessages, BlockingSendersDoNotProcessSendsMeanwhile) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = AskBackProc;
    wc.lpszClassName = u"AskBack";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    HWND mine = Make();
    std::atomic<HWND> theirs{nullptr};
    std::atomic<bool> done{false};
    std::thread t([&] {
        theirs = CreateWindowExW(0, u"AskBack", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        MSG m;
        while (!done) {
            if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&m);
            else
                MsgWaitForMultipleObjectsEx(0, nullptr, 20, QS_ALLINPUT, 0);
        }
        DestroyWindow(theirs);
    });
    while (!theirs) std::this_thread::yield();
    struct Case {
        UINT flags;
        DWORD_PTR want;
    };
    for (const Case& c : {Case{SMTO_NORMAL, 10}, Case{SMTO_BLOCK, 1000}}) {
        DWORD_PTR r = 0;
        ASSERT_TRUE(SendMessageTimeoutW(theirs, kAsk, reinterpret_cast<WPARAM>(mine), 0, c.flags, 5000, &r));
        EXPECT_EQ(r, c.want) << c.flags;
    }
    done = true;
    t.join();
    DestroyWindow(mine);
}

TEST(SentMessages, ReplyMessageAnswersEarlyAndInSendMessageTellsTheCaller) {
    static std::atomic<int> inSend{-1};
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpszClassName = u"Replier";
    wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg != kAsk) return DefWindowProcW(hwnd, msg, wParam, lParam);
        inSend = InSendMessage() ? 1 : 0;
        ReplyMessage(99);
        return 5;
    };
    ASSERT_NE(RegisterClassExW(&wc), 0);
    std::atomic<HWND> h{nullptr};
    std::atomic<bool> done{false};
    std::thread t([&] {
        h = CreateWindowExW(0, u"Replier", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        MSG m;
        while (!done) {
            if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&m);
            else
                MsgWaitForMultipleObjectsEx(0, nullptr, 20, QS_ALLINPUT, 0);
        }
        DestroyWindow(h);
    });
    while (!h) std::this_thread::yield();
    EXPECT_EQ(SendMessageW(h, kAsk, 0, 0), 99);
    EXPECT_EQ(inSend.load(), 1);
    done = true;
    t.join();
}

// A sender waiting for its reply is not woken by what does not answer it
// (here timers re-armed on its window from other threads); one of those
// wakes that saw the sender about to sleep and then lagged must not leave
// the sender's sleep deaf to the reply that follows. Many wakers make such
// lags likely.
TEST(SentMessages, RepliesWakeASenderThatOtherWakesKeepBusy) {
    PumpThread pump;
    constexpr int kRounds = 400;
    std::atomic<HWND> senderWindow{nullptr};
    std::atomic<int> rounds{0};
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        senderWindow = Make(u"sender");
        for (int i = 0; i < kRounds && !stop; ++i) {
            if (SendMessageW(pump.Window(), kSlowAsk, static_cast<WPARAM>(i), 0) != 2 * i) break;
            rounds = i + 1;
        }
        DestroyWindow(senderWindow);
    });
    while (!senderWindow) std::this_thread::yield();
    std::vector<std::thread> wakers;
    for (unsigned i = 0; i < 2 * std::max(2u, std::thread::hardware_concurrency()); ++i)
        wakers.emplace_back([&] {
            while (!stop && rounds < kRounds) SetTimer(senderWindow, 1, 600000, nullptr);
        });
    // A sender whose wake was lost sleeps for good: later wakes see the word
    // already set and leave it asleep.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (rounds < kRounds && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop = true;
    for (auto& t : wakers) t.join();
    if (rounds < kRounds) {
        ADD_FAILURE() << "the sender slept past its reply after " << rounds << " rounds";
        std::fflush(nullptr);
        std::_Exit(1);
    }
    sender.join();
}

TEST(SentMessages, ToAWindowWhoseThreadEndsFail) {
    std::atomic<HWND> h{nullptr};
    std::atomic<bool> quit{false};
    std::thread t([&] {
        h = Make();
        while (!quit) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    while (!h) std::this_thread::yield();
    std::thread ender([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        quit = true;
    });
    EXPECT_EQ(SendMessageW(h, kAsk, 1, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    ender.join();
    t.join();
    // The thread took its window along.
    EXPECT_FALSE(IsWindow(h));
}

TEST(Timers, WindowTimersPostWmTimerUntilKilled) {
    HWND h = Make();
    ASSERT_EQ(SetTimer(h, 0x812C, 15, nullptr), 0x812Cu);
    MSG m;
    int ticks = 0;
    auto t0 = std::chrono::steady_clock::now();
    while (ticks < 3) {
        ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
        if (m.message == WM_TIMER) {
            EXPECT_EQ(m.hwnd, h);
            EXPECT_EQ(m.wParam, 0x812Cu);
            ++ticks;
        }
    }
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(40));
    ASSERT_TRUE(KillTimer(h, 0x812C));
    EXPECT_FALSE(KillTimer(h, 0x812C));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    DestroyWindow(h);
}

TEST(Timers, ThreadTimersCallTheirProcedureThroughDispatch) {
    t_timerProcCalls = 0;
    UINT_PTR id = SetTimer(nullptr, 0, 10, TimerProc);
    ASSERT_NE(id, 0u);
    MSG m;
    while (t_timerProcCalls < 2) {
        ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
        EXPECT_EQ(m.hwnd, nullptr);
        DispatchMessageW(&m);
    }
    EXPECT_TRUE(KillTimer(nullptr, id));
}

// Any process may post WM_TIMER with any lParam: dispatch calls only the
// callback of a timer the thread runs, with its own id, and drops the rest.
TEST(Timers, PostedTimerMessagesCallOnlyTheCallbacksOfLiveTimers) {
    t_timerProcCalls = 0;
    const UINT_PTR id = SetTimer(nullptr, 0, 60000, TimerProc);
    ASSERT_NE(id, 0u);
    const struct {
        WPARAM id;
        LPARAM lParam;
        int calls;
    } cases[] = {
        {id, reinterpret_cast<LPARAM>(&TimerProc), 1},
        {id + 1, reinterpret_cast<LPARAM>(&TimerProc), 0},
        {id, 1, 0},
        {id, reinterpret_cast<LPARAM>(&Proc), 0},
    };
    for (const auto& c : cases) {
        t_timerProcCalls = 0;
        MSG m{nullptr, WM_TIMER, c.id, c.lParam, 0, {0, 0}};
        EXPECT_EQ(DispatchMessageW(&m), 0);
        EXPECT_EQ(t_timerProcCalls, c.calls) << c.id << " " << c.lParam;
    }
    EXPECT_TRUE(KillTimer(nullptr, id));
    t_timerProcCalls = 0;
    MSG m{nullptr, WM_TIMER, id, reinterpret_cast<LPARAM>(&TimerProc), 0, {0, 0}};
    DispatchMessageW(&m);
    EXPECT_EQ(t_timerProcCalls, 0) << "the timer was killed";
}

TEST(MessageWaits, CombineKernelObjectsAndInput) {
    HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &ev, 30, QS_ALLINPUT, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    std::thread setter([ev] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        SetEvent(ev);
    });
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &ev, 5000, QS_ALLINPUT, 0), WAIT_OBJECT_0);
    setter.join();
    ResetEvent(ev);
    DWORD me = GetCurrentThreadId();
    std::thread poster([me] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        PostThreadMessageW(me, kPing, 0, 0);
    });
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &ev, 5000, QS_ALLINPUT, 0), WAIT_OBJECT_0 + 1);
    poster.join();
    // The message is old news once seen, unless input-available is asked for.
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &ev, 20, QS_ALLINPUT, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &ev, 20, QS_ALLINPUT, MWMO_INPUTAVAILABLE), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 20, QS_ALLINPUT, MWMO_INPUTAVAILABLE), WAIT_OBJECT_0);
    // A mask without posted messages does not wake for them.
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 20, QS_TIMER, MWMO_INPUTAVAILABLE),
              static_cast<DWORD>(WAIT_TIMEOUT));
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    HANDLE bad = reinterpret_cast<HANDLE>(0x7ff0);
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &bad, 0, QS_ALLINPUT, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(ev);
}

TEST(MessageWaits, ProcessMessagesSentToTheWaitingThread) {
    HWND h = Make();
    HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<LRESULT> r{0};
    std::thread sender([&] {
        r = SendMessageW(h, kAsk, 3, 0);
        SetEvent(ev);
    });
    // Without QS_SENDMESSAGE in the mask the send still runs, and the event ends the wait.
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &ev, 5000, QS_POSTMESSAGE, 0), WAIT_OBJECT_0);
    sender.join();
    EXPECT_EQ(r.load(), 6);
    CloseHandle(ev);
    DestroyWindow(h);
}

} // namespace
