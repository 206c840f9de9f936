// The recursive lock: nested holds by one thread, hand-over between threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "RecursiveLock.h"

namespace {

// Checks that nested holds are counted and fully released, that a second thread waits for the
// outermost release, and that the lock excludes other threads. ScopedLock takes the lock in its
// constructor and gives it back at the end of its scope; a null lock is allowed and ignored. Each
// test calls Initialize before the first hold and Close after the last.
TEST(RecursiveLock, NullGuardDoesNothing) { Core::ScopedLock guard(nullptr); }

TEST(RecursiveLock, NestedHoldsCountAndReleaseFully) {
    Core::RecursiveLock lock;
    lock.Initialize();
    {
        Core::ScopedLock a(&lock);
        Core::ScopedLock b(&lock);
        Core::ScopedLock c(&lock);
        EXPECT_EQ(lock.HolderCount(), 3);
        EXPECT_EQ(lock.RecursionCount(), 3);
        EXPECT_EQ(lock.OwnerThreadId(), GetCurrentThreadId());
    }
    EXPECT_EQ(lock.HolderCount(), 0);
    EXPECT_EQ(lock.RecursionCount(), 0);
    EXPECT_EQ(lock.OwnerThreadId(), 0u);
    lock.Close();
}

TEST(RecursiveLock, WaiterGetsTheLockOnlyAfterTheOutermostRelease) {
    Core::RecursiveLock lock;
    lock.Initialize();
    std::atomic<bool> acquired{false};
    std::thread other;
    {
        Core::ScopedLock outer(&lock);
        {
            Core::ScopedLock inner(&lock);
            // HolderCount includes waiting threads. With two holds here, it reaches 3 only when
            // this thread has come to the lock, which is what the loop below waits for.
            other = std::thread([&] {
                Core::ScopedLock g(&lock);
                acquired = true;
                EXPECT_EQ(lock.RecursionCount(), 1);
            });
            while (lock.HolderCount() < 3) std::this_thread::yield();
        }
        // The inner hold is gone but the outer one remains; the pause gives a wrong early
        // hand-over time to show.
        Sleep(20);
        EXPECT_FALSE(acquired);
    }
    other.join();
    EXPECT_TRUE(acquired);
    EXPECT_EQ(lock.HolderCount(), 0);
    lock.Close();
}

TEST(RecursiveLock, ManyThreadsKeepACounterExact) {
    Core::RecursiveLock lock;
    lock.Initialize();
    // A plain int on purpose: only the lock protects it, and 4 threads times 2000 rounds must give
    // exactly 8000.
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                Core::ScopedLock g(&lock);
                Core::ScopedLock again(&lock);
                ++counter;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 8000);
    lock.Close();
}

} // namespace
