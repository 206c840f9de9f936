#pragma once
// A Waitable whose state is a KernelTable slot, so threads of any process
// wait on it and any process signals it. Subclasses read and change the slot
// with the table's lock held (IsSignaled/Acquire are called so; API calls
// take the lock themselves) and call WakeWaiters() after a change.
#include "kernel/KernelTable.h"
#include "kernel/SlotHold.h"
#include "kernel/Waitable.h"

namespace win32 {

class SharedWaitable : public Waitable {
public:
    SharedWaitable(ObjectType type, KernelTable* table, uint32_t index) : Waitable(type), hold_(table, index) {}

    void AddWaiter(WaiterBlock* waiter) override;
    void RemoveWaiter(WaiterBlock* waiter) override;
    void NotifyStateChanged() override;

    KernelTable* Table() const { return hold_.Table(); }
    uint32_t Index() const { return hold_.Index(); }
    // Machine-wide id of the slot (see SlotId).
    uint32_t Id() const { return SlotId(hold_.Index(), hold_.Generation() & 0xFFFF); }
    // The slot; lock held.
    ObjectSlot& Slot() const { return hold_.Table()->Slot(hold_.Index()); }

private:
    SlotHold hold_;
};

} // namespace win32
