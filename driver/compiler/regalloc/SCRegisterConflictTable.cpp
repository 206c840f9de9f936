#include "SCRegisterConflictTable.h"

#include "support/Arena.h"
#include "support/BitVector.h"

#include <algorithm>
#include <cstring>

namespace sc {

SCRegisterConflictTable::SCRegisterConflictTable(uint32_t valueCount, uint32_t registerCount, Arena* arena)
    : arena_(arena), registerCount_(registerCount), rowWords_(std::max(1u, (registerCount + 31) / 32)),
      chunks_(arena), madeValues_{ArenaVector<uint32_t>(arena), ArenaVector<uint32_t>(arena)} {
    Reset(valueCount);
}

void SCRegisterConflictTable::Reset(uint32_t valueCount) {
    if (valueCount > capacity_) {
        capacity_ = std::max(valueCount, 1u);
        rowOf_ = static_cast<uint32_t*>(arena_->AllocZeroed(2 * static_cast<size_t>(capacity_), sizeof(uint32_t)));
    } else {
        for (uint32_t a = 0; a < 2; ++a)
            for (uint32_t v : madeValues_[a]) rowOf_[2 * static_cast<size_t>(v) + a] = 0;
    }
    madeValues_[0].Clear();
    madeValues_[1].Clear();
    rowCount_ = 0;
    valueCount_ = valueCount;
}

uint32_t* SCRegisterConflictTable::Row(uint32_t array, uint32_t value) {
    uint32_t& row = rowOf_[2 * static_cast<size_t>(value) + array];
    if (row == 0) {
        if ((rowCount_ >> kChunkShift) == chunks_.Size())
            chunks_.PushBack(static_cast<uint32_t*>(
                arena_->Alloc((static_cast<size_t>(rowWords_) << kChunkShift) * sizeof(uint32_t))));
        row = ++rowCount_;
        std::memset(RowWords(row - 1), 0, rowWords_ * sizeof(uint32_t));
        madeValues_[array].PushBack(value);
    }
    return RowWords(row - 1);
}

void SCRegisterConflictTable::AddRange(uint32_t value, uint32_t first, uint32_t count, bool second) {
    if (value >= valueCount_) return;
    uint32_t* row = Row(second ? 1 : 0, value);
    for (uint32_t r = first; r < first + count && r < registerCount_; ++r) row[r / 32] |= 1u << (r % 32);
}

namespace {

// to |= from over the words both have, from's words answered by word(w);
// bits past to's width stay clear.
template <class Word> void OrInto(uint32_t* to, uint64_t toBits, Word word, uint64_t fromWords) {
    const uint64_t toWords = (toBits + 31) / 32;
    const uint64_t words = std::min(toWords, fromWords);
    for (uint64_t w = 0; w < words; ++w) to[w] |= word(w);
    const uint64_t tail = toBits % 32;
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

} // namespace

void SCRegisterConflictTable::AddSet(uint32_t value, const BitVector& set, bool second) {
    if (value >= valueCount_) return;
    uint32_t* row = Row(second ? 1 : 0, value);
    OrInto(
        row, registerCount_, [&set](uint64_t w) { return set.Word(w); }, set.WordCount());
}

const BitVector& SCRegisterConflictTable::UnionConflicts(uint32_t first, uint32_t count, const BitVector& base,
                                                         BitVector& scratch) const {
    bool copied = false;
    for (uint32_t j = 0; j < count && first + j < valueCount_; ++j)
        for (uint32_t a = 0; a < 2; ++a) {
            const uint32_t* row = ExistingRow(a, first + j);
            if (row == nullptr) continue;
            if (!copied) {
                scratch.ClearAll();
                OrInto(
                    scratch, [&base](uint64_t w) { return base.Word(w); }, base.WordCount());
                copied = true;
            }
            OrInto(
                scratch, [row](uint64_t w) { return row[w]; }, rowWords_);
        }
    return copied ? scratch : base;
}

void SCRegisterConflictTable::MergeRows(uint32_t i, uint32_t j) {
    if (i >= valueCount_ || j >= valueCount_ || i == j) return;
    if (ExistingRow(0, i) == nullptr && ExistingRow(0, j) == nullptr) return;
    uint32_t* a = Row(0, i);
    uint32_t* b = Row(0, j);
    OrInto(
        a, registerCount_, [b](uint64_t w) { return b[w]; }, rowWords_);
    std::memcpy(b, a, rowWords_ * sizeof(uint32_t));
}

void SCRegisterConflictTable::OrRowsInto(uint32_t a, BitVector& v) const {
    if (a >= valueCount_) return;
    for (uint32_t array = 0; array < 2; ++array)
        if (const uint32_t* row = ExistingRow(array, a))
            OrInto(
                v, [row](uint64_t w) { return row[w]; }, rowWords_);
}

void SCRegisterConflictTable::ClearRows(uint32_t array) {
    for (uint32_t v : madeValues_[array])
        std::memset(RowWords(rowOf_[2 * static_cast<size_t>(v) + array] - 1), 0, rowWords_ * sizeof(uint32_t));
}

void SCRegisterConflictTable::ClearAll() {
    ClearRows(0);
    ClearRows(1);
}

void SCRegisterConflictTable::ClearSecond() { ClearRows(1); }

} // namespace sc
