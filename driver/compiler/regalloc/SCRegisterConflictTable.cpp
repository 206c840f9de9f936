/*
 * Collects, per value, the registers it must not take, and answers unions of them. Writers reach a
 * slot through MadeSlot, which notes the value for later emptying; the slot then holds one run, or
 * Row turns it into the index of a bit row, which it stays until Reset. The readers here go
 * through OrSlotInto, which handles both forms. Reset starts a new set of values, while ClearRows
 * only empties what the made slots hold.
 */
#include "SCRegisterConflictTable.h"

#include "support/Arena.h"
#include "support/BitVector.h"

#include <algorithm>
#include <cstring>

namespace sc {

namespace {

// to |= from over the words both have, from's words answered by word(w);
// bits past to's width stay clear.
template <class Word> void OrInto(uint32_t* to, uint64_t toBits, Word word, uint64_t fromWords) {
    const uint64_t toWords = (toBits + 31) / 32;
    const uint64_t words = std::min(toWords, fromWords);
    for (uint64_t w = 0; w < words; ++w) to[w] |= word(w);
    const uint64_t tail = toBits % 32;
    // The mask is needed only when the last word was written: for 40 bits, tail is 8 and word 1
    // keeps its low 8 bits. A shorter source never reached that word.
    if (tail != 0 && words == toWords) to[words - 1] &= (1u << tail) - 1u;
}

// The same into a bit vector, from fromWords words that word(w) answers (a
// row's or another vector's).
template <class Word> void OrInto(BitVector& to, Word word, uint64_t fromWords) {
    for (uint64_t w = 0; w < std::min(to.WordCount(), fromWords); ++w) to.SetWord(w, to.Word(w) | word(w));
    const uint64_t tail = to.BitCount() % 32;
    if (tail != 0 && fromWords >= to.WordCount())
        to.SetWord(to.WordCount() - 1, to.Word(to.WordCount() - 1) & ((1u << tail) - 1u));
}

void SetBits(uint32_t* words, uint32_t first, uint32_t end) {
    for (uint32_t r = first; r < end; ++r) words[r / 32] |= 1u << (r % 32);
}

} // namespace

SCRegisterConflictTable::SCRegisterConflictTable(uint32_t valueCount, uint32_t registerCount, Arena* arena)
    : arena_(arena), registerCount_(registerCount), rowWords_(std::max(1u, (registerCount + 31) / 32)),
      runs_(registerCount <= kRunMask),
      chunks_(arena), madeValues_{ArenaVector<uint32_t>(arena), ArenaVector<uint32_t>(arena)} {
    Reset(valueCount);
}

void SCRegisterConflictTable::Reset(uint32_t valueCount) {
    if (valueCount > capacity_) {
        capacity_ = std::max(valueCount, 1u);
        slots_ = static_cast<uint32_t*>(arena_->AllocZeroed(2 * static_cast<size_t>(capacity_), sizeof(uint32_t)));
    } else {
        // Only slots noted in madeValues_ can be nonzero, so zeroing those empties the array. This
        // has to happen before the lists are cleared below.
        for (uint32_t a = 0; a < 2; ++a)
            for (uint32_t v : madeValues_[a]) Slot(a, v) = 0;
    }
    madeValues_[0].Clear();
    madeValues_[1].Clear();
    // The chunks stay allocated and their rows are handed out again from 0, still holding old
    // bits.
    rowCount_ = 0;
    valueCount_ = valueCount;
}

uint32_t& SCRegisterConflictTable::MadeSlot(uint32_t array, uint32_t value) {
    uint32_t& slot = Slot(array, value);
    if (slot == 0) {
        // An empty run is not 0, as kRunSlot is set in it. That tells a made slot from an
        // untouched one and keeps the value from being noted twice.
        slot = RunSlot(0, 0);
        madeValues_[array].PushBack(value);
    }
    return slot;
}

uint32_t* SCRegisterConflictTable::Row(uint32_t array, uint32_t value) {
    uint32_t& slot = MadeSlot(array, value);
    if (slot & kRowSlot) return RowWords(slot & ~kRowSlot);
    // A chunk holds 1024 rows, so row 1024 is the first to need chunk 1. After a Reset the chunk
    // usually exists already and nothing is allocated.
    if ((rowCount_ >> kChunkShift) == chunks_.Size())
        chunks_.PushBack(
            static_cast<uint32_t*>(arena_->Alloc((static_cast<size_t>(rowWords_) << kChunkShift) * sizeof(uint32_t))));
    const uint32_t row = rowCount_++;
    uint32_t* words = RowWords(row);
    std::memset(words, 0, rowWords_ * sizeof(uint32_t));
    // The run must be copied out before the slot is overwritten with the row index, which shares
    // its bits.
    SetBits(words, RunFirst(slot), RunFirst(slot) + RunCount(slot));
    slot = kRowSlot | row;
    return words;
}

void SCRegisterConflictTable::AddRange(uint32_t value, uint32_t first, uint32_t count, bool second) {
    if (value >= valueCount_) return;
    const uint32_t array = second ? 1 : 0;
    const uint32_t lo = std::min(first, registerCount_);
    // The sum is taken in 64 bits so that a large first plus count cannot wrap to a small end. A
    // range wholly past the register file becomes empty.
    const uint32_t hi = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{first} + count, registerCount_));
    uint32_t& slot = MadeSlot(array, value);
    if (runs_ && !(slot & kRowSlot)) {
        const uint32_t a = RunFirst(slot);
        const uint32_t b = a + RunCount(slot);
        if (hi <= lo) return;
        // Still one run: the slot keeps it.
        if (a == b || (lo <= b && a <= hi)) {
            // Touching counts as one run: 4..7 held (a = 4, b = 8) and 8..9 added (lo = 8, hi =
            // 10) gives first 4, count 6. Adding 10..11 instead would leave a gap and go to a row.
            const uint32_t from = a == b ? lo : std::min(a, lo);
            slot = RunSlot(from, (a == b ? hi : std::max(b, hi)) - from);
            return;
        }
    }
    SetBits(Row(array, value), lo, hi);
}

void SCRegisterConflictTable::AddSet(uint32_t value, const BitVector& set, bool second) {
    if (value >= valueCount_) return;
    uint32_t* row = Row(second ? 1 : 0, value);
    OrInto(
        row, registerCount_, [&set](uint64_t w) { return set.Word(w); }, set.WordCount());
}

void SCRegisterConflictTable::OrSlotInto(uint32_t slot, BitVector& v) const {
    if (slot & kRowSlot) {
        const uint32_t* row = RowWords(slot & ~kRowSlot);
        OrInto(
            v, [row](uint64_t w) { return row[w]; }, rowWords_);
        return;
    }
    const uint64_t end = std::min<uint64_t>(RunFirst(slot) + RunCount(slot), v.BitCount());
    for (uint64_t r = RunFirst(slot); r < end; ++r) v.Set(r);
}

const BitVector& SCRegisterConflictTable::UnionConflicts(uint32_t first, uint32_t count, const BitVector& base,
                                                         BitVector& scratch) const {
    // The copy is put off until a made slot turns up, so a value without conflicts costs no
    // copying and scratch keeps its old contents. Callers must use the returned reference, not
    // scratch.
    bool copied = false;
    for (uint32_t j = 0; j < count && first + j < valueCount_; ++j)
        for (uint32_t a = 0; a < 2; ++a) {
            const uint32_t slot = SlotOf(a, first + j);
            if (slot == 0) continue;
            if (!copied) {
                scratch.ClearAll();
                OrInto(
                    scratch, [&base](uint64_t w) { return base.Word(w); }, base.WordCount());
                copied = true;
            }
            OrSlotInto(slot, scratch);
        }
    return copied ? scratch : base;
}

void SCRegisterConflictTable::MergeRows(uint32_t i, uint32_t j) {
    if (i >= valueCount_ || j >= valueCount_ || i == j) return;
    if (SlotOf(0, i) == 0 && SlotOf(0, j) == 0) return;
    uint32_t& si = MadeSlot(0, i);
    uint32_t& sj = MadeSlot(0, j);
    if (!(si & kRowSlot) && !(sj & kRowSlot)) {
        // Two runs whose union is one run stay runs.
        const uint32_t a = RunFirst(si), b = a + RunCount(si);
        const uint32_t c = RunFirst(sj), d = c + RunCount(sj);
        // An empty run takes over the other side whole. Otherwise 4..7 and 8..11 give a = 4, b =
        // 8, c = 8, d = 12, which touch and become first 4, count 8.
        if (a == b || c == d || (a <= d && c <= b)) {
            const uint32_t merged = a == b   ? sj
                                    : c == d ? si
                                             : RunSlot(std::min(a, c), std::max(b, d) - std::min(a, c));
            si = merged;
            sj = merged;
            return;
        }
    }
    uint32_t* x = Row(0, i);
    // x stays valid even if this call adds a chunk: chunks_ may grow, but the chunks it points to
    // do not move.
    uint32_t* y = Row(0, j);
    OrInto(
        x, registerCount_, [y](uint64_t w) { return y[w]; }, rowWords_);
    // Each value keeps a row of its own, so a register added to one later does not appear in the
    // other.
    std::memcpy(y, x, rowWords_ * sizeof(uint32_t));
}

void SCRegisterConflictTable::OrRowsInto(uint32_t a, BitVector& v) const {
    if (a >= valueCount_) return;
    for (uint32_t array = 0; array < 2; ++array)
        if (const uint32_t slot = SlotOf(array, a)) OrSlotInto(slot, v);
}

void SCRegisterConflictTable::ClearRows(uint32_t array) {
    // The values stay in madeValues_ because their slots stay made. A row is zeroed in place and
    // remains the value's row, so refilling it takes no new one.
    for (uint32_t v : madeValues_[array]) {
        uint32_t& slot = Slot(array, v);
        if (slot & kRowSlot)
            std::memset(RowWords(slot & ~kRowSlot), 0, rowWords_ * sizeof(uint32_t));
        else
            slot = RunSlot(0, 0);
    }
}

void SCRegisterConflictTable::ClearAll() {
    ClearRows(0);
    ClearRows(1);
}

void SCRegisterConflictTable::ClearSecond() { ClearRows(1); }

} // namespace sc
