/*
 * Builds the pieces of value numbering: it puts operands into a repeatable order, then hashes and
 * compares keys so that equal computations can meet in a table. Operand order has to be settled
 * first, because hashing and comparison both read the ordered entries byte by byte. Constants use
 * a separate, smaller key and draw their numbers from a counter that runs downwards.
 */
#include "SCValueKey.h"

#include "support/HashBytesLookup3.h"

#include <cstring>

namespace sc {

namespace {

// Rows are the probe's mode and columns the element's. The table is not symmetric: [1][5] is 1 but
// [5][1] is 0, so swapping the arguments can change the answer.
constexpr uint8_t kFloatModeCompat[10][10] = {
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 1, 1, 0, 1, 0}, {0, 0, 1, 0, 0, 1, 1, 0, 0, 1},
    {0, 0, 0, 1, 0, 1, 0, 1, 1, 0}, {0, 0, 0, 0, 1, 1, 0, 1, 0, 1}, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 1, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 1, 0, 1, 0, 0}, {0, 0, 0, 0, 0, 1, 0, 0, 1, 0},
    {0, 0, 0, 0, 0, 1, 0, 0, 0, 1},
};

constexpr uint32_t kConstantKeyBytes = 16;

} // namespace

bool FloatModesCompatible(int probe, int element) {
    // A mode outside the table is one no instruction carries: it meets nothing.
    if (probe < 0 || probe > 9 || element < 0 || element > 9) return false;
    return kFloatModeCompat[probe][element] != 0;
}

// Returns either entries itself or room, which must hold count entries; entries is never modified.
// Whole operands move, though only their value numbers are compared.
SC_ValueKeyOperand* OrderKeyEntries(SC_ValueKeyOperand* room, SC_ValueKeyOperand* entries, uint32_t count,
                                    bool commutative01, bool commutativeAll) {
    if (count > 3 || count < 2) return entries;
    if (commutative01 && entries[0].valueNumber > entries[1].valueNumber) {
        SC_ValueKeyOperand* ordered = room;
        ordered[0] = entries[1];
        ordered[1] = entries[0];
        if (count == 3) ordered[2] = entries[2];
        return ordered;
    }
    // Full sorting applies to three operands only; a pair is swapped solely under commutative01.
    if (commutative01 || !commutativeAll || count != 3) return entries;
    if (entries[0].valueNumber < entries[1].valueNumber && entries[1].valueNumber < entries[2].valueNumber)
        return entries;
    SC_ValueKeyOperand* ordered = room;
    std::memcpy(ordered, entries, sizeof(SC_ValueKeyOperand) * count);
    // Value numbers 7, 3, 5 become 3, 7, 5 in the first pass and 3, 5, 7 in the second.
    for (uint32_t i = 0; i < count; ++i)
        for (uint32_t j = i + 1; j < count; ++j)
            if (ordered[j].valueNumber < ordered[i].valueNumber) {
                SC_ValueKeyOperand t = ordered[i];
                ordered[i] = ordered[j];
                ordered[j] = t;
            }
    return ordered;
}

// Value keys are hashed for every destination of every round, so a word at
// a time: a multiply and a shift mix each of the header's, the entries' and
// the property's 32-bit words, and a final avalanche spreads them over the table's bits.
uint32_t ValueKeyHash(const SC_ValueKey& key) {
    static_assert(sizeof(SC_ValueKeyHeader) % 4 == 0 && sizeof(SC_ValueKeyOperand) % 4 == 0, "hashed by words");
    uint32_t h = 0x9747B28Cu;
    const auto mix = [&h](const void* bytes, size_t size) {
        const auto* p = static_cast<const unsigned char*>(bytes);
        for (size_t i = 0; i < size; i += 4) {
            uint32_t w;
            std::memcpy(&w, p + i, 4);
            h = (h ^ w) * 0x9E3779B1u;
            h ^= h >> 15;
        }
    };
    mix(&key.header, sizeof(key.header));
    // aliasFlag and count are not mixed in themselves; keys differing only there collide and
    // ValueKeyCompare separates them.
    if (key.count != 0) mix(key.ordered, sizeof(SC_ValueKeyOperand) * key.count);
    if (key.property != nullptr) {
        const uint32_t p = key.property->Hash();
        mix(&p, sizeof(p));
    }
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    return h;
}

// Tests equality only: -1 means different, not smaller.
int ValueKeyCompare(const SC_ValueKey& a, const SC_ValueKey& b) {
    if (a.aliasFlag != b.aliasFlag || a.count != b.count) return -1;
    if (std::memcmp(&a.header, &b.header, sizeof(a.header)) != 0) return -1;
    // With no operands, a key outside these two opcodes matches nothing, not even itself.
    if (a.count == 0 && a.header.opcode != 304 && a.header.opcode != 325) return -1;
    if (a.count != 0 && std::memcmp(a.ordered, b.ordered, sizeof(SC_ValueKeyOperand) * a.count) != 0) return -1;
    if (a.property == nullptr && b.property == nullptr) return 0;
    if (a.property == nullptr || b.property == nullptr) return -1;
    return a.property->Differs(*b.property) == 0 ? 0 : -1;
}

uint32_t ConstantKeyHash(const SC_ConstantKey& key) { return HashBytesLookup3(&key, kConstantKeyBytes, 0); }

int ConstantKeyCompare(const SC_ConstantKey& a, const SC_ConstantKey& b) {
    return std::memcmp(&a, &b, kConstantKeyBytes) == 0 ? 0 : -1;
}

bool SCConstantNumbers::Number(SC_ConstantKey& key) {
    auto it = table_.find(key);
    if (it != table_.end()) {
        key.valueNumber = it->second;
        return true;
    }
    // Decrementing first leaves the counter at the last number issued: from -5, a new constant
    // gets -6.
    key.valueNumber = --nextConstant_;
    table_.emplace(key, key.valueNumber);
    return false;
}

} // namespace sc
