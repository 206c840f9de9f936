#pragma once
// Which of some objects a pass holds a record of, asked before it reads the
// object itself: one bit a hashed address, kBitsPerEntry bits a record, so
// the filter stays in the near caches while the objects it is asked about
// lie anywhere. An address it was given always answers "maybe"; another
// one "no", but for the few that share a bit with a given one, which then
// cost only the read of the object the filter spared the others.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sc {

class PointerFilter {
public:
    static constexpr uint32_t kBitsPerEntry = 32;

    explicit PointerFilter(uint32_t expected = 0) { Reset(expected); }

    // Empty, with bits for `expected` addresses.
    void Reset(uint32_t expected) {
        uint32_t shift = 6;
        while ((uint64_t{1} << shift) < uint64_t{expected} * kBitsPerEntry) ++shift;
        shift_ = shift;
        words_.assign(size_t{1} << (shift - 6), 0);
        held_ = 0;
    }

    void Add(const void* p) {
        const uint64_t h = Hash(p);
        words_[h >> 6] |= uint64_t{1} << (h & 63);
        ++held_;
    }

    // Holding more than its bits were sized for: more of the others answer
    // "maybe" from here on, until the owner resets it larger and adds again
    // what it holds.
    bool Full() const { return uint64_t{held_} * kBitsPerEntry > words_.size() * 64; }
    uint32_t Held() const { return held_; }

    bool MayHold(const void* p) const {
        const uint64_t h = Hash(p);
        return ((words_[h >> 6] >> (h & 63)) & 1) != 0;
    }

private:
    // The top bits of a multiplicative hash: arena addresses differ mostly
    // in their middle bits, which the product spreads into them.
    uint64_t Hash(const void* p) const {
        return (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)) * 0x9E3779B97F4A7C15ull) >> (64 - shift_);
    }

    std::vector<uint64_t> words_;
    uint32_t shift_ = 6;
    uint32_t held_ = 0;
};

} // namespace sc
