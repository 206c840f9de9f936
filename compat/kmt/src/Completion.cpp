// When queued GPU work completes, per its context's fence policy: at once,
// after a delay on the simulated GPU's thread, or when a test says so.
#include "Kernel.h"

#include <algorithm>

namespace kmt {

// Takes no lock of its own, yet touches pending, which GpuThread reads under lock_, so the caller
// must hold lock_.
void Kernel::QueueSignal(Context& c, Signal s) {
    switch (c.policy) {
    case KmtFenceImmediate: ApplySignal(s); return;
    case KmtFenceDelayed:
        s.due = std::chrono::steady_clock::now() + std::chrono::milliseconds(c.delayMs);
        c.pending.push_back(std::move(s));
        // The thread starts with the first delayed signal, and again with the next one after
        // StopGpuThread. The notify below wakes a thread already asleep, which may be waiting
        // without a deadline.
        if (!gpuThread_.joinable()) {
            gpuThread_ = std::thread(&Kernel::GpuThread, this);
        }
        changed_.notify_all();
        return;
    default: c.pending.push_back(std::move(s)); return;
    }
}

// Holds lock_ except while it sleeps. Only the front of each queue is looked at, so a context's
// signals land in queue order even when a later one is due sooner.
void Kernel::GpuThread() {
    std::unique_lock lock(lock_);
    while (!stopGpu_) {
        auto next = std::chrono::steady_clock::time_point::max();
        const auto now = std::chrono::steady_clock::now();
        for (auto& [h, c] : contexts_) {
            while (c.policy == KmtFenceDelayed && !c.pending.empty() && c.pending.front().due <= now) {
                ApplySignal(c.pending.front());
                c.pending.pop_front();
            }
            if (c.policy == KmtFenceDelayed && !c.pending.empty()) {
                next = std::min(next, c.pending.front().due);
            }
        }
        if (next == std::chrono::steady_clock::time_point::max()) {
            changed_.wait(lock);
        } else {
            changed_.wait_until(lock, next);
        }
    }
}

// The caller passes lock_ held and gets it back held, but it is released during the join:
// GpuThread needs it to wake and see stopGpu_. Clearing the flag afterwards lets a later thread
// run.
void Kernel::StopGpuThread(std::unique_lock<std::mutex>& lock) {
    if (!gpuThread_.joinable()) {
        return;
    }
    stopGpu_ = true;
    changed_.notify_all();
    std::thread t = std::move(gpuThread_);
    lock.unlock();
    t.join();
    lock.lock();
    stopGpu_ = false;
}

// An unknown context or a policy above KmtFenceManual is ignored. Signals already queued keep the
// due time they were given.
void Kernel::SetFencePolicy(uint32_t context, uint32_t policy, uint32_t delayMs) {
    std::lock_guard g(lock_);
    auto it = contexts_.find(context);
    if (it != contexts_.end() && policy <= KmtFenceManual) {
        it->second.policy = policy;
        it->second.delayMs = delayMs;
    }
}

void Kernel::CompleteContext(uint32_t context) {
    std::lock_guard g(lock_);
    auto it = contexts_.find(context);
    if (it == contexts_.end()) {
        return;
    }
    while (!it->second.pending.empty()) {
        ApplySignal(it->second.pending.front());
        it->second.pending.pop_front();
    }
    changed_.notify_all();
}

} // namespace kmt
