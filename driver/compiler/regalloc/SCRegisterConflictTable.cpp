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

namespace {

// to |= from over the words both have; bits past to's width stay clear.
void OrInto(BitVector& to, const BitVector& from) {
    const uint64_t words = to.WordCount() < from.WordCount() ? to.WordCount() : from.WordCount();
    for (uint64_t w = 0; w < words; ++w) to.SetWord(w, to.Word(w) | from.Word(w));
    const uint64_t tail = to.BitCount() % 32;
    if (tail != 0 && words == to.WordCount()) to.SetWord(words - 1, to.Word(words - 1) & ((1u << tail) - 1u));
}

} // namespace

void SCRegisterConflictTable::AddSet(uint32_t value, const BitVector& set, bool second) {
    if (value >= valueCount_) return;
    OrInto(*Row(second ? 1 : 0, value), set);
}

const BitVector& SCRegisterConflictTable::UnionConflicts(uint32_t first, uint32_t count, const BitVector& base,
                                                         BitVector& scratch) const {
    bool copied = false;
    for (uint32_t j = 0; j < count && first + j < valueCount_; ++j)
        for (uint32_t a = 0; a < 2; ++a) {
            const BitVector* row = ExistingRow(a, first + j);
            if (row == nullptr) continue;
            if (!copied) {
                scratch.ClearAll();
                OrInto(scratch, base);
                copied = true;
            }
            OrInto(scratch, *row);
        }
    return copied ? scratch : base;
}

void SCRegisterConflictTable::MergeRows(uint32_t i, uint32_t j) {
    if (i >= valueCount_ || j >= valueCount_ || i == j) return;
    if (ExistingRow(0, i) == nullptr && ExistingRow(0, j) == nullptr) return;
    BitVector* a = Row(0, i);
    BitVector* b = Row(0, j);
    OrInto(*a, *b);
    b->CopyFrom(*a);
}

void SCRegisterConflictTable::OrRowsInto(uint32_t a, BitVector& v) const {
    if (a >= valueCount_) return;
    for (uint32_t array = 0; array < 2; ++array)
        if (const BitVector* row = ExistingRow(array, a)) OrInto(v, *row);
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
