#pragma once
// Interrupt and termination requests to the process, delivered as a call on a
// thread of their own instead of interrupting whichever thread runs. Create it
// before any other thread: threads started later inherit the blocked signals,
// so only the watching thread receives them.
//
// A request can come before whatever it ends exists (a Ctrl-C during
// start-up): the call then answers false, and the request is kept and offered
// again every 50 ms until a call takes it.
#include <atomic>
#include <functional>
#include <thread>

namespace Utilities {

class TerminationSignals {
public:
    explicit TerminationSignals(std::function<bool()> onRequest);
    // Stops watching; requests that arrive later are not delivered.
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    void Watch();

    std::function<bool()> onRequest_;
    std::atomic<bool> leaving_{false};
    std::thread watcher_;
};

} // namespace Utilities
