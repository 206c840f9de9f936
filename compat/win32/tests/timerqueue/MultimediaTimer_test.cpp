/*
 * Runs winmm timers with a callback that counts its calls, signals an event and can kill its own
 * timer. The tests wait for the event, then allow extra time to show that no further call comes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "windows.h"

namespace {

struct Ticks {
    std::atomic<int> calls{0};
    std::atomic<bool> killInCallback{false};
    HANDLE fired = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ~Ticks() { CloseHandle(fired); }
};

void CALLBACK Tick(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* t = reinterpret_cast<Ticks*>(user);
    // Killing comes before the event is set, so once the test wakes the timer has already been
    // removed.
    if (t->killInCallback) {
        EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    }
    // Counted before signalling, so a thread woken by the event already sees this call in the
    // count.
    t->calls.fetch_add(1);
    SetEvent(t->fired);
}

TEST(MultimediaTimer, PeriodicTimerKilledFromItsCallbackStops) {
    Ticks once, periodic;
    periodic.killInCallback = true;
    UINT a = timeSetEvent(10, 1, Tick, reinterpret_cast<DWORD_PTR>(&once), TIME_ONESHOT | TIME_CALLBACK_FUNCTION);
    UINT b = timeSetEvent(10, 1, Tick, reinterpret_cast<DWORD_PTR>(&periodic), TIME_PERIODIC);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(a, b);
    ASSERT_EQ(WaitForSingleObject(once.fired, 5000), WAIT_OBJECT_0);
    ASSERT_EQ(WaitForSingleObject(periodic.fired, 5000), WAIT_OBJECT_0);
    // Six periods of 10 ms: a periodic timer that survived its kill would push the count past 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(once.calls.load(), 1);
    EXPECT_EQ(periodic.calls.load(), 1);
    EXPECT_EQ(timeKillEvent(b), MMSYSERR_INVALPARAM); // already gone
}

TEST(MultimediaTimer, BadArgumentsAreRefused) {
    Ticks t;
    // A refused timer is reported as id 0, here for a delay of 0 and below for a null callback.
    EXPECT_EQ(timeSetEvent(0, 1, Tick, reinterpret_cast<DWORD_PTR>(&t), TIME_PERIODIC), 0u);
    EXPECT_EQ(timeSetEvent(10, 1, nullptr, 0, TIME_PERIODIC), 0u);
    EXPECT_EQ(timeKillEvent(12345), MMSYSERR_INVALPARAM);
}

} // namespace
