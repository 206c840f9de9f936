#pragma once
// A semaphore: a count between 0 and its maximum; a satisfied wait takes one.
#include "kernel/SharedWaitable.h"

namespace win32 {

class Semaphore : public SharedWaitable {
public:
    static constexpr ObjectType kType = ObjectType::Semaphore;
    Semaphore(KernelTable* table, uint32_t index) : SharedWaitable(kType, table, index) {}

    bool IsSignaled(uint32_t tid) override;
    bool Acquire(uint32_t tid) override;

    // Adds `count`; fails with ERROR_TOO_MANY_POSTS past the maximum (nothing added).
    bool Release(int32_t count, int32_t* previous);
    static void Init(ObjectSlot& slot, int32_t initial, int32_t maximum);
};

} // namespace win32
