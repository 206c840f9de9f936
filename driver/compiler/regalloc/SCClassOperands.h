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
// dwords, and (once the liveness walked the record) the dwords it reads
// last.
struct SCClassSource {
    int32_t value;
    uint16_t dwords;
    uint16_t slot;
    uint32_t lastUse = 0;
};

// A destination of the class (kind 29 excluded), and (once the liveness
// walked the record) the dwords dead on definition.
struct SCClassDestination {
    enum Form : uint8_t { kTemporary = 0x1, kPhysical = 0x2 };
    int32_t number;
    uint16_t dwords;
    uint8_t index;
    uint8_t form;
    uint32_t dead = 0;
};

// A phi's argument, one per source slot: its first value number (-1 when
// it is not a value of the class), its dwords, and whether it is a whole
// value of the phi's size (one the phi's copy group may join).
struct SCClassPhiArgument {
    int32_t value;
    uint16_t dwords;
    bool whole;
};

// One instruction with operands of the class; its sources and destinations
// are the runs starting at firstSource and firstDestination (a phi's
// arguments, which it reads at the ends of its predecessors, are the run
// of slotCount starting at firstArgument).
struct SCClassInst {
    SCInst* inst;
    SCInstRegAllocData* data;
    uint32_t firstSource;
    uint32_t firstDestination;
    uint32_t firstArgument;
    uint16_t sourceCount;
    uint16_t destinationCount;
    // The instruction's source slots and destinations, whatever their class.
    uint16_t slotCount;
    uint16_t dstCount;
    bool isPhi;
    // Asked by every assignment scan: answered once here. The two marks of
    // the instruction's data the scans and the pressure walks read are
    // copied too (both are set before any record is made), so an
    // instruction without results of the class is passed without reading
    // its data.
    bool isExport : 1;
    bool isLoad : 1;
    bool hasLateSources : 1;
    bool noRegisterResult : 1;
    uint16_t opcode;
};
static_assert(sizeof(SCClassInst) <= 40, "an instruction's record stays within 40 bytes");

struct SCClassOperands {
    explicit SCClassOperands(Arena* arena)
        : insts(arena), sources(arena), destinations(arena), phiArguments(arena), definers(arena) {}

    // Field by field: the records hold the same instructions and operands.
    bool SameAs(const SCClassOperands& other) const;

    void Clear() {
        insts.Clear();
        sources.Clear();
        destinations.Clear();
        phiArguments.Clear();
        definers.Clear();
        marksCurrent = false;
    }

    // The recorded instruction whose temporary result holds value dword
    // `value`, or null when the record knows none (or knows two).
    const SCClassInst* Definer(uint32_t value) const {
        const uint32_t owner = value < definers.Size() ? definers.At(value) : 0;
        return owner != 0 && owner != kSeveralDefiners ? &insts.At(owner - 1) : nullptr;
    }

    // The last-use and dead-on-definition marks the liveness gives the
    // instructions' data, kept here too so the assignment scans read them
    // beside the operands: 32 dwords each, wider operands read the data.
    static constexpr uint32_t kMarkedDwords = 32;
    bool LastUse(const SCClassSource& src, const SCInstRegAllocData* data, uint32_t dword) const;
    bool DeadOnDefinition(const SCClassDestination& dst, const SCInstRegAllocData* data, uint32_t dword) const;

    ArenaVector<SCClassInst> insts;
    ArenaVector<SCClassSource> sources;
    ArenaVector<SCClassDestination> destinations;
    ArenaVector<SCClassPhiArgument> phiArguments;
    // Per value dword of the numbering, 1 + the index of the instruction
    // whose temporary result holds it: 0 none, kSeveralDefiners more than
    // one. The assignment scan's level checks find a source's definition
    // here instead of through its operand.
    static constexpr uint32_t kSeveralDefiners = UINT32_MAX;
    ArenaVector<uint32_t> definers;
    bool marksCurrent = false;
};

} // namespace sc

#include "SCRegAllocData.h"

namespace sc {

inline bool SCClassOperands::LastUse(const SCClassSource& src, const SCInstRegAllocData* data, uint32_t dword) const {
    if (marksCurrent && src.dwords <= kMarkedDwords) return ((src.lastUse >> dword) & 1u) != 0;
    return data->TestSourceDwordFlag(src.slot, dword);
}

inline bool SCClassOperands::DeadOnDefinition(const SCClassDestination& dst, const SCInstRegAllocData* data,
                                              uint32_t dword) const {
    if (marksCurrent && dst.dwords <= kMarkedDwords) return ((dst.dead >> dword) & 1u) != 0;
    return data->TestDstDwordFlag(dst.index, dword);
}

} // namespace sc
