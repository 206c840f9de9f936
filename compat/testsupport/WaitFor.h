#pragma once
// A bounded wait for something another thread or process makes true:
//
//     ASSERT_TRUE(valtor::test::WaitFor(10000, [] { return FindWindowW(u"QkEventWindowClass", nullptr); }));
//
// The condition is checked at once and then every 20 ms until timeoutMs have
// passed, so a fault fails the test in bounded time.
#include <chrono>
#include <thread>

namespace valtor::test {

template <class Condition> bool WaitFor(int timeoutMs, Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace valtor::test
