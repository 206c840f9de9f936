#include "kernel/Waitable.h"

#include <algorithm>

#include "kernel/KernelTable.h"

namespace win32 {
namespace {
// Every block that sleeps on a process-local object, for the free
// NotifyStateChanged(); a block appears once per object it waits on.
std::mutex g_localMutex;
std::vector<WaiterBlock*> g_localWaiters;
} // namespace

bool Waitable::Acquire(uint32_t) { return false; }

int64_t Waitable::RecheckMs() { return -1; }

void Waitable::AddWaiter(WaiterBlock* waiter) {
    {
        std::lock_guard<std::mutex> guard(waitersMutex_);
        waiters_.push_back(waiter);
    }
    std::lock_guard<std::mutex> guard(g_localMutex);
    g_localWaiters.push_back(waiter);
}

void Waitable::RemoveWaiter(WaiterBlock* waiter) {
    {
        std::lock_guard<std::mutex> guard(waitersMutex_);
        auto it = std::find(waiters_.begin(), waiters_.end(), waiter);
        if (it != waiters_.end()) waiters_.erase(it);
    }
    std::lock_guard<std::mutex> guard(g_localMutex);
    auto it = std::find(g_localWaiters.begin(), g_localWaiters.end(), waiter);
    if (it != g_localWaiters.end()) g_localWaiters.erase(it);
}

void Waitable::NotifyStateChanged() {
    std::lock_guard<std::mutex> guard(waitersMutex_);
    for (WaiterBlock* w : waiters_) KernelTable::Wake(w);
}

namespace kernel {
void NotifyStateChanged() {
    std::lock_guard<std::mutex> guard(g_localMutex);
    for (WaiterBlock* w : g_localWaiters) KernelTable::Wake(w);
}
} // namespace kernel

} // namespace win32
