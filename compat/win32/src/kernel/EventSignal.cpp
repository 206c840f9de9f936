#include "kernel/EventSignal.h"

#include "kernel/Event.h"
#include "kernel/HandleTable.h"

namespace win32 {

uint32_t GlobalEventId(HANDLE event) {
    auto object = HandleTable::Instance().Get<Event>(event);
    return object ? object->Id() : 0;
}

bool SignalEventById(uint32_t id) {
    KernelTable* table = KernelTable::Get();
    if (!table) return false;
    KernelLockGuard guard(table);
    int32_t index = table->FromId(id, ObjectType::Event);
    if (index < 0) return false;
    Event::SetSlot(table, static_cast<uint32_t>(index));
    return true;
}

} // namespace win32
