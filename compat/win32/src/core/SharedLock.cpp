#include "core/SharedLock.h"

#include "core/Futex.h"
#include "core/Liveness.h"

namespace win32 {
namespace {
constexpr uint32_t kContended = 0x80000000u;
// How long a waiter sleeps before it checks whether the owner still lives.
constexpr int64_t kOwnerCheckMs = 20;
} // namespace

void SharedLock::lock() {
    const uint32_t me = CurrentTid();
    uint32_t expected = 0;
    if (word_->compare_exchange_strong(expected, me, std::memory_order_acquire)) return;
    for (;;) {
        uint32_t v = word_->load(std::memory_order_relaxed);
        if (v == 0) {
            // Once contended, keep the flag set so our unlock wakes the others.
            uint32_t zero = 0;
            if (word_->compare_exchange_strong(zero, me | kContended, std::memory_order_acquire)) return;
            continue;
        }
        if (!(v & kContended) && !word_->compare_exchange_strong(v, v | kContended)) continue;
        if (!FutexWait(word_, v | kContended, kOwnerCheckMs)) {
            uint32_t owner = v & ~kContended;
            if (!ThreadAlive(owner)) {
                uint32_t seen = v | kContended;
                if (word_->compare_exchange_strong(seen, me | kContended, std::memory_order_acquire)) return;
            }
        }
    }
}

void SharedLock::unlock() {
    if (word_->exchange(0, std::memory_order_release) & kContended) FutexWake(word_, 1);
}

} // namespace win32
