#include "SCRegisterConflictTable.h"

#include "support/Arena.h"
#include "support/BitVector.h"

namespace sc {

SCRegisterConflictTable::SCRegisterConflictTable(uint32_t valueCount, uint32_t registerCount, Arena* arena)
    : rows_{ArenaVector<BitVector*>(arena, true), ArenaVector<BitVector*>(arena, true)},
      made_{ArenaVector<BitVector*>(arena), ArenaVector<BitVector*>(arena)}, arena_(arena), valueCount_(valueCount),
      registerCount_(registerCount) {}

BitVector* SCRegisterConflictTable::Row(uint32_t array, uint32_t value) {
    BitVector*& row = rows_[array][value];
    if (row == nullptr) {
        row = BitVector::Create(registerCount_, arena_);
        made_[array].PushBack(row);
    }
    return row;
}

void SCRegisterConflictTable::AddRange(uint32_t value, uint32_t first, uint32_t count, bool second) {
    if (value >= valueCount_) return;
    BitVector* row = Row(second ? 1 : 0, value);
    for (uint32_t r = first; r < first + count && r < registerCount_; ++r) row->Set(r);
}

bool SCRegisterConflictTable::IsExcluded(uint32_t value, uint32_t count, uint32_t reg) const {
    for (uint32_t j = 0; j < count; ++j) {
        const uint32_t v = value + j;
        const uint32_t r = reg + j;
        if (r >= registerCount_) return false;
        for (int a = 0; a < 2; ++a) {
            if (v >= rows_[a].Size()) continue;
            const BitVector* row = rows_[a].At(v);
            if (row != nullptr && row->Test(r)) return true;
        }
    }
    return false;
}

void SCRegisterConflictTable::ClearAll() {
    for (int a = 0; a < 2; ++a)
        for (BitVector* row : made_[a]) row->ClearAll();
}

void SCRegisterConflictTable::ClearSecond() {
    for (BitVector* row : made_[1]) row->ClearAll();
}

} // namespace sc
