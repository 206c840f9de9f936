#pragma once
// A waitable timer: signalled when its due time passes, then again every
// period if it has one. A manual-reset timer stays signalled until it is set
// again; a synchronization (auto-reset) timer lets one wait through per
// expiry. Due times are kept on the monotonic clock, which every process of
// the machine shares.
#include "kernel/SharedWaitable.h"

namespace win32 {

class WaitableTimer : public SharedWaitable {
public:
    static constexpr ObjectType kType = ObjectType::WaitableTimer;
    WaitableTimer(KernelTable* table, uint32_t index) : SharedWaitable(kType, table, index) {}

    bool IsSignaled(uint32_t tid) override;
    bool Acquire(uint32_t tid) override;
    int64_t RecheckMs() override;

    // dueNs is CLOCK_MONOTONIC time; the timer is reset to non-signalled.
    void Arm(uint64_t dueNs, uint32_t periodMs);
    void Cancel();
    static void Init(ObjectSlot& slot, bool manualReset);
    static uint64_t NowNs();

private:
    // Turns a passed due time into the signalled state (lock held).
    void Advance();
};

} // namespace win32
