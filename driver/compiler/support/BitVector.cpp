/*
 * Implements a fixed-length bit set whose 32-bit words sit in the same arena allocation as the
 * object. CopyFrom and OrWithinLength cut the last word down to bitCount_ when the other vector is
 * longer, because IsEmpty and FindFirstSet read whole words and would report stray bits.
 */
#include "BitVector.h"

#include "Arena.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace sc {

BitVector* BitVector::Create(uint64_t bitCount, Arena* arena) {
    uint64_t wordCount = (bitCount + 31) / 32;
    // One word is reserved even for zero bits; 33 bits take two.
    size_t bytes = offsetof(BitVector, words_) + (wordCount ? wordCount : 1) * sizeof(uint32_t);
    auto* vector = new (arena->AllocObject(bytes)) BitVector();
    vector->wordCount_ = wordCount;
    vector->bitCount_ = bitCount;
    // ClearAll sizes its write from wordCount_, so the counts must be set first.
    vector->ClearAll();
    return vector;
}

void BitVector::ClearAll() { std::memset(words_, 0, wordCount_ * sizeof(uint32_t)); }

// Start 30 and count 5 give lowMask 0xC0000000 for word 0 and highMask 0x7 for word 1; words in
// between are filled whole. The range must lie within the vector.
void BitVector::SetRange(uint64_t start, uint64_t count) {
    if (count == 0) return;
    uint64_t last = start + count - 1;
    uint64_t firstWord = start / 32, lastWord = last / 32;
    uint32_t lowMask = ~0u << (start % 32);
    uint32_t highMask = ~0u >> (31 - last % 32);
    if (firstWord == lastWord) {
        words_[firstWord] |= lowMask & highMask;
        return;
    }
    words_[firstWord] |= lowMask;
    for (uint64_t w = firstWord + 1; w < lastWord; ++w) words_[w] = ~0u;
    words_[lastWord] |= highMask;
}

BitVector* BitVector::SetRun(uint64_t start, uint64_t count) {
    if (count > 1)
        SetRange(start, count);
    else
        Set(start);
    return this;
}

bool BitVector::IsEmpty() const {
    for (uint64_t i = 0; i < wordCount_; ++i)
        if (words_[i] != 0) return false;
    return true;
}

// Runs over the other vector's words, so this one must have at least as many.
void BitVector::OrWith(const BitVector& other) {
    uint64_t i = 0;
    for (; i + 8 <= other.wordCount_; i += 8) {
        for (int k = 0; k < 8; ++k) words_[i + k] |= other.words_[i + k];
    }
    for (; i < other.wordCount_; ++i) words_[i] |= other.words_[i];
}

// Runs over its own words, so the other vector must have at least as many. With 40 bits here and
// 64 there, word 1 is masked with 0xFF.
void BitVector::OrWithinLength(const BitVector& other) {
    for (uint64_t i = 0; i < wordCount_; ++i) words_[i] |= other.words_[i];
    if (bitCount_ < other.bitCount_ && bitCount_ % 32 != 0) words_[wordCount_ - 1] &= (1u << (bitCount_ % 32)) - 1;
}

void BitVector::CopyFrom(const BitVector& src) {
    uint64_t n = wordCount_ < src.wordCount_ ? wordCount_ : src.wordCount_;
    std::memcpy(words_, src.words_, n * sizeof(uint32_t));
    if (bitCount_ < src.bitCount_ && bitCount_ % 32 != 0 && n > 0) words_[n - 1] &= (1u << (bitCount_ % 32)) - 1;
    // A shorter source leaves the remaining words zero, not as they were.
    for (uint64_t i = n; i < wordCount_; ++i) words_[i] = 0;
}

BitVector::Run BitVector::FindClearRun(uint64_t start, uint64_t length, uint64_t align) const {
    if (align == 0) align = 1;
    auto roundUp = [align](uint64_t value) { return (value + align - 1) / align * align; };
    start = roundUp(start);
    while (start + length <= bitCount_) {
        // A full word has no room for a start, so the search jumps to the first aligned position
        // from the next word on: out of word 0 with align 3, to bit 33.
        if (words_[start / 32] == 0xFFFFFFFFu) {
            start = roundUp((start / 32 + 1) * 32);
            continue;
        }
        uint64_t bit = start;
        while (bit < start + length && !Test(bit)) ++bit;
        if (bit == start + length) return Run{true, start};
        start += align;
    }
    return Run{false, 0};
}

void BitVector::OrShiftedWithOnes(const BitVector& src, uint32_t shift) {
    uint64_t n = wordCount_;
    if (bitCount_ == 0) return;
    // Unused high bits of the last word. For 32 bits and more this equals
    // (32 x words) mod bits; below 32 bits that formula would not count the
    // unused bits, so the count itself is used.
    uint64_t tail = 32 * n - bitCount_;
    uint64_t w = shift / 32;
    uint32_t s = shift % 32;
    // Sets the unused high bits of a last word to one: a tail of 24 ORs in 0xFFFFFF00.
    auto hi = [tail](uint32_t x) { return tail ? x | ~(0xFFFFFFFFu >> tail) : x; };
    uint64_t i = 0;
    while (w + i + 2 < n) {
        uint32_t value = src.words_[w + i] >> s;
        // Shifting a 32-bit value by 32 is undefined, hence the test for whole-word shifts.
        if (s) value |= src.words_[w + i + 1] << (32 - s);
        words_[i] |= value;
        ++i;
    }
    if (w + i < n) {
        uint32_t lo;
        uint32_t high;
        if (w + i + 1 < n) {
            lo = src.words_[w + i];
            high = hi(src.words_[w + i + 1]);
        } else {
            lo = hi(src.words_[w + i]);
            high = 0x0FFFFFFFu;
        }
        uint32_t value = lo >> s;
        if (s) value |= high << (32 - s);
        words_[i] |= value;
        ++i;
    }
    for (; i < n; ++i) words_[i] = 0xFFFFFFFFu;
    if (tail) words_[n - 1] &= 0xFFFFFFFFu >> tail;
}

// __builtin_ctz is undefined for 0, so empty words are skipped first; word 1 holding 8 answers 35,
// and no set bit at all answers -1.
int32_t BitVector::FindFirstSet() const {
    for (uint64_t i = 0; i < wordCount_; ++i) {
        if (words_[i]) return static_cast<int32_t>(i * 32 + static_cast<uint64_t>(__builtin_ctz(words_[i])));
    }
    return -1;
}

} // namespace sc
