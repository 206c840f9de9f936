// The GPU's lock keeps a notice given by the thread that holds it and runs
// it once that thread lets go; other threads wait for the lock.
#include "api/GpuLock.h"

#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

struct Seen {
    Gr::GpuLock* lock;
    int runs = 0;
    bool freeWhenRun = false;
};

void Look(void* userData) {
    auto* seen = static_cast<Seen*>(userData);
    ++seen->runs;
    // The notice may take the lock itself.
    seen->freeWhenRun = !seen->lock->HeldByThisThread();
    std::lock_guard guard(*seen->lock);
}

TEST(GpuLock, ANoticeOnTheHoldingThreadRunsOnceAfterTheLockIsLetGo) {
    Gr::GpuLock lock;
    Seen seen{&lock};
    EXPECT_FALSE(lock.DeferWhileHeld(&Look, &seen)) << "not held: the caller takes the lock";
    {
        std::lock_guard guard(lock);
        EXPECT_TRUE(lock.HeldByThisThread());
        EXPECT_TRUE(lock.DeferWhileHeld(&Look, &seen));
        EXPECT_TRUE(lock.DeferWhileHeld(&Look, &seen));
        EXPECT_EQ(seen.runs, 0);
    }
    EXPECT_EQ(seen.runs, 1) << "repeats fold into one";
    EXPECT_TRUE(seen.freeWhenRun);
    EXPECT_FALSE(lock.HeldByThisThread());
    { std::lock_guard guard(lock); }
    EXPECT_EQ(seen.runs, 1) << "a notice runs once";
}

TEST(GpuLock, AnotherThreadIsNotTheHolder) {
    Gr::GpuLock lock;
    Seen seen{&lock};
    bool deferred = true;
    bool held = true;
    {
        std::lock_guard guard(lock);
        std::thread other([&] {
            deferred = lock.DeferWhileHeld(&Look, &seen);
            held = lock.HeldByThisThread();
        });
        other.join();
    }
    EXPECT_FALSE(deferred);
    EXPECT_FALSE(held);
    EXPECT_EQ(seen.runs, 0) << "nothing was kept for the holder";
}

} // namespace
