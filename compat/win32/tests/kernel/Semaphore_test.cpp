/*
 * Follows a semaphore's count through waits and releases, first in one thread, then between
 * threads and processes. Each successful wait takes one and a release adds its amount, but never
 * past the maximum. Waits with a zero timeout serve as a way to read the count without blocking.
 */
#include <gtest/gtest.h>

#include <thread>

#include "testsupport/ForkedChild.h"
#include "win32/errors.h"
#include "win32/kernel.h"

using ChildProcess = valtor::test::ForkedChild;

TEST(Semaphore, CountsWaitsDownAndReleasesUpToTheMaximum) {
    HANDLE s = CreateSemaphoreW(nullptr, 2, 3, nullptr);
    ASSERT_NE(s, nullptr);
    // The count goes from 2 to 1 to 0, so the third wait times out.
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
    LONG previous = -1;
    // Adds all three at once, from 0 up to the maximum of 3, and reports the count from before the
    // release.
    EXPECT_TRUE(ReleaseSemaphore(s, 3, &previous));
    EXPECT_EQ(previous, 0);
    SetLastError(0);
    // 3 + 1 would pass the maximum of 3, so the whole release is refused.
    EXPECT_FALSE(ReleaseSemaphore(s, 1, &previous));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_TOO_MANY_POSTS);
    // The failed release added nothing.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
    CloseHandle(s);
}

TEST(Semaphore, InvalidCountsAreRejected) {
    struct Case {
        LONG initial, maximum;
    };
    // The maximum must be at least 1 and the initial count must lie between 0 and the maximum.
    for (Case c : {Case{0, 0}, Case{-1, 1}, Case{2, 1}, Case{0, -5}}) {
        SetLastError(0);
        EXPECT_EQ(CreateSemaphoreW(nullptr, c.initial, c.maximum, nullptr), nullptr);
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    }
    HANDLE s = CreateSemaphoreW(nullptr, 0, 1, nullptr);
    for (LONG n : {0, -1}) {
        SetLastError(0);
        EXPECT_FALSE(ReleaseSemaphore(s, n, nullptr));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    }
    CloseHandle(s);
}

TEST(Semaphore, BinarySemaphoreHandsOverBetweenThreads) {
    // Starts at 0, so the wait can only succeed after the producer's release. That order is what
    // lets shared be a plain int.
    HANDLE s = CreateSemaphoreW(nullptr, 0, 1, nullptr);
    int shared = 0;
    std::thread producer([&] {
        shared = 42;
        ReleaseSemaphore(s, 1, nullptr);
    });
    EXPECT_EQ(WaitForSingleObject(s, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(shared, 42);
    producer.join();
    CloseHandle(s);
}

TEST(Semaphore, NamedSemaphoreIsSharedAcrossProcessesAndNeedsModifyRightToRelease) {
    HANDLE s = CreateSemaphoreW(nullptr, 0, 10, u"Sem.Cross");
    ChildProcess child([] {
        HANDLE readOnly = OpenSemaphoreW(SYNCHRONIZE, FALSE, u"Sem.Cross");
        if (!readOnly || ReleaseSemaphore(readOnly, 1, nullptr) || GetLastError() != ERROR_ACCESS_DENIED) return 1;
        // The right to modify is enough to release, without SYNCHRONIZE.
        HANDLE s = OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, u"Sem.Cross");
        return s && ReleaseSemaphore(s, 4, nullptr) ? 0 : 2;
    });
    EXPECT_EQ(child.Wait(), 0);
    // The four units released by the child are still there after it has ended, and the next wait
    // shows there were no more.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
    CloseHandle(s);
}
