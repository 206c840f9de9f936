#include "TerminationSignals.h"

#include <pthread.h>
#include <signal.h>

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

TerminationSignals::TerminationSignals(std::function<void()> onRequest) : onRequest_(std::move(onRequest)) {
    sigset_t signals = RequestSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    watcher_ = std::thread(&TerminationSignals::Watch, this);
}

TerminationSignals::~TerminationSignals() {
    leaving_ = true;
    pthread_kill(watcher_.native_handle(), SIGTERM);
    watcher_.join();
}

void TerminationSignals::Watch() {
    sigset_t signals = RequestSignals();
    for (;;) {
        int sig = 0;
        if (sigwait(&signals, &sig) != 0) return;
        if (leaving_) return;
        onRequest_();
    }
}

} // namespace Utilities
