/*
 * Exercises timer queues: creating, changing and deleting timers on the default queue (a null
 * handle) and on queues of their own. Count runs as the callback, records the call in a Counter
 * and can be held inside until a release event is set, which lets a test delete a timer or queue
 * while its callback is known to be running. What a delete does then depends on its completion
 * argument: null returns at once, an event is signalled later and INVALID_HANDLE_VALUE blocks.
 * Counters live on the test's stack, so timers must be finished with them before the test returns.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "windows.h"

namespace {

// The fired event resets itself when a wait succeeds, so each wait needs a new callback after the
// last one seen. Calls in quick succession can merge into one signal, which is why exact numbers
// are read from calls. The destructor closes fired but leaves release to the test that created it.
struct Counter {
    std::atomic<int> calls{0};
    HANDLE fired = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE release = nullptr; // when set, the callback waits for it
    ~Counter() { CloseHandle(fired); }
};

void CALLBACK Count(PVOID p, BOOLEAN timerFired) {
    auto* c = static_cast<Counter*>(p);
    EXPECT_TRUE(timerFired);
    // Count first, then signal, then block: a test woken by fired sees the call counted and, if
    // release is unset, knows that the callback is still inside. The ten second limit keeps a
    // failed test from blocking the timer thread for good.
    c->calls.fetch_add(1);
    SetEvent(c->fired);
    if (c->release) WaitForSingleObject(c->release, 10000);
}

} // namespace

TEST(TimerQueue, OneShotFiresOnceAndPeriodicRepeatsUntilDeleted) {
    Counter once, periodic;
    HANDLE a = nullptr, b = nullptr;
    // A period of 0 makes a timer that fires once, here after 10 ms. The next one is due at once
    // and repeats every 10 ms.
    ASSERT_TRUE(CreateTimerQueueTimer(&a, nullptr, Count, &once, 10, 0, WT_EXECUTEONLYONCE));
    ASSERT_TRUE(CreateTimerQueueTimer(&b, nullptr, Count, &periodic, 0, 10, WT_EXECUTEDEFAULT));
    EXPECT_EQ(WaitForSingleObject(once.fired, 10000), WAIT_OBJECT_0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(periodic.fired, 10000), WAIT_OBJECT_0);
    // Waits for a callback in progress, so the count read next is final. Reading it after a delete
    // that does not wait could miss a call still under way.
    EXPECT_TRUE(DeleteTimerQueueTimer(nullptr, b, INVALID_HANDLE_VALUE));
    const int periodicCalls = periodic.calls.load();
    Sleep(60);
    EXPECT_EQ(once.calls.load(), 1);
    EXPECT_EQ(periodic.calls.load(), periodicCalls) << "no call after a waiting delete";
    // The fired one-shot timer is deleted all the same, once.
    EXPECT_TRUE(DeleteTimerQueueTimer(nullptr, a, nullptr));
    // Deleting it a second time fails because the first delete ended the handle, not the firing.
    EXPECT_FALSE(DeleteTimerQueueTimer(nullptr, a, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(TimerQueue, DeletedBeforeItIsDueNeverFires) {
    Counter c;
    HANDLE t = nullptr;
    ASSERT_TRUE(CreateTimerQueueTimer(&t, nullptr, Count, &c, 200, 0, 0));
    EXPECT_TRUE(DeleteTimerQueueTimer(nullptr, t, nullptr));
    // Waits twice the 200 ms due time, so a timer that outlived its deletion would have fired by
    // then.
    EXPECT_EQ(WaitForSingleObject(c.fired, 400), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(c.calls.load(), 0);
}

TEST(TimerQueue, DeleteOfARunningCallbackWaitsReportsOrSignals) {
    Counter c;
    // Manual reset: once set, it lets every later callback through until ResetEvent closes it
    // again.
    c.release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // With an event: set once the callback has returned.
    HANDLE t = nullptr;
    ASSERT_TRUE(CreateTimerQueueTimer(&t, nullptr, Count, &c, 0, 0, 0));
    ASSERT_EQ(WaitForSingleObject(c.fired, 10000), WAIT_OBJECT_0);
    // Returns TRUE although the callback is still held, because the event takes over reporting the
    // end.
    EXPECT_TRUE(DeleteTimerQueueTimer(nullptr, t, done));
    EXPECT_EQ(WaitForSingleObject(done, 100), static_cast<DWORD>(WAIT_TIMEOUT)) << "the callback still runs";
    SetEvent(c.release);
    EXPECT_EQ(WaitForSingleObject(done, 10000), WAIT_OBJECT_0);

    // Without waiting: the timer goes, the running callback is reported.
    ResetEvent(c.release);
    HANDLE t2 = nullptr;
    ASSERT_TRUE(CreateTimerQueueTimer(&t2, nullptr, Count, &c, 0, 0, 0));
    ASSERT_EQ(WaitForSingleObject(c.fired, 10000), WAIT_OBJECT_0);
    // The result is FALSE, yet the timer is deleted: ERROR_IO_PENDING says merely that a callback
    // has not returned yet.
    EXPECT_FALSE(DeleteTimerQueueTimer(nullptr, t2, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    SetEvent(c.release);
    CloseHandle(done);
    // The queue's thread is done with the event before it is closed.
    HANDLE t3 = nullptr;
    // The release event is still set, so this callback passes straight through its wait and the
    // blocking delete below can finish.
    ASSERT_TRUE(CreateTimerQueueTimer(&t3, nullptr, Count, &c, 0, 0, 0));
    ASSERT_EQ(WaitForSingleObject(c.fired, 10000), WAIT_OBJECT_0);
    DeleteTimerQueueTimer(nullptr, t3, INVALID_HANDLE_VALUE);
    CloseHandle(c.release);
}

TEST(TimerQueue, BadArgumentsAreRefused) {
    Counter c;
    HANDLE t = nullptr;
    EXPECT_FALSE(CreateTimerQueueTimer(nullptr, nullptr, Count, &c, 0, 0, 0));
    // Read straight after the failing call, before another call can change the last error.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(CreateTimerQueueTimer(&t, nullptr, nullptr, &c, 0, 0, 0));
    // A made-up queue handle is an invalid handle, while the missing output pointer above is an
    // invalid parameter.
    EXPECT_FALSE(CreateTimerQueueTimer(&t, reinterpret_cast<HANDLE>(0x40), Count, &c, 0, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(DeleteTimerQueueTimer(nullptr, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(TimerQueue, ChangeMovesDueTimeAndPeriodAndRejectsUnknownTimers) {
    Counter far, spent;
    HANDLE a = nullptr, b = nullptr;
    // Due in an hour, then brought forward to now and made periodic.
    ASSERT_TRUE(CreateTimerQueueTimer(&a, nullptr, Count, &far, 3600000, 0, WT_EXECUTEDEFAULT));
    ASSERT_TRUE(ChangeTimerQueueTimer(nullptr, a, 0, 10));
    for (int i = 0; i < 2; ++i) EXPECT_EQ(WaitForSingleObject(far.fired, 10000), WAIT_OBJECT_0);
    // Pushed back out: no further call.
    ASSERT_TRUE(ChangeTimerQueueTimer(nullptr, a, 3600000, 0));
    // Changing a timer does not wait for its callback, so one already started gets 20 ms to be
    // counted before the number is taken.
    Sleep(20);
    const int calls = far.calls.load();
    Sleep(60);
    EXPECT_EQ(far.calls.load(), calls);
    EXPECT_TRUE(DeleteTimerQueueTimer(nullptr, a, INVALID_HANDLE_VALUE));

    ASSERT_TRUE(CreateTimerQueueTimer(&b, nullptr, Count, &spent, 0, 0, WT_EXECUTEONLYONCE));
    ASSERT_EQ(WaitForSingleObject(spent.fired, 10000), WAIT_OBJECT_0);
    // Changing a one-shot timer that has fired succeeds but does not start it again: with a period
    // of 10 ms the count would otherwise grow during the sleep.
    EXPECT_TRUE(ChangeTimerQueueTimer(nullptr, b, 0, 10));
    Sleep(60);
    EXPECT_EQ(spent.calls.load(), 1);
    EXPECT_TRUE(DeleteTimerQueueTimer(nullptr, b, INVALID_HANDLE_VALUE));

    struct Case {
        HANDLE queue;
        HANDLE timer;
    };
    // Both timers have been deleted by now, so their handles are stale; the last row also names a
    // queue that does not exist.
    const Case cases[] = {{nullptr, b}, {nullptr, nullptr}, {reinterpret_cast<HANDLE>(1), a}};
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(ChangeTimerQueueTimer(c.queue, c.timer, 0, 0));
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    }
}

TEST(TimerQueue, DeletingTheTimerTheThreadSleepsTowardLeavesItSound) {
    // The timer thread sleeps until the earliest timer is due; deleting that
    // very timer wakes it while it still looks at the timer's due time.
    Counter c, probe;
    for (int i = 0; i < 20; ++i) {
        HANDLE t = nullptr;
        ASSERT_TRUE(CreateTimerQueueTimer(&t, nullptr, Count, &c, 3600000, 0, 0));
        // Gives the timer thread a moment to go to sleep on this timer. Twenty rounds raise the
        // chance of meeting the narrow moment of the wake-up.
        Sleep(1);
        ASSERT_TRUE(DeleteTimerQueueTimer(nullptr, t, nullptr));
    }
    // The thread still serves timers afterwards.
    HANDLE t = nullptr;
    // Uses a counter of its own, so that c still has to read 0 at the end and proves that none of
    // the hour-long timers fired.
    ASSERT_TRUE(CreateTimerQueueTimer(&t, nullptr, Count, &probe, 0, 0, 0));
    EXPECT_EQ(WaitForSingleObject(probe.fired, 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(DeleteTimerQueueTimer(nullptr, t, INVALID_HANDLE_VALUE));
    EXPECT_EQ(c.calls.load(), 0);
}

TEST(TimerQueue, AQueueOfItsOwnHoldsTimersUntilItIsDeleted) {
    Counter onQueue, onDefault;
    HANDLE queue = CreateTimerQueue();
    ASSERT_NE(queue, nullptr);
    HANDLE a = nullptr, b = nullptr, later = nullptr;
    // Both timers on the queue share one counter, but the second is due in an hour, so the calls
    // seen come from the first. The timer on the default queue is there for comparison.
    ASSERT_TRUE(CreateTimerQueueTimer(&a, queue, Count, &onQueue, 0, 10, 0));
    ASSERT_TRUE(CreateTimerQueueTimer(&later, queue, Count, &onQueue, 3600000, 0, 0));
    ASSERT_TRUE(CreateTimerQueueTimer(&b, nullptr, Count, &onDefault, 0, 10, 0));
    for (int i = 0; i < 2; ++i) ASSERT_EQ(WaitForSingleObject(onQueue.fired, 10000), WAIT_OBJECT_0);
    // A timer is named with its own queue only.
    SetLastError(0);
    EXPECT_FALSE(ChangeTimerQueueTimer(nullptr, a, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(DeleteTimerQueueTimer(queue, b, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(ChangeTimerQueueTimer(queue, later, 3600000, 0));

    // Deleting the queue ends its timers and no other.
    EXPECT_TRUE(DeleteTimerQueueEx(queue, INVALID_HANDLE_VALUE));
    const int calls = onQueue.calls.load();
    const int defaultCalls = onDefault.calls.load();
    Sleep(60);
    EXPECT_EQ(onQueue.calls.load(), calls);
    // The default queue's timer must have gone on firing during the same 60 ms, which shows that
    // the timer thread did not stop along with the queue.
    EXPECT_GT(onDefault.calls.load(), defaultCalls);
    // The timers went with their queue, including the one that had not fired, so neither has to be
    // deleted separately.
    for (HANDLE gone : {a, later}) {
        SetLastError(0);
        EXPECT_FALSE(DeleteTimerQueueTimer(queue, gone, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
    HANDLE none = nullptr;
    EXPECT_FALSE(CreateTimerQueueTimer(&none, queue, Count, &onQueue, 0, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // The periodic timer still points to onDefault on this stack, so the delete has to wait before
    // the test returns.
    EXPECT_TRUE(DeleteTimerQueueTimer(nullptr, b, INVALID_HANDLE_VALUE));
}

TEST(TimerQueue, DeleteTimerQueueExWaitsReportsOrSignalsAsAskedWhileACallbackRuns) {
    // The event is created anew in each round and cannot be stored in the table, so withEvent
    // stands for it and completion holds just the two fixed values.
    struct Case {
        const char* name;
        bool withEvent;
        HANDLE completion; // used when withEvent is false
        BOOL result;
        DWORD error;
    };
    const Case cases[] = {
        {"NULL: at once, the running callback reported", false, nullptr, FALSE, ERROR_IO_PENDING},
        {"an event: set once the callback returns", true, nullptr, TRUE, 0},
        {"INVALID_HANDLE_VALUE: waits for the callback", false, INVALID_HANDLE_VALUE, TRUE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Counter counter;
        counter.release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE queue = CreateTimerQueue();
        ASSERT_NE(queue, nullptr);
        HANDLE t = nullptr;
        ASSERT_TRUE(CreateTimerQueueTimer(&t, queue, Count, &counter, 0, 0, 0));
        // From here on the callback is known to be held in its wait on release, which each of the
        // three outcomes depends on.
        ASSERT_EQ(WaitForSingleObject(counter.fired, 10000), WAIT_OBJECT_0);
        // The blocking delete needs the callback let go from elsewhere.
        HANDLE releaser = nullptr;
        if (c.completion == INVALID_HANDLE_VALUE) {
            // The delete blocks this thread, so another one must set the event. Without it the
            // delete would last until the callback's own ten second wait ran out. The 50 ms pause
            // lets the delete begin while the callback is still held.
            releaser = CreateThread(
                nullptr, 0,
                [](LPVOID p) -> DWORD {
                    Sleep(50);
                    SetEvent(static_cast<HANDLE>(p));
                    return 0;
                },
                counter.release, 0, nullptr);
        }
        SetLastError(0);
        EXPECT_EQ(DeleteTimerQueueEx(queue, c.withEvent ? done : c.completion), c.result);
        // The last error is checked only for the failing row, since a successful call need not set
        // it.
        if (!c.result) {
            EXPECT_EQ(GetLastError(), c.error);
        }
        if (c.withEvent) {
            EXPECT_EQ(WaitForSingleObject(done, 50), static_cast<DWORD>(WAIT_TIMEOUT)) << "the callback still runs";
        }
        // Lets the callback go in the two rows that have no releaser thread. In the blocking row
        // the event is already set, and setting it again changes nothing.
        SetEvent(counter.release);
        if (c.withEvent) {
            EXPECT_EQ(WaitForSingleObject(done, 10000), WAIT_OBJECT_0);
        }
        // The queue is gone whichever way it went.
        EXPECT_FALSE(DeleteTimerQueueEx(queue, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        if (releaser) {
            // The releaser uses counter.release, so it has to finish before that event is closed
            // below.
            WaitForSingleObject(releaser, 10000);
            CloseHandle(releaser);
        }
        // The timer thread is done with both events before they close.
        Counter last;
        HANDLE probe = nullptr;
        // This probe runs on the default queue and its counter has no release event, so its
        // callback returns without blocking.
        ASSERT_TRUE(CreateTimerQueueTimer(&probe, nullptr, Count, &last, 0, 0, 0));
        ASSERT_EQ(WaitForSingleObject(last.fired, 10000), WAIT_OBJECT_0);
        DeleteTimerQueueTimer(nullptr, probe, INVALID_HANDLE_VALUE);
        CloseHandle(done);
        CloseHandle(counter.release);
    }
}

TEST(TimerQueue, DeleteTimerQueueExRefusesWhatIsNotAQueue) {
    Counter c;
    HANDLE timer = nullptr;
    ASSERT_TRUE(CreateTimerQueueTimer(&timer, nullptr, Count, &c, 3600000, 0, 0));
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // An emptied queue's handle names nothing any more.
    HANDLE deleted = CreateTimerQueue();
    // The queue holds no timers, so nothing is left to wait for and the event is set before the
    // call returns, which the zero timeout below checks.
    ASSERT_TRUE(DeleteTimerQueueEx(deleted, event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "no callback ran: the event is set at once";
    // A null handle stands for the default queue when a timer is created, but it cannot be deleted
    // as a queue. A timer's handle is refused too, although it names something that exists.
    const HANDLE cases[] = {nullptr, INVALID_HANDLE_VALUE, timer, deleted};
    for (HANDLE queue : cases) {
        SetLastError(0);
        EXPECT_FALSE(DeleteTimerQueueEx(queue, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        HANDLE t = nullptr;
        // The null handle is skipped by the && because creating a timer with it would succeed on
        // the default queue. The other three must be refused.
        EXPECT_FALSE(queue && CreateTimerQueueTimer(&t, queue, Count, &c, 0, 0, 0));
    }
    // The default queue's timer lived through it all.
    EXPECT_TRUE(DeleteTimerQueueTimer(nullptr, timer, INVALID_HANDLE_VALUE));
    CloseHandle(event);
}
