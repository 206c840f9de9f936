#pragma once

#include <cstdint>

namespace sc {

class Arena;

// Fixed-size bit set carved from an arena. Bits at or above the bit count
// in the last word are always clear.
class BitVector {
public:
    struct Run {
        bool found;
        uint64_t position;
    };

    static BitVector* Create(uint64_t bitCount, Arena* arena);

    void ClearAll();
    void Set(uint64_t bit) { words_[bit / 32] |= 1u << (bit % 32); }
    void Clear(uint64_t bit) { words_[bit / 32] &= ~(1u << (bit % 32)); }
    uint32_t Test(uint64_t bit) const { return (words_[bit / 32] >> (bit % 32)) & 1u; }
    // Sets bits start .. start + count - 1.
    void SetRange(uint64_t start, uint64_t count);
    // A run of 0 or 1 bits still marks the bit at start: callers pass the
    // register count of a record whose single registers carry count 0.
    BitVector* SetRun(uint64_t start, uint64_t count);
    bool IsEmpty() const;
    void OrWith(const BitVector& other);
    // This |= other over this vector's words; other has at least as many.
    // A longer other's bits beyond this vector's bit count stay out.
    void OrWithinLength(const BitVector& other);
    void CopyFrom(const BitVector& src);
    // Index of the lowest set bit, -1 when none.
    int32_t FindFirstSet() const;
    Run FindClearRun(uint64_t start, uint64_t length, uint64_t align) const;
    // This |= (src >> shift), with the bits shifted in from beyond the end of
    // src set: the register allocator's test of which starting registers
    // leave a run of free registers.
    void OrShiftedWithOnes(const BitVector& src, uint32_t shift);

    uint64_t WordCount() const { return wordCount_; }
    uint64_t BitCount() const { return bitCount_; }
    uint32_t Word(uint64_t index) const { return words_[index]; }
    void SetWord(uint64_t index, uint32_t value) { words_[index] = value; }
    // The words themselves, for loops over whole sets that a call per word
    // would slow.
    const uint32_t* Words() const { return words_; }
    uint32_t* Words() { return words_; }

private:
    BitVector() = default;

    uint64_t wordCount_ = 0;
    uint64_t bitCount_ = 0;
    uint32_t words_[1];
};

} // namespace sc
