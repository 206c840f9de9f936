/*
 * Records the slot's generation and the process id at construction; the destructor drops the hold
 * only if both still match.
 */
#include "kernel/SlotHold.h"

#include "core/Liveness.h"
#include "kernel/KernelTable.h"

namespace win32 {

SlotHold::SlotHold(KernelTable* table, uint32_t index)
    : table_(table), index_(index), generation_(table->Slot(index).generation), pid_(KernelTable::SelfPid()) {}

SlotHold::~SlotHold() {
    if (pid_ != KernelTable::SelfPid()) return;
    KernelLockGuard guard(table_);
    if (table_->Slot(index_).generation == generation_) table_->DropHold(index_);
}

} // namespace win32
