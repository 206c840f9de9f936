#pragma once

#include "SCInst.h"
#include "support/ArenaVector.h"

#include <cstdint>
#include <initializer_list>

namespace sc {

// What a pattern instruction asks of the instruction it matches (a source)
// or how the new instruction is fed (a target). Hung on the pattern
// instruction's pass data; lives in the pattern arena.
struct SCInstPatternDescData {
    // Alternative opcodes; null means only the instruction's own opcode.
    ArenaVector<int32_t>* opcodeList = nullptr;
    // No alternate-form match, and a root so marked is filed under its listed
    // opcodes only.
    bool exact = false;
    uint64_t attributeTolerance = 0;
    uint64_t sourceTolerance = 0;
    uint32_t flagTolerance = 0;
    // Targets only: for each target source slot, the source instruction and
    // its slot whose matched operand feeds it.
    ArenaVector<SCInst*>* sourceInstMap = nullptr;
    ArenaVector<int32_t>* operandIndexMap = nullptr;

    // The constructor then stores the entries, normally its own opcode first.
    void InitOpcodeList(Arena& arena);
    // A fresh list of these alternatives, the first the instruction's own.
    void SetOpcodeList(Arena& arena, std::initializer_list<uint32_t> opcodes);

    // Asked for every operand of every match attempt: kept inline.
    static SCInstPatternDescData* Of(const SCInst& inst) { return static_cast<SCInstPatternDescData*>(inst.passData); }
};

} // namespace sc
