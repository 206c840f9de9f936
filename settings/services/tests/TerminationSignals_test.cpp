// Interrupt requests delivered on the watching thread, and kept until the
// call takes them.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "TerminationSignals.h"

namespace {

using namespace std::chrono_literals;

bool WaitFor(const std::atomic<int>& calls, int count) {
    for (auto waited = 0ms; waited <= 5000ms; waited += 10ms) {
        if (calls >= count) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(TerminationSignals, ARequestNotTakenIsOfferedAgainUntilItIs) {
    std::atomic<int> calls{0};
    // Taken on the third offer, as when the window it is for appears late.
    Utilities::TerminationSignals signals([&] { return ++calls >= 3; });
    ASSERT_EQ(kill(getpid(), SIGINT), 0);
    ASSERT_TRUE(WaitFor(calls, 3));
    // Once taken, nothing more until the next request.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(calls, 3);
    ASSERT_EQ(kill(getpid(), SIGTERM), 0);
    ASSERT_TRUE(WaitFor(calls, 4));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(calls, 4);
}

} // namespace
