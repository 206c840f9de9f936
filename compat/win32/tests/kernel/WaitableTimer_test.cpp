/*
 * Checks waitable timers by their effect on waits: due times relative and absolute, one-shot and
 * periodic expiry, cancelling, and the error left by a refused SetWaitableTimer. Elapsed time is
 * measured from just before the timer is set, and mostly lower bounds are asserted, because a busy
 * machine can only make a wait longer.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "win32/errors.h"
#include "win32/kernel.h"

namespace {
// Due times count units of 100 ns and a negative one is relative to now: 300 ms becomes -3000000.
LARGE_INTEGER RelativeMs(int64_t ms) {
    LARGE_INTEGER due;
    due.QuadPart = -ms * 10000;
    return due;
}
} // namespace

// Creating a timer does not start it; without SetWaitableTimer it has no due time to reach.
TEST(WaitableTimer, UnsetTimerNeverSignals) {
    HANDLE t = CreateWaitableTimerW(nullptr, TRUE, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(WaitForSingleObject(t, 20), WAIT_TIMEOUT);
    CloseHandle(t);
}

TEST(WaitableTimer, OneShotSignalsAfterItsDueTime) {
    HANDLE t = CreateWaitableTimerW(nullptr, TRUE, nullptr);
    LARGE_INTEGER due = RelativeMs(300);
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(SetWaitableTimer(t, &due, 0, nullptr, nullptr, FALSE));
    // Polled right after setting, well within the 300 ms, so it must not be signalled yet.
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0); // manual reset: stays signalled
    CloseHandle(t);
}

TEST(WaitableTimer, PeriodicSynchronizationTimerSignalsOncePerPeriod) {
    // FALSE makes a synchronization timer: each successful wait resets it, so the next one needs
    // another expiry.
    HANDLE t = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    LARGE_INTEGER due = RelativeMs(10);
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(SetWaitableTimer(t, &due, 10, nullptr, nullptr, FALSE));
    for (int i = 0; i < 5; ++i) ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    // Expiries fall at 10, 20, 30, 40 and 50 ms, so five waits cannot be through before 50 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    EXPECT_TRUE(CancelWaitableTimer(t));
    WaitForSingleObject(t, 0); // an expiry that raced the cancel
    // Four periods without a signal show that the cancel took effect.
    EXPECT_EQ(WaitForSingleObject(t, 40), WAIT_TIMEOUT);
    CloseHandle(t);
}

TEST(WaitableTimer, AbsoluteDueTimeInThePastSignalsAtOnce) {
    HANDLE t = CreateWaitableTimerW(nullptr, TRUE, nullptr);
    LARGE_INTEGER due;
    // A positive value is an absolute time, counted in 100 ns units.
    due.QuadPart = 1; // 1601
    ASSERT_TRUE(SetWaitableTimer(t, &due, 0, nullptr, nullptr, FALSE));
    EXPECT_EQ(WaitForSingleObject(t, 1000), WAIT_OBJECT_0);
    CloseHandle(t);
}

TEST(WaitableTimer, BadArgumentsAndCompletionRoutinesAreRefused) {
    HANDLE t = CreateWaitableTimerW(nullptr, TRUE, nullptr);
    LARGE_INTEGER due = RelativeMs(10);
    SetLastError(0);
    EXPECT_FALSE(SetWaitableTimer(t, nullptr, 0, nullptr, nullptr, FALSE));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(SetWaitableTimer(t, &due, -1, nullptr, nullptr, FALSE));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    // A lambda without captures converts to the plain function pointer the call takes.
    auto routine = [](LPVOID, DWORD, DWORD) {};
    EXPECT_FALSE(SetWaitableTimer(t, &due, 0, routine, nullptr, FALSE));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_SUPPORTED);
    HANDLE query = nullptr;
    HANDLE named = CreateWaitableTimerW(nullptr, TRUE, u"Tmr.Named");
    // This second handle to the same timer carries only the right to wait, so setting the timer
    // through it is denied.
    query = OpenWaitableTimerW(SYNCHRONIZE, FALSE, u"Tmr.Named");
    ASSERT_NE(query, nullptr);
    EXPECT_FALSE(SetWaitableTimer(query, &due, 0, nullptr, nullptr, FALSE));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    for (HANDLE h : {t, named, query}) CloseHandle(h);
}
