/*
 * Keeps address bits as ordered lists of coordinate bits and works on them in both directions:
 * coordinates to address by XOR, and address back to coordinates by elimination. The merge and
 * fill methods all insert through AddTerm, whose sorted, duplicate-free lists let equality compare
 * position by position. bits_ says how many lists count: evaluation, solving and comparison stop
 * there, while Shift moves lists across the whole array and then adjusts it.
 */
#include "BitEquation.h"

#include <algorithm>

namespace SurfaceAddr {
inline namespace Lib {
namespace {

// Whether an existing term sits before a new one in a list: within one
// channel by index, sample terms first and block terms last, the rest by
// index and then channel letter.
bool Precedes(BitTerm existing, BitTerm added) {
    if (existing.channel == added.channel) {
        return existing.index < added.index;
    }
    if (existing.channel == 's' || added.channel == 'm') {
        return true;
    }
    if (added.channel == 's' || existing.channel == 'm') {
        return false;
    }
    // y2 goes before x3 on the index, and x2 before y2 on the letter.
    return existing.index < added.index || (existing.index == added.index && existing.channel < added.channel);
}

uint32_t Bit(const BitCoords& c, BitTerm t) {
    uint32_t value = 0;
    switch (t.channel) {
    case 'x': value = c.x; break;
    case 'y': value = c.y; break;
    case 'z': value = c.z; break;
    case 's': value = c.sample; break;
    case 'm': value = c.block; break;
    default: return 0;
    }
    // Shifting a 32-bit value by 32 or more is undefined, so such an index reads as 0.
    return t.index < 32 ? (value >> t.index) & 1u : 0;
}

uint32_t* Field(BitCoords* c, char channel) {
    switch (channel) {
    case 'x': return &c->x;
    case 'y': return &c->y;
    case 'z': return &c->z;
    case 's': return &c->sample;
    default: return &c->block;
    }
}

} // namespace

bool TermList::Has(BitTerm term) const { return std::find(terms, terms + count, term) != terms + count; }

bool TermList::Remove(BitTerm term) {
    BitTerm* end = terms + count;
    BitTerm* at = std::find(terms, end, term);
    if (at == end) {
        return false;
    }
    std::copy(at + 1, end, at);
    --count;
    terms[count] = BitTerm{};
    return true;
}

bool TermList::operator==(const TermList& other) const {
    return count == other.count && std::equal(terms, terms + count, other.terms);
}

BitEquation::BitEquation() = default;

uint64_t BitEquation::Evaluate(const BitCoords& c) const {
    uint64_t value = 0;
    for (uint32_t bit = 0; bit < bits_; ++bit) {
        uint32_t v = 0;
        for (uint32_t t = 0; t < lists_[bit].count; ++t) {
            v ^= Bit(c, lists_[bit].terms[t]);
        }
        // Widened before the shift, since bit can reach 63; an empty list leaves its bit 0.
        value |= uint64_t{v} << bit;
    }
    return value;
}

// Single-term bits are read off directly; a list with several terms is then used as soon as only
// one of them is still open. With bit 0 = x0 and bit 1 = x0 ^ y0, address 3 gives x0 = 1 and then
// y0 = 1 ^ 1 = 0. Coordinate bits that no list settles stay 0.
void BitEquation::Solve(uint64_t address, uint32_t divisor, BitCoords* out) const {
    *out = {};
    BitCoords known{};
    // An index of 32 or more counts as known with value 0. assign ignores it, so treating it as
    // open would keep the loop below running forever.
    auto isKnown = [&known](BitTerm t) { return t.index >= 32 || ((*Field(&known, t.channel) >> t.index) & 1u) != 0; };
    auto assign = [&](BitTerm t, uint32_t v) {
        if (t.index < 32) {
            *Field(out, t.channel) |= v << t.index;
            *Field(&known, t.channel) |= 1u << t.index;
        }
    };
    bool several = false;
    for (uint32_t bit = 0; bit < bits_; ++bit) {
        if (lists_[bit].count == 1) {
            assign(lists_[bit].terms[0], (address >> bit) & 1u);
        } else if (lists_[bit].count > 1) {
            several = true;
        }
    }
    // Must follow the single-term pass, which supplies out->block. Marking every z bit known lets
    // the loop cancel z terms out of mixed lists.
    if (several && divisor != 0) {
        out->z = out->block / divisor;
        known.z = ~0u;
    }
    // Each pass that changes something marks at least one more coordinate bit known, so the loop
    // ends.
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t bit = 0; bit < bits_; ++bit) {
            const TermList& list = lists_[bit];
            uint32_t v = (address >> bit) & 1u;
            int unknown = -1;
            uint32_t unknownCount = 0;
            for (uint32_t t = 0; t < list.count; ++t) {
                if (isKnown(list.terms[t])) {
                    v ^= Bit(*out, list.terms[t]);
                } else {
                    unknown = static_cast<int>(t);
                    ++unknownCount;
                }
            }
            if (unknownCount == 1) {
                assign(list.terms[unknown], v);
                changed = true;
            }
        }
    }
}

bool BitEquation::AddTerm(uint32_t bit, BitTerm term) {
    TermList& list = At(bit);
    if (list.Has(term)) {
        return true;
    }
    if (list.count == MaxTerms) {
        return false;
    }
    // Adding x2 to the list x1, y3 stops at y3 and gives x1, x2, y3.
    uint32_t at = 0;
    while (at < list.count && Precedes(list.terms[at], term)) {
        ++at;
    }
    std::copy_backward(list.terms + at, list.terms + list.count, list.terms + list.count + 1);
    list.terms[at] = term;
    ++list.count;
    bits_ = std::max(bits_, std::min(bit + 1, MaxBits));
    return true;
}

void BitEquation::MergeTerms(uint32_t bit, const TermList& terms) {
    for (uint32_t t = 0; t < terms.count; ++t) {
        AddTerm(bit, terms.terms[t]);
    }
}

void BitEquation::Reverse() { std::reverse(lists_, lists_ + bits_); }

void BitEquation::Shift(int32_t n, uint32_t start) {
    if (start >= MaxBits || n == 0) {
        return;
    }
    const TermList empty{};
    if (n > 0) {
        // Runs downward so that each source list is read before it is overwritten. Shift(2, 4)
        // moves list 4 to 6 and leaves 4 and 5 empty.
        for (int32_t bit = MaxBits - 1; bit >= static_cast<int32_t>(start); --bit) {
            const int32_t from = bit - n;
            lists_[bit] = from >= static_cast<int32_t>(start) ? lists_[from] : empty;
        }
        bits_ = std::min<uint32_t>(bits_ > start ? bits_ + n : bits_, MaxBits);
    } else {
        const uint32_t by = static_cast<uint32_t>(-n);
        const uint32_t to = start >= by ? start - by : 0;
        // Runs upward for the same reason. Shift(-1, 5) on 8 bits copies list 5 onto 4, so the old
        // list 4 is lost and 7 bits remain.
        for (uint32_t bit = to; bit < MaxBits; ++bit) {
            const uint32_t from = bit + (start - to);
            lists_[bit] = from < MaxBits ? lists_[from] : empty;
        }
        bits_ = bits_ > start ? bits_ - (start - to) : std::min(bits_, to);
    }
}

void BitEquation::EraseBit(uint32_t bit) {
    if (bit < bits_) {
        Shift(-1, bit + 1);
    }
}

void BitEquation::FillAlternating(char first, char second, uint32_t from, uint32_t to, uint32_t* firstIndex,
                                  uint32_t* secondIndex) {
    // Starting at bit 8 with counters 4 and 3, x and y fill bits 8 to 11 as x4, y3, x5, y4 and
    // leave the counters at 6 and 5.
    for (uint32_t bit = from, i = 0; bit < to && bit < MaxBits; ++bit, ++i) {
        if (i % 2 == 0) {
            AddTerm(bit, {first, static_cast<uint8_t>((*firstIndex)++)});
        } else {
            AddTerm(bit, {second, static_cast<uint8_t>((*secondIndex)++)});
        }
    }
}

void BitEquation::FillCycle3(char first, char second, char third, uint32_t from, uint32_t to, uint32_t* indices) {
    const char channels[3] = {first, second, third};
    for (uint32_t bit = from, i = 0; bit < to && bit < MaxBits; ++bit, ++i) {
        // Each counter belongs to the channel at the same position, and every call restarts the
        // cycle at the first channel.
        AddTerm(bit, {channels[i % 3], static_cast<uint8_t>(indices[i % 3]++)});
    }
}

bool BitEquation::operator==(const BitEquation& other) const {
    return bits_ == other.bits_ && std::equal(lists_, lists_ + bits_, other.lists_);
}

} // namespace Lib
} // namespace SurfaceAddr
