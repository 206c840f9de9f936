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
// A value's two slots sit side by side in one array by value number. Most
// values that have conflicts at all have one run of registers in an array
// (the registers of the one level or fixed result they live across): such a
// run is held in the slot itself, so the assignment scan's test reads the
// slot alone. A value whose registers are no single run takes a row of
// words, kept in chunks in the order the rows are made. Slots, chunks and
// rows are kept from round to round.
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
            for (uint32_t a = 0; a < 2; ++a)
                if (SlotHolds(slots_[2 * static_cast<size_t>(v) + a], r)) return true;
        }
        return false;
    }
    // Asks for the slots of values first .. last, at most kAskedLines lines:
    // the results of the block the scan takes next, numbered close together.
    // Always inlined: a call that only reads and asks for lines counts as
    // free of effects and is dropped.
    [[gnu::always_inline]] void AskSlots(uint32_t first, uint32_t last) const {
        if (first > last || last >= valueCount_) return;
        const char* from = reinterpret_cast<const char*>(slots_ + 2 * static_cast<size_t>(first));
        const char* to = reinterpret_cast<const char*>(slots_ + 2 * static_cast<size_t>(last) + 1);
        for (uint32_t line = 0; line < kAskedLines && from + 64 * line <= to; ++line)
            __builtin_prefetch(from + 64 * line);
    }
    void ClearSecond();
    void ClearAll();
    uint32_t ValueCount() const { return valueCount_; }
    uint32_t RegisterCount() const { return registerCount_; }

private:
    static constexpr uint32_t kChunkShift = 10;
    static constexpr uint32_t kAskedLines = 8;
    // A slot is 0 (nothing made), a row (kRowSlot | row) or a run: kRunSlot
    // with the count above the first register, a count of 0 for a made but
    // empty one. Runs need the register count below 2^15.
    static constexpr uint32_t kRowSlot = 1u << 31;
    static constexpr uint32_t kRunSlot = 1u << 30;
    static constexpr uint32_t kRunShift = 15;
    static constexpr uint32_t kRunMask = (1u << kRunShift) - 1;

    static uint32_t RunSlot(uint32_t first, uint32_t count) { return kRunSlot | count << kRunShift | first; }
    static uint32_t RunFirst(uint32_t slot) { return slot & kRunMask; }
    static uint32_t RunCount(uint32_t slot) { return (slot >> kRunShift) & kRunMask; }
    bool SlotHolds(uint32_t slot, uint32_t r) const {
        if (slot & kRowSlot) return (RowWords(slot & ~kRowSlot)[r / 32] >> (r % 32)) & 1u;
        return r - RunFirst(slot) < RunCount(slot);
    }
    uint32_t& Slot(uint32_t array, uint32_t value) { return slots_[2 * static_cast<size_t>(value) + array]; }
    uint32_t SlotOf(uint32_t array, uint32_t value) const {
        return value < valueCount_ ? slots_[2 * static_cast<size_t>(value) + array] : 0;
    }
    // The slot of a value's array made (and noted) if it was not.
    uint32_t& MadeSlot(uint32_t array, uint32_t value);
    // The words of a value's row in one array, made on first use from the
    // run the slot held.
    uint32_t* Row(uint32_t array, uint32_t value);
    uint32_t* RowWords(uint32_t row) const {
        return chunks_.At(row >> kChunkShift) + static_cast<size_t>(row & ((1u << kChunkShift) - 1)) * rowWords_;
    }
    // ORs what a slot holds into v within v's width.
    void OrSlotInto(uint32_t slot, BitVector& v) const;
    void ClearRows(uint32_t array);

    Arena* arena_;
    uint32_t valueCount_ = 0;
    uint32_t registerCount_;
    uint32_t rowWords_;
    bool runs_;
    uint32_t capacity_ = 0;
    uint32_t rowCount_ = 0;
    // Per value, the slot of the first array, then that of the second.
    uint32_t* slots_ = nullptr;
    ArenaVector<uint32_t*> chunks_;
    // The values whose slots were made, per array, so emptying an array
    // costs what it holds, not the value count.
    ArenaVector<uint32_t> madeValues_[2];
};

} // namespace sc
