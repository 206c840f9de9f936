/*
 * Tests mutual exclusion, recursion and ownership of critical sections. Each test owns its section
 * on the stack and probes it from other threads with TryEnterCriticalSection, which reports a
 * foreign hold without blocking. Helper threads are joined before the section is deleted.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "win32/kernel.h"

TEST(CriticalSection, IsRecursiveAndTryEnterFailsWhileAnotherThreadHoldsIt) {
    CRITICAL_SECTION cs;
    ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&cs, 1024));
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    std::thread other([&] { EXPECT_FALSE(TryEnterCriticalSection(&cs)); });
    other.join();
    // Two enters and the successful try make three levels, so after these two leaves one level
    // remains and other threads are still shut out.
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    std::thread stillHeld([&] { EXPECT_FALSE(TryEnterCriticalSection(&cs)); });
    stillHeld.join();
    LeaveCriticalSection(&cs);
    std::thread free([&] {
        EXPECT_TRUE(TryEnterCriticalSection(&cs));
        LeaveCriticalSection(&cs);
    });
    free.join();
    // The setter returns the previous count, here the 1024 given at initialization.
    EXPECT_EQ(SetCriticalSectionSpinCount(&cs, 10), 1024u);
    DeleteCriticalSection(&cs);
}

TEST(CriticalSection, ExcludesThreads) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                EnterCriticalSection(&cs);
                ++counter;
                LeaveCriticalSection(&cs);
            }
        });
    for (auto& t : threads) t.join();
    // 4 threads times 20000 increments; counter is a plain long, so an overlap could lose updates.
    EXPECT_EQ(counter, 80000);
    DeleteCriticalSection(&cs);
}

TEST(CriticalSection, LeaveByNonOwnerDoesNotReleaseTheOwnersHold) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    std::thread other([&] {
        LeaveCriticalSection(&cs);
        EXPECT_FALSE(TryEnterCriticalSection(&cs));
    });
    other.join();
    LeaveCriticalSection(&cs);
    DeleteCriticalSection(&cs);
}
