/*
 * Holds at most one pending status per thunk name, which the next call of that thunk takes out;
 * g_any tells whether the map has entries and is written only under g_lock.
 */
#include "Injection.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace kmt {

namespace {

std::mutex g_lock;
std::map<std::string, uint32_t> g_failures;
// Lets the common case (nothing injected) skip the lock.
std::atomic<bool> g_any{false};

} // namespace

void InjectFailure(const char* thunk, uint32_t status) {
    std::lock_guard g(g_lock);
    g_failures[thunk] = status;
    g_any.store(true);
}

void ClearInjectedFailures() {
    std::lock_guard g(g_lock);
    g_failures.clear();
    g_any.store(false);
}

uint32_t TakeInjectedFailure(const char* thunk) {
    // A call racing with InjectFailure may still read false here and run normally.
    if (!g_any.load(std::memory_order_relaxed)) {
        return 0;
    }
    std::lock_guard g(g_lock);
    auto it = g_failures.find(thunk);
    if (it == g_failures.end()) {
        return 0;
    }
    const uint32_t status = it->second;
    g_failures.erase(it);
    g_any.store(!g_failures.empty());
    return status;
}

} // namespace kmt
