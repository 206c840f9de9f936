#pragma once
// A mutex: owned by one thread, recursively. A wait by the owner succeeds at
// once and counts up; ReleaseMutex by anyone else fails. When the owning
// thread or its process ends without releasing it, the next wait takes it
// and reports WAIT_ABANDONED (noticed within kOwnerCheckMs).
#include "kernel/SharedWaitable.h"

namespace win32 {

class Mutex : public SharedWaitable {
public:
    static constexpr ObjectType kType = ObjectType::Mutex;
    static constexpr int64_t kOwnerCheckMs = 50;
    Mutex(KernelTable* table, uint32_t index) : SharedWaitable(kType, table, index) {}

    bool IsSignaled(uint32_t tid) override;
    bool Acquire(uint32_t tid) override;
    int64_t RecheckMs() override;

    // False (ERROR_NOT_OWNER) unless the calling thread owns it.
    bool Release();
    // Makes the calling thread own a new mutex (lock held).
    static void TakeNew(ObjectSlot& slot);

private:
    bool OwnedByMe(uint32_t tid) const;
    bool OwnerGone() const;
};

} // namespace win32
