#pragma once
// An event: manual-reset (stays signalled until reset) or auto-reset (a
// satisfied wait resets it, so one waiter passes per SetEvent).
#include "kernel/SharedWaitable.h"

namespace win32 {

class Event : public SharedWaitable {
public:
    static constexpr ObjectType kType = ObjectType::Event;
    Event(KernelTable* table, uint32_t index) : SharedWaitable(kType, table, index) {}

    bool IsSignaled(uint32_t tid) override;
    bool Acquire(uint32_t tid) override;

    void Set();
    void Reset();
    // Slot initialisation of a new event (lock held).
    static void Init(ObjectSlot& slot, bool manualReset, bool initialState);
    // Sets the event of slot `index` (lock held); also used by SignalEventById.
    static void SetSlot(KernelTable* table, uint32_t index);
};

} // namespace win32
