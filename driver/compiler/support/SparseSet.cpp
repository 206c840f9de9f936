#include "SparseSet.h"

#include "Arena.h"
#include "BitVector.h"

namespace sc {

void SparseSet::Init(uint64_t universe, Arena* arena) {
    count_ = 0;
    universe_ = universe;
    if (universe < kBitVectorUniverse) {
        dense_ = static_cast<uint32_t*>(arena->Alloc(universe * sizeof(uint32_t)));
        // A stale index is harmless (the dense array does not point back),
        // but a cleared one keeps memory checkers from flagging every lookup.
        index_ = static_cast<uint32_t*>(arena->AllocZeroed(universe, sizeof(uint32_t)));
        bits_ = nullptr;
    } else {
        dense_ = nullptr;
        index_ = nullptr;
        bits_ = BitVector::Create(universe, arena);
    }
}

void SparseSet::Insert(uint32_t value) {
    if (value >= universe_ || Contains(value)) return;
    if (bits_) {
        bits_->Set(value);
    } else {
        dense_[count_] = value;
        index_[value] = count_;
    }
    ++count_;
}

bool SparseSet::Contains(uint32_t value) const {
    if (value >= universe_) return false;
    if (bits_) return bits_->Test(value) != 0;
    // A stale index is recognised by the dense array not pointing back.
    uint32_t at = index_[value];
    return at < count_ && dense_[at] == value;
}

void SparseSet::Clear() {
    if (bits_) bits_->ClearAll();
    count_ = 0;
}

} // namespace sc
