#include "kernel/WaitableTimer.h"

#include <ctime>

namespace win32 {

uint64_t WaitableTimer::NowNs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

void WaitableTimer::Init(ObjectSlot& slot, bool manualReset) { slot.flags = manualReset ? kSlotManualReset : 0; }

void WaitableTimer::Advance() {
    ObjectSlot& s = Slot();
    if (s.dueNs == 0) return;
    uint64_t now = NowNs();
    if (now < s.dueNs) return;
    s.state = 1;
    if (s.periodMs == 0) {
        s.dueNs = 0;
        return;
    }
    // Expiries missed while nobody looked do not pile up.
    uint64_t period = static_cast<uint64_t>(s.periodMs) * 1000000ull;
    s.dueNs += ((now - s.dueNs) / period + 1) * period;
}

bool WaitableTimer::IsSignaled(uint32_t) {
    Advance();
    return Slot().state != 0;
}

bool WaitableTimer::Acquire(uint32_t) {
    if (!(Slot().flags & kSlotManualReset)) Slot().state = 0;
    return false;
}

int64_t WaitableTimer::RecheckMs() {
    const ObjectSlot& s = Slot();
    if (s.dueNs == 0) return -1;
    uint64_t now = NowNs();
    if (now >= s.dueNs) return 0;
    return static_cast<int64_t>((s.dueNs - now + 999999) / 1000000);
}

void WaitableTimer::Arm(uint64_t dueNs, uint32_t periodMs) {
    KernelLockGuard guard(Table());
    ObjectSlot& s = Slot();
    s.state = 0;
    s.dueNs = dueNs == 0 ? 1 : dueNs;
    s.periodMs = periodMs;
    // Sleepers must learn the new due time.
    Table()->WakeWaiters(Index());
}

void WaitableTimer::Cancel() {
    KernelLockGuard guard(Table());
    Slot().dueNs = 0;
    Slot().periodMs = 0;
}

} // namespace win32
