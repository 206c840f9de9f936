#pragma once
// A bit equation of a metadata surface: each address bit is the XOR of a
// short list of coordinate bits ("x", "y", "z", "s" for the sample and "m"
// for the metadata block index).
#include <cstdint>

namespace SurfaceAddr {
inline namespace Lib {

struct BitTerm {
    char channel = 'x';
    uint8_t index = 0;
    bool operator==(const BitTerm& other) const { return channel == other.channel && index == other.index; }
};

struct TermList {
    uint32_t count = 0;
    BitTerm terms[8] = {};
    bool Has(BitTerm term) const;
    bool Remove(BitTerm term);
    bool operator==(const TermList& other) const;
};

struct BitCoords {
    uint32_t x, y, z, sample, block;
};

class BitEquation {
public:
    static constexpr uint32_t MaxBits = 64;
    static constexpr uint32_t MaxTerms = 8;

    BitEquation();
    virtual ~BitEquation() = default;
    BitEquation(const BitEquation&) = default;
    BitEquation& operator=(const BitEquation&) = default;

    virtual uint64_t Evaluate(const BitCoords& c) const;
    // Recovers the coordinate bits the address determines; a divisor other
    // than 0 splits the block index into slice and block within the slice.
    virtual void Solve(uint64_t address, uint32_t divisor, BitCoords* out) const;
    virtual const TermList& TermsOf(uint32_t bit) const { return lists_[bit < MaxBits ? bit : 0]; }

    uint32_t BitCount() const { return bits_; }
    void SetBitCount(uint32_t bits) { bits_ = bits < MaxBits ? bits : MaxBits; }
    TermList& At(uint32_t bit) { return lists_[bit < MaxBits ? bit : 0]; }
    // Adds a term in the list's order; false when the list is full. A term
    // already present is left alone.
    bool AddTerm(uint32_t bit, BitTerm term);
    void MergeTerms(uint32_t bit, const TermList& terms);
    void Reverse();
    // Moves the bits from start on by n places (down when n is negative);
    // bits moved in are empty and bits moved past the end are lost.
    void Shift(int32_t n, uint32_t start = 0);
    void EraseBit(uint32_t bit);
    // Alternates two channels over bits from..to-1, each taking its next
    // index from its own counter.
    void FillAlternating(char first, char second, uint32_t from, uint32_t to, uint32_t* firstIndex,
                         uint32_t* secondIndex);
    void FillCycle3(char first, char second, char third, uint32_t from, uint32_t to, uint32_t* indices);
    bool operator==(const BitEquation& other) const;

private:
    uint32_t bits_ = 0;
    TermList lists_[MaxBits];
};

} // namespace Lib
} // namespace SurfaceAddr
