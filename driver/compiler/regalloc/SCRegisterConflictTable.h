#pragma once
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class Arena;
class BitVector;

// Per value number, the registers the value must not take: a first array
// (registers written while the value is live, interface registers) and a
// second one (exclusions of earlier assignment levels).
//
// A value's two row numbers sit side by side in one array by value number,
// and the rows themselves in chunks in the order they are made: the pressure
// walks make them for the values live at a point, which lie close in
// number, so the assignment scan's reads in value order run through memory
// in order instead of chasing one scattered allocation per row. Chunks and
// numbers are kept from round to round.
class SCRegisterConflictTable {
public:
    SCRegisterConflictTable(uint32_t valueCount, uint32_t registerCount, Arena* arena);

    // Empties the table for `valueCount` values, keeping its memory when it
    // is large enough: a class's next round costs the rows the last one made.
    void Reset(uint32_t valueCount);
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
    bool IsExcluded(uint32_t value, uint32_t count, uint32_t reg) const {
        for (uint32_t j = 0; j < count; ++j) {
            const uint32_t v = value + j;
            const uint32_t r = reg + j;
            if (r >= registerCount_) return false;
            if (v >= valueCount_) continue;
            for (uint32_t a = 0; a < 2; ++a) {
                const uint32_t row = rowOf_[2 * static_cast<size_t>(v) + a];
                if (row != 0 && ((RowWords(row - 1)[r / 32] >> (r % 32)) & 1u)) return true;
            }
        }
        return false;
    }
    void ClearSecond();
    void ClearAll();
    uint32_t ValueCount() const { return valueCount_; }
    uint32_t RegisterCount() const { return registerCount_; }

private:
    static constexpr uint32_t kChunkShift = 10;

    // The words of a value's row in one array, made (and noted) on first use.
    uint32_t* Row(uint32_t array, uint32_t value);
    const uint32_t* ExistingRow(uint32_t array, uint32_t value) const {
        const uint32_t row = value < valueCount_ ? rowOf_[2 * static_cast<size_t>(value) + array] : 0;
        return row != 0 ? RowWords(row - 1) : nullptr;
    }
    uint32_t* RowWords(uint32_t row) const {
        return chunks_.At(row >> kChunkShift) + static_cast<size_t>(row & ((1u << kChunkShift) - 1)) * rowWords_;
    }
    void ClearRows(uint32_t array);

    Arena* arena_;
    uint32_t valueCount_ = 0;
    uint32_t registerCount_;
    uint32_t rowWords_;
    uint32_t capacity_ = 0;
    uint32_t rowCount_ = 0;
    // Per value, 1 + the row of the first array, then the same of the
    // second; 0 where none is made.
    uint32_t* rowOf_ = nullptr;
    ArenaVector<uint32_t*> chunks_;
    // The values whose rows were made, per array, so emptying an array costs
    // its rows, not the value count.
    ArenaVector<uint32_t> madeValues_[2];
};

} // namespace sc
