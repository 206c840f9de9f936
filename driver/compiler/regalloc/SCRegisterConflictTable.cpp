#include "SCRegisterConflictTable.h"

#include "support/Arena.h"
#include "support/BitVector.h"

#include <algorithm>
#include <cstring>

namespace sc {

SCRegisterConflictTable::SCRegisterConflictTable(uint32_t valueCount, uint32_t registerCount, Arena* arena)
    : arena_(arena), registerCount_(registerCount), rowWords_(std::max(1u, (registerCount + 31) / 32)),
      madeValues_{ArenaVector<uint32_t>(arena), ArenaVector<uint32_t>(arena)} {
    Reset(valueCount);
}

void SCRegisterConflictTable::Reset(uint32_t valueCount) {
    if (valueCount > capacity_) {
        capacity_ = std::max(valueCount, 1u);
        words_ = static_cast<uint32_t*>(arena_->AllocZeroed(static_cast<size_t>(capacity_) * 2 * rowWords_,
                                                            sizeof(uint32_t)));
        made_ = static_cast<uint8_t*>(arena_->AllocZeroed(capacity_, 1));
    } else {
        for (uint32_t a = 0; a < 2; ++a) {
            ClearRows(a);
            for (uint32_t v : madeValues_[a]) made_[v] = 0;
        }
    }
    madeValues_[0].Clear();
    madeValues_[1].Clear();
    valueCount_ = valueCount;
}

uint32_t* SCRegisterConflictTable::Row(uint32_t array, uint32_t value) {
    if (!(made_[value] & (1u << array))) {
        made_[value] |= static_cast<uint8_t>(1u << array);
        madeValues_[array].PushBack(value);
    }
    return RowWords(array, value);
}

void SCRegisterConflictTable::AddRange(uint32_t value, uint32_t first, uint32_t count, bool second) {
    if (value >= valueCount_) return;
    uint32_t* row = Row(second ? 1 : 0, value);
    for (uint32_t r = first; r < first + count && r < registerCount_; ++r) row[r / 32] |= 1u << (r % 32);
}

namespace {

// to |= from over the words both have; bits past to's width stay clear.
void OrInto(uint32_t* to, uint64_t toBits, const uint32_t* from, uint64_t fromWords) {
    const uint64_t toWords = (toBits + 31) / 32;
    const uint64_t words = std::min(toWords, fromWords);
    for (uint64_t w = 0; w < words; ++w) to[w] |= from[w];
    const uint64_t tail = toBits % 32;
    if (tail != 0 && words == toWords) to[words - 1] &= (1u << tail) - 1u;
}

// The same into a bit vector, from a row's words or another vector.
void OrInto(BitVector& to, const uint32_t* from, uint64_t fromWords) {
    for (uint64_t w = 0; w < std::min(to.WordCount(), fromWords); ++w) to.SetWord(w, to.Word(w) | from[w]);
    const uint64_t tail = to.BitCount() % 32;
    if (tail != 0 && fromWords >= to.WordCount())
        to.SetWord(to.WordCount() - 1, to.Word(to.WordCount() - 1) & ((1u << tail) - 1u));
}

void OrInto(BitVector& to, const BitVector& from) {
    for (uint64_t w = 0; w < std::min(to.WordCount(), from.WordCount()); ++w)
        to.SetWord(w, to.Word(w) | from.Word(w));
    const uint64_t tail = to.BitCount() % 32;
    if (tail != 0 && from.WordCount() >= to.WordCount())
        to.SetWord(to.WordCount() - 1, to.Word(to.WordCount() - 1) & ((1u << tail) - 1u));
}

} // namespace

void SCRegisterConflictTable::AddSet(uint32_t value, const BitVector& set, bool second) {
    if (value >= valueCount_) return;
    uint32_t* row = Row(second ? 1 : 0, value);
    for (uint64_t w = 0; w < std::min<uint64_t>(rowWords_, set.WordCount()); ++w) row[w] |= set.Word(w);
    const uint32_t tail = registerCount_ % 32;
    if (tail != 0 && set.WordCount() >= rowWords_) row[rowWords_ - 1] &= (1u << tail) - 1u;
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
                OrInto(scratch, base);
                copied = true;
            }
            OrInto(scratch, row, rowWords_);
        }
    return copied ? scratch : base;
}

void SCRegisterConflictTable::MergeRows(uint32_t i, uint32_t j) {
    if (i >= valueCount_ || j >= valueCount_ || i == j) return;
    if (ExistingRow(0, i) == nullptr && ExistingRow(0, j) == nullptr) return;
    uint32_t* a = Row(0, i);
    uint32_t* b = Row(0, j);
    OrInto(a, registerCount_, b, rowWords_);
    std::memcpy(b, a, rowWords_ * sizeof(uint32_t));
}

void SCRegisterConflictTable::OrRowsInto(uint32_t a, BitVector& v) const {
    if (a >= valueCount_) return;
    for (uint32_t array = 0; array < 2; ++array)
        if (const uint32_t* row = ExistingRow(array, a)) OrInto(v, row, rowWords_);
}

void SCRegisterConflictTable::ClearRows(uint32_t array) {
    for (uint32_t v : madeValues_[array]) std::memset(RowWords(array, v), 0, rowWords_ * sizeof(uint32_t));
}

void SCRegisterConflictTable::ClearAll() {
    ClearRows(0);
    ClearRows(1);
}

void SCRegisterConflictTable::ClearSecond() { ClearRows(1); }

} // namespace sc
