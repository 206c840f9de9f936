/*
 * Blocks a thread until one or all of a set of objects can be taken. TryOnce tests and consumes
 * under the table's lock; WaitForObjects calls it once up front, then registers the thread's block
 * with each object and alternates looks with futex sleeps on the block's word. It leaves the loop
 * with a result or on timeout and then unregisters the block.
 */
#include "kernel/Wait.h"

#include <algorithm>
#include <chrono>

#include "core/Futex.h"
#include "core/Liveness.h"
#include "kernel/KernelTable.h"
#include "win32/errors.h"
#include "win32/kernel.h"

namespace win32 {
namespace {

constexpr DWORD kPending = 0xFFFFFFFEu;

// One look at the objects with the lock held: the result if the wait is
// satisfied (and what it consumes taken), else kPending and *recheck set to
// the shortest period any object asks for.
DWORD TryOnce(KernelTable* table, const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll, uint32_t tid,
              int64_t* recheck) {
    KernelLockGuard guard(table);
    const DWORD n = static_cast<DWORD>(objects.size());
    if (!waitAll) {
        for (DWORD i = 0; i < n; ++i)
            if (objects[i]->IsSignaled(tid)) return (objects[i]->Acquire(tid) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
    } else {
        bool all = true;
        // Nothing is acquired until every object has been seen signaled, so a failed look consumes
        // none of them.
        for (DWORD i = 0; i < n && all; ++i) all = objects[i]->IsSignaled(tid);
        if (all) {
            // n stands for none. If objects 1 and 2 of three are abandoned, the result is
            // WAIT_ABANDONED_0 + 1.
            DWORD abandoned = n;
            for (DWORD i = 0; i < n; ++i)
                if (objects[i]->Acquire(tid) && abandoned == n) abandoned = i;
            return abandoned < n ? WAIT_ABANDONED_0 + abandoned : WAIT_OBJECT_0;
        }
    }
    *recheck = -1;
    for (const auto& o : objects) {
        int64_t r = o->RecheckMs();
        if (r >= 0 && (*recheck < 0 || r < *recheck)) *recheck = r;
    }
    return kPending;
}

} // namespace

DWORD WaitForObjects(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll, DWORD milliseconds) {
    KernelTable* table = KernelTable::Get();
    if (!table) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return WAIT_FAILED;
    }
    const uint32_t tid = CurrentTid();
    int64_t recheck = -1;
    DWORD result = TryOnce(table, objects, waitAll, tid, &recheck);
    if (result != kPending) return result;
    if (milliseconds == 0) return WAIT_TIMEOUT;

    WaiterBlock* block = table->ThreadWaiter();
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return WAIT_FAILED;
    }
    using Clock = std::chrono::steady_clock;
    const bool infinite = milliseconds == INFINITE;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : milliseconds);
    // Registered before the loop's first look, so a change from here on reaches the block.
    for (const auto& o : objects) o->AddWaiter(block);
    for (;;) {
        // Read the word before looking, so a change made after the look wakes
        // the sleep below at once.
        uint32_t seen = block->word.load(std::memory_order_seq_cst);
        result = TryOnce(table, objects, waitAll, tid, &recheck);
        if (result != kPending) break;
        int64_t sleepMs = -1;
        if (!infinite) {
            // Rounded up, so 0.4 ms left sleeps 1 ms instead of timing out early.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                result = WAIT_TIMEOUT;
                break;
            }
            sleepMs = left;
        }
        // With 200 ms left and a 50 ms recheck it sleeps 50; the floor of 1 keeps a recheck of 0
        // from spinning.
        if (recheck >= 0 && (sleepMs < 0 || recheck < sleepMs)) sleepMs = std::max<int64_t>(recheck, 1);
        FutexWait(&block->word, seen, sleepMs);
    }
    // Both ways out of the loop come here, so the block does not stay registered after the wait.
    for (const auto& o : objects) o->RemoveWaiter(block);
    return result;
}

} // namespace win32
