#pragma once
// This process's hold on one slot of the KernelTable, for the life of one
// opened Object. Released by the destructor, but only in the process that
// took it: a forked child that inherits the Object holds nothing.
#include <cstdint>

namespace win32 {

class KernelTable;

class SlotHold {
public:
    // Adopts a hold already taken (KernelTable::Create/Open).
    SlotHold(KernelTable* table, uint32_t index);
    ~SlotHold();
    SlotHold(const SlotHold&) = delete;
    SlotHold& operator=(const SlotHold&) = delete;

    KernelTable* Table() const { return table_; }
    uint32_t Index() const { return index_; }
    uint32_t Generation() const { return generation_; }

private:
    KernelTable* table_;
    uint32_t index_;
    uint32_t generation_;
    uint32_t pid_;
};

} // namespace win32
