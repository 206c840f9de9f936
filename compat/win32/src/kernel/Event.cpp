#include "kernel/Event.h"

namespace win32 {

bool Event::IsSignaled(uint32_t) { return Slot().state != 0; }

bool Event::Acquire(uint32_t) {
    if (!(Slot().flags & kSlotManualReset)) Slot().state = 0;
    return false;
}

void Event::Init(ObjectSlot& slot, bool manualReset, bool initialState) {
    slot.flags = manualReset ? kSlotManualReset : 0;
    slot.state = initialState ? 1 : 0;
}

void Event::SetSlot(KernelTable* table, uint32_t index) {
    table->Slot(index).state = 1;
    table->WakeWaiters(index);
}

void Event::Set() {
    KernelLockGuard guard(Table());
    SetSlot(Table(), Index());
}

void Event::Reset() {
    KernelLockGuard guard(Table());
    Slot().state = 0;
}

} // namespace win32
