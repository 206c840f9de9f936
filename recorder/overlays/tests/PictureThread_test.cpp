// The overlays' picture thread: a wake while a step runs gives exactly one
// more step, and a stopped thread takes no wakes until it starts again.
#include "overlays/PictureThread.h"

#include <gtest/gtest.h>

#include <atomic>

#include "testsupport/WaitFor.h"

namespace {

using Pipelines::PictureThread;

TEST(PictureThread, WakesDuringAStepAreFoldedIntoOneMoreStep) {
    std::atomic<int> steps{0};
    std::atomic<bool> release{false};
    PictureThread thread;
    thread.Start(
        [&] {
            ++steps;
            while (steps == 1 && !release) Sleep(1);
        },
        "test");
    thread.Wake();
    ASSERT_TRUE(valtor::test::WaitFor(5000, [&] { return steps == 1; }));
    thread.Wake();
    thread.Wake();
    release = true;
    ASSERT_TRUE(valtor::test::WaitFor(5000, [&] { return steps == 2; }));
    Sleep(100);
    EXPECT_EQ(steps, 2);
    thread.Stop();
}

TEST(PictureThread, AStoppedThreadTakesNoWakesUntilItStartsAgain) {
    std::atomic<int> steps{0};
    PictureThread thread;
    thread.Wake(); // before Start: nothing to wake
    thread.Start([&] { ++steps; }, "test");
    EXPECT_TRUE(thread.Started());
    thread.Wake();
    ASSERT_TRUE(valtor::test::WaitFor(5000, [&] { return steps == 1; }));
    thread.Stop();
    EXPECT_FALSE(thread.Started());
    thread.Wake();
    Sleep(100);
    EXPECT_EQ(steps, 1);
    thread.Start([&] { steps += 10; }, "test");
    thread.Wake();
    ASSERT_TRUE(valtor::test::WaitFor(5000, [&] { return steps == 11; }));
}

} // namespace
