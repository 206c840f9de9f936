#pragma once
// The operands of one class, instruction by instruction, in dense arrays:
// the liveness records them in its first pass and its backward walk and the
// pressure analysis (with its reruns) read them there instead of following
// each instruction's operand pointers, which miss the caches on large
// programs.
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class SCInst;
class SCInstRegAllocData;

// A source slot reading a value of the class: its first value number and
// dwords.
struct SCClassSource {
    int32_t value;
    uint16_t dwords;
    uint16_t slot;
};

// A destination of the class (kind 29 excluded).
struct SCClassDestination {
    enum Form : uint8_t { kTemporary = 0x1, kPhysical = 0x2 };
    int32_t number;
    uint16_t dwords;
    uint8_t index;
    uint8_t form;
};

// One instruction with operands of the class; its sources and destinations
// are the runs starting at firstSource and firstDestination.
struct SCClassInst {
    SCInst* inst;
    SCInstRegAllocData* data;
    uint32_t firstSource;
    uint32_t firstDestination;
    uint16_t sourceCount;
    uint16_t destinationCount;
    // The instruction's source slots and destinations, whatever their class.
    uint16_t slotCount;
    uint16_t dstCount;
    bool isPhi;
};

struct SCClassOperands {
    explicit SCClassOperands(Arena* arena) : insts(arena), sources(arena), destinations(arena) {}

    // Field by field: the records hold the same instructions and operands.
    bool SameAs(const SCClassOperands& other) const;

    void Clear() {
        insts.Clear();
        sources.Clear();
        destinations.Clear();
    }

    ArenaVector<SCClassInst> insts;
    ArenaVector<SCClassSource> sources;
    ArenaVector<SCClassDestination> destinations;
};

} // namespace sc
