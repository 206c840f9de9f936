#include "pipelines/base/NQSThread.h"

#include <gtest/gtest.h>

#include <atomic>

#include "core/base/PreciseTime.h"
#include "pipelines/base/NQSPreciseWaiter.h"

namespace {

class Worker final : public nqs::NQSThread {
public:
    void Run() override {
        ++runs;
        while (!StopRequested()) Sleep(1);
    }
    bool Init() override {
        ++inits;
        return true;
    }
    bool Terminate() override {
        ++terminates;
        return true;
    }
    std::atomic<int> runs{0}, inits{0}, terminates{0};
};

TEST(NQSThread, StartsStopsAndStartsAgain) {
    Worker w;
    EXPECT_FALSE(w.IsRunning());
    EXPECT_TRUE(w.WaitForStop());
    EXPECT_FALSE(w.StopRequested());
    for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(w.Start());
        EXPECT_TRUE(w.IsRunning());
        EXPECT_TRUE(w.RequestStop());
        EXPECT_TRUE(w.WaitForStop());
        for (int waited = 0; w.IsRunning() && waited < 5000; ++waited) Sleep(1);
        EXPECT_FALSE(w.IsRunning());
        EXPECT_FALSE(w.StopRequested());
        EXPECT_EQ(w.runs.load(), round);
        EXPECT_EQ(w.inits.load(), round);
        EXPECT_EQ(w.terminates.load(), round);
    }
}

TEST(NQSSynchronization, SemaphoreWithoutMaximumNeverBlocks) {
    nqs::NQSSemaphore unbounded;
    EXPECT_TRUE(unbounded.Create(0, 0, nullptr));
    EXPECT_TRUE(unbounded.Wait(0));
    EXPECT_TRUE(unbounded.Release());
    nqs::NQSSemaphore bounded;
    bounded.Create(1, 1, nullptr);
    EXPECT_TRUE(bounded.Wait(0));
    EXPECT_FALSE(bounded.Wait(0));
    EXPECT_TRUE(bounded.Release());
    EXPECT_FALSE(bounded.Release());
    {
        nqs::NQSScopeLock lock(&bounded);
        EXPECT_FALSE(bounded.Wait(0));
    }
    EXPECT_TRUE(bounded.Wait(0));
}

TEST(NQSSynchronization, EventWaitsAndScopeLockOnNothing) {
    nqs::NQSEvent event(true, false);
    EXPECT_FALSE(event.Wait(0));
    EXPECT_TRUE(event.WaitOrTimeout(0));
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    nqs::NQSScopeLock none(nullptr);
    nqs::NQSCriticalSection section;
    nqs::NQSScopeLock outer(&section);
    nqs::NQSScopeLock inner(&section);
}

TEST(NQSPreciseWaiter, WaitsAtLeastTheDurationInMillisecondSlices) {
    nqs::NQSPreciseWaiter waiter;
    for (int64_t duration : {int64_t{1}, int64_t{20000}, int64_t{500000}}) {
        const int64_t start = Core::GetPreciseTime100ns(false);
        const int64_t slept = waiter.Wait(duration);
        const int64_t measured = Core::GetPreciseTime100ns(false) - start;
        EXPECT_GE(slept, duration) << duration;
        EXPECT_LE(slept, measured) << duration;
    }
}

} // namespace
