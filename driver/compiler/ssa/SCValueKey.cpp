#include "SCValueKey.h"

#include "support/Arena.h"
#include "support/HashBytesLookup3.h"

#include <cstring>

namespace sc {

namespace {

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

SC_ValueKeyOperand* OrderKeyEntries(Arena* arena, SC_ValueKeyOperand* entries, uint32_t count, bool commutative01,
                                    bool commutativeAll) {
    if (count > 3 || count < 2) return entries;
    if (commutative01 && entries[0].valueNumber > entries[1].valueNumber) {
        auto* ordered = static_cast<SC_ValueKeyOperand*>(arena->Alloc(sizeof(SC_ValueKeyOperand) * count));
        ordered[0] = entries[1];
        ordered[1] = entries[0];
        if (count == 3) ordered[2] = entries[2];
        return ordered;
    }
    if (commutative01 || !commutativeAll || count != 3) return entries;
    if (entries[0].valueNumber < entries[1].valueNumber && entries[1].valueNumber < entries[2].valueNumber)
        return entries;
    auto* ordered = static_cast<SC_ValueKeyOperand*>(arena->Alloc(sizeof(SC_ValueKeyOperand) * count));
    std::memcpy(ordered, entries, sizeof(SC_ValueKeyOperand) * count);
    for (uint32_t i = 0; i < count; ++i)
        for (uint32_t j = i + 1; j < count; ++j)
            if (ordered[j].valueNumber < ordered[i].valueNumber) {
                SC_ValueKeyOperand t = ordered[i];
                ordered[i] = ordered[j];
                ordered[j] = t;
            }
    return ordered;
}

uint32_t ValueKeyHash(const SC_ValueKey& key) {
    uint32_t h = HashBytesLookup3(&key.header, sizeof(key.header), 0);
    if (key.count == 0) return h;
    return HashBytesLookup3(key.ordered, static_cast<uint32_t>(sizeof(SC_ValueKeyOperand) * key.count), h);
}

int ValueKeyCompare(const SC_ValueKey& a, const SC_ValueKey& b) {
    if (a.aliasFlag != b.aliasFlag || a.count != b.count) return -1;
    if (std::memcmp(&a.header, &b.header, sizeof(a.header)) != 0) return -1;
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
    key.valueNumber = --nextConstant_;
    table_.emplace(key, key.valueNumber);
    return false;
}

} // namespace sc
