#pragma once

#include <cstdint>

namespace sc {

class Arena;
class BitVector;

// Set of small integers over a universe fixed at creation: constant-time
// insert, test and clear through a dense and an index array, or a bit
// vector for large universes.
class SparseSet {
public:
    static constexpr uint64_t kBitVectorUniverse = 0x80000;

    void Init(uint64_t universe, Arena* arena);
    void Insert(uint32_t value);
    bool Contains(uint32_t value) const;
    void Clear();
    uint32_t Count() const { return count_; }
    bool UsesBitVector() const { return bits_ != nullptr; }

private:
    uint32_t* dense_ = nullptr;
    uint32_t* index_ = nullptr;
    uint32_t count_ = 0;
    BitVector* bits_ = nullptr;
    uint64_t universe_ = 0;
};

} // namespace sc
