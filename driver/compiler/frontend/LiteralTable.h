#pragma once

#include "support/ArenaHashMap.h"
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class Arena;

// One value of the compile's literal table: its 32-bit pattern and kind
// (0 float), the number it was given, and, for a value kept as a pair, the
// second value, the pair flag and the two words after them.
struct LiteralRecord {
    uint32_t value = 0;
    uint32_t kind = 0;
    int32_t number = 0;
    bool hasSecond = false;
    uint32_t second = 0;
    bool pair = false;
    uint32_t trailing[2] = {0, 0};
};

// The literal values a stage compile preloads before value numbering, so
// that each is one value with one number whatever reads it: found by
// value and by number, listed in the order they were added.
class LiteralTable {
public:
    explicit LiteralTable(Arena* arena);

    LiteralRecord* Find(uint32_t kind, uint32_t value) const;
    LiteralRecord* FindNumber(int32_t number) const;
    // A new record of the value under `number` in both indexes and the list.
    LiteralRecord* Add(uint32_t kind, uint32_t value, int32_t number);
    uint32_t Size() const { return list_.Size(); }
    const LiteralRecord* At(uint32_t i) const { return list_.At(i); }

private:
    Arena* arena_;
    ArenaHashMap byValue_;
    ArenaHashMap byNumber_;
    ArenaVector<LiteralRecord*> list_;
};

} // namespace sc
