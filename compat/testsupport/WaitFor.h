#pragma once
// A bounded wait for something another thread or process makes true:
//
//     ASSERT_TRUE(valtor::test::WaitFor(10000, [] { return FindWindowW(u"QkEventWindowClass", nullptr); }));
//
// The condition is checked at once and then every 20 ms until the bound has
// passed, so a fault fails the test in bounded time. The bound is timeoutMs
// times WaitScale(): the whole suite on a loaded two-core machine can take
// several times the usual time to start a program, and a wait that succeeds
// ends at once, so only a fault pays for the longer bound.
#include <chrono>
#include <cstdlib>
#include <thread>

namespace valtor::test {

// VALTOR_TEST_WAIT_SCALE (a whole number from 1 to 100), 4 without it.
inline int WaitScale() {
    const char* text = std::getenv("VALTOR_TEST_WAIT_SCALE");
    const int scale = text ? std::atoi(text) : 4;
    return scale >= 1 && scale <= 100 ? scale : 4;
}

template <class Condition> bool WaitFor(int timeoutMs, Condition condition) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long long>(timeoutMs) * WaitScale());
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace valtor::test
