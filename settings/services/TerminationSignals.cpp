/*
 * Turns SIGINT and SIGTERM into calls of onRequest_ on a watcher thread, which waits for the
 * blocked signals and repeats a refused request. The destructor joins that thread, so the object
 * must not be destroyed from inside the callback.
 */
#include "TerminationSignals.h"

#include <cerrno>
#include <pthread.h>
#include <signal.h>
#include <time.h>

namespace Utilities {

namespace {

sigset_t RequestSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

} // namespace

TerminationSignals::TerminationSignals(std::function<bool()> onRequest) : onRequest_(std::move(onRequest)) {
    sigset_t signals = RequestSignals();
    // Blocking comes before the thread starts, so the watcher inherits the mask that sigwait
    // needs.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    watcher_ = std::thread(&TerminationSignals::Watch, this);
}

TerminationSignals::~TerminationSignals() {
    // Set before the signal is sent, otherwise the watcher could take the wake-up for a real
    // request and call onRequest_.
    leaving_ = true;
    pthread_kill(watcher_.native_handle(), SIGTERM);
    watcher_.join();
}

void TerminationSignals::Watch() {
    sigset_t signals = RequestSignals();
    const timespec retry{0, 50'000'000};
    bool pending = false;
    for (;;) {
        int sig = 0;
        if (!pending) {
            if (sigwait(&signals, &sig) != 0) return;
        } else if (sigtimedwait(&signals, nullptr, &retry) < 0 && errno != EAGAIN && errno != EINTR) {
            return;
        }
        if (leaving_) return;
        pending = !onRequest_();
    }
}

} // namespace Utilities
