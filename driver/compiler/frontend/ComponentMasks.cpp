/*
 * Helpers that read and rewrite swizzles and write masks packed as four byte-sized entries. They
 * work on plain values and share no state; those that look for a component return -1 when there is
 * no single answer.
 */
#include "ComponentMasks.h"

namespace sc {

namespace ComponentMasks {

// Looks up each select of swizzle in remap. Remap 3,2,1,0 with swizzle 1,1,1,1 gives 2,2,2,2;
// selects of 4 or more pass through unchanged.
uint32_t ComposeSwizzle(uint32_t remap, uint32_t swizzle) {
    uint32_t result = swizzle;
    for (unsigned i = 0; i < 4; ++i) {
        uint8_t select = Byte(swizzle, i);
        if (select < 4) result = WithByte(result, i, Byte(remap, select));
    }
    return result;
}

int32_t FirstSelectedComponent(uint32_t swizzle) {
    for (unsigned i = 0; i < 4; ++i) {
        if (Byte(swizzle, i) != kUnused) return Byte(swizzle, i);
    }
    return -1;
}

// Unused entries are skipped, so 2,unused,2,2 gives 2. The result -1 covers both differing selects
// and no select at all.
int32_t SingleSourceComponent(uint32_t swizzle) {
    int32_t found = -1;
    for (unsigned i = 0; i < 4; ++i) {
        uint8_t select = Byte(swizzle, i);
        if (select == kUnused) continue;
        if (found >= 0 && found != select) return -1;
        found = select;
    }
    return found;
}

int16_t SingleSourceComponentShort(uint32_t swizzle) { return static_cast<int16_t>(SingleSourceComponent(swizzle)); }

int32_t FirstWrittenComponent(uint32_t mask) {
    for (unsigned i = 0; i < 4; ++i) {
        if (Byte(mask, i) != kNotWritten) return static_cast<int32_t>(i);
    }
    return -1;
}

// Needs an exact match: a mask with two written components gives -1.
int32_t ComponentOfSingleMask(uint32_t mask) {
    for (unsigned c = 0; c < 4; ++c) {
        uint32_t single = Word(kNotWritten, kNotWritten, kNotWritten, kNotWritten);
        single = WithByte(single, c, kWritten);
        if (mask == single) return static_cast<int32_t>(c);
    }
    return -1;
}

uint32_t MaskComponents(uint32_t mask, uint32_t selection) {
    uint32_t result = 0;
    for (unsigned i = 0; i < 4; ++i) result = WithByte(result, i, Byte(selection, i) ? Byte(mask, i) : kNotWritten);
    return result;
}

// Marks each component read with 1, so 0,0,2,unused gives 1,0,1,0.
uint32_t ChannelSetOfSwizzle(uint32_t swizzle) {
    uint32_t set = 0;
    for (unsigned i = 0; i < 4; ++i) {
        uint8_t select = Byte(swizzle, i);
        if (select < 4) set = WithByte(set, select, 1);
    }
    return set;
}

uint32_t FillEmptySelects(uint32_t swizzle) {
    int32_t first = FirstSelectedComponent(swizzle);
    // With no select to copy, the swizzle is returned as it came.
    if (first < 0) return swizzle;
    uint32_t result = swizzle;
    for (unsigned i = 0; i < 4; ++i) {
        if (Byte(swizzle, i) == kUnused) result = WithByte(result, i, static_cast<uint8_t>(first));
    }
    return result;
}

} // namespace ComponentMasks

} // namespace sc
