/*
 * Keeps the semaphore's count in the slot's `state` and its limit in `maximum`; waits subtract one
 * and Release adds, waking waiters.
 */
#include "kernel/Semaphore.h"

#include "win32/base.h"
#include "win32/errors.h"

namespace win32 {

bool Semaphore::IsSignaled(uint32_t) { return Slot().state > 0; }

bool Semaphore::Acquire(uint32_t) {
    // Needs a count above 0, else it would wrap; false means never abandoned.
    --Slot().state;
    return false;
}

void Semaphore::Init(ObjectSlot& slot, int32_t initial, int32_t maximum) {
    slot.state = static_cast<uint32_t>(initial);
    slot.maximum = static_cast<uint32_t>(maximum);
}

bool Semaphore::Release(int32_t count, int32_t* previous) {
    KernelLockGuard guard(Table());
    ObjectSlot& s = Slot();
    if (previous) *previous = static_cast<int32_t>(s.state);
    // Summed in 64 bits so it cannot wrap: 3 plus 2 against 4 fails.
    if (static_cast<uint64_t>(s.state) + static_cast<uint32_t>(count) > s.maximum) {
        SetLastError(ERROR_TOO_MANY_POSTS);
        return false;
    }
    s.state += static_cast<uint32_t>(count);
    Table()->WakeWaiters(Index());
    return true;
}

} // namespace win32
