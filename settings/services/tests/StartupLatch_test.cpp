// The counted-event set the lifecycle waits on.
#include <gtest/gtest.h>

#include <thread>

#include "StartupLatch.h"

namespace {

TEST(StartupLatch, WaitsForEveryIdItsTargetNumberOfTimes) {
    // The repeated 33 counts once: a single arrival satisfies it, while 12 still needs its two.
    Core::StartupLatch latch({33, 33, 12});
    latch.SetTarget(12, 2);
    EXPECT_FALSE(latch.Wait(0));
    EXPECT_TRUE(latch.Arrive(33));
    EXPECT_TRUE(latch.Arrive(12));
    EXPECT_FALSE(latch.Wait(0));
    std::thread t([&] { latch.Arrive(12); });
    EXPECT_TRUE(latch.Wait(INFINITE));
    t.join();
}

TEST(StartupLatch, UnknownIdsAndEmptySets) {
    Core::StartupLatch empty({});
    // With no ids there is nothing to wait for, so even a zero timeout succeeds.
    EXPECT_TRUE(empty.Wait(0));
    EXPECT_FALSE(empty.Arrive(5));
    EXPECT_FALSE(empty.SetTarget(5, 2));
}

} // namespace
