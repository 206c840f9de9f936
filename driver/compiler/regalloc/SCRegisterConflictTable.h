#pragma once
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class Arena;
class BitVector;

// Per value number, the registers the value must not take: a first array
// (registers written while the value is live, interface registers) and a
// second one (exclusions of earlier assignment levels).
class SCRegisterConflictTable {
public:
    SCRegisterConflictTable(uint32_t valueCount, uint32_t registerCount, Arena* arena);

    void AddRange(uint32_t value, uint32_t first, uint32_t count, bool second);
    // ORs `set` into the value's row (its bits within the row's width).
    void AddSet(uint32_t value, const BitVector& set, bool second);
    // `base` when no row of values first .. first + count - 1 exists, else
    // `scratch` holding base ORed with every such row of both arrays.
    const BitVector& UnionConflicts(uint32_t first, uint32_t count, const BitVector& base, BitVector& scratch) const;
    // Rows i and j of the first array both become their union (a missing
    // row is made; nothing when both are missing): two values a copy joins.
    void MergeRows(uint32_t i, uint32_t j);
    // ORs row a of both arrays, where present, into v within v's width.
    void OrRowsInto(uint32_t a, BitVector& v) const;
    // True when register + j lies in row value + j of either array, j < count.
    bool IsExcluded(uint32_t value, uint32_t count, uint32_t reg) const;
    void ClearSecond();
    void ClearAll();
    uint32_t ValueCount() const { return valueCount_; }
    uint32_t RegisterCount() const { return registerCount_; }

private:
    BitVector* Row(uint32_t array, uint32_t value);
    const BitVector* ExistingRow(uint32_t array, uint32_t value) const {
        return value < rows_[array].Size() ? rows_[array].At(value) : nullptr;
    }

    ArenaVector<BitVector*> rows_[2];
    // The rows made so far, so emptying an array costs its rows, not the
    // value count.
    ArenaVector<BitVector*> made_[2];
    Arena* arena_;
    uint32_t valueCount_;
    uint32_t registerCount_;
};

} // namespace sc
