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
// dwords, whether it is a temporary read from its value's first dword (the
// combine hints follow such reads to their definitions through the record),
// and (once the liveness walked the record) the dwords it reads last.
struct SCClassSource {
    int32_t value;
    uint16_t dwords : 15;
    uint16_t readsTemporaryStart : 1;
    uint16_t slot;
    uint32_t lastUse = 0;
};
static_assert(sizeof(SCClassSource) == 12, "a source's record stays within 12 bytes");

// A destination of the class (kind 29 excluded), and (once the liveness
// walked the record) the dwords dead on definition. The constraint kind and
// value and the alignment of the instruction data's destination record are
// copied too (kNoAllocRecord: the data has no record for the index), and the
// allocator's changes between levels are made to both, so the assignment
// scan and the pressure walk read a result's constraint beside its number.
struct SCClassDestination {
    enum Form : uint8_t { kTemporary = 0x1, kPhysical = 0x2, kNoAllocRecord = 0x4 };
    int32_t number;
    uint16_t dwords;
    uint8_t index;
    uint8_t form;
    uint32_t dead = 0;
    int32_t constraintValue = 0;
    uint8_t constraint = 0;
    uint8_t alignment = 0;
};

// A phi's argument, one per source slot: its first value number (-1 when
// it is not a value of the class), its dwords, whether it is a whole
// value of the phi's size (one the phi's copy group may join), and whether
// it is a temporary read from its value's first dword.
struct SCClassPhiArgument {
    int32_t value;
    uint16_t dwords;
    bool whole;
    bool readsTemporaryStart;
};
static_assert(sizeof(SCClassPhiArgument) == 8, "a phi argument's record stays within 8 bytes");

// One instruction with operands of the class; its sources and destinations
// are the runs starting at firstSource and firstDestination (a phi records
// no sources: its arguments, which it reads at the ends of its
// predecessors, are the run of slotCount starting at firstArgument). 32
// bytes, so every walk of the record reads two instructions a cache line.
struct SCClassInst {
    // Opcodes are below 1,023, which stands for any other.
    static constexpr uint32_t kOtherOpcode = 1023;

    SCInst* inst;
    SCInstRegAllocData* data;
    union {
        uint32_t firstSource;
        uint32_t firstArgument;
    };
    uint32_t firstDestination;
    uint16_t sourceCount;
    uint16_t destinationCount;
    // The instruction's source slots, whatever their class.
    uint16_t slotCount;
    uint16_t opcode : 10;
    uint16_t isPhi : 1;
    // Asked by every assignment scan: answered once here. The two marks of
    // the instruction's data the scans and the pressure walks read are
    // copied too (both are set before any record is made), so an
    // instruction without results of the class is passed without reading
    // its data.
    uint16_t isExport : 1;
    uint16_t isLoad : 1;
    uint16_t hasLateSources : 1;
    uint16_t noRegisterResult : 1;
    // The instruction has one destination, whatever its class.
    uint16_t singleResult : 1;

    // The instruction's recorded sources (none for a phi).
    const SCClassSource* Sources(const ArenaVector<SCClassSource>& sources) const {
        return isPhi ? nullptr : sources.Data() + firstSource;
    }
};
static_assert(sizeof(SCClassInst) == 32, "an instruction's record stays within 32 bytes");

struct SCClassOperands {
    explicit SCClassOperands(Arena* arena)
        : insts(arena), sources(arena), destinations(arena), phiArguments(arena), definers(arena), copyInsts(arena),
          combineInsts(arena) {}

    // Field by field: the records hold the same instructions and operands.
    bool SameAs(const SCClassOperands& other) const;

    void Clear() {
        insts.Clear();
        sources.Clear();
        destinations.Clear();
        phiArguments.Clear();
        definers.Clear();
        copyInsts.Clear();
        combineInsts.Clear();
        physicalWithoutNumber = false;
        marksCurrent = false;
        constraintsCurrent = true;
        ++generation;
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
    // The kind and value of a recorded destination's constraint (none when
    // the data holds no record for it).
    uint8_t ConstraintKind(const SCClassDestination& dst, const SCInstRegAllocData* data) const;
    int32_t ConstraintValue(const SCClassDestination& dst, const SCInstRegAllocData* data) const;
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
    // The instructions that copy values (phis, combines and moves) with a
    // result of the class, by index in record order: the walk that counts
    // the copies left reads them alone.
    static bool CopiesValues(const SCClassInst& ci) {
        return ci.destinationCount > 0 && (ci.isPhi || ci.opcode == 307 || ci.opcode == 824);
    }
    ArenaVector<uint32_t> copyInsts;
    // The combines among them, in the same order: the walks that read only
    // combines skip the far more numerous phis and moves, whose records
    // they would otherwise read one by one across the whole program.
    ArenaVector<uint32_t> combineInsts;
    // Some physical result of the class has no register number.
    bool physicalWithoutNumber = false;
    bool marksCurrent = false;
    // False once a constraint changed that the record could not follow:
    // the readers go to the data until the next recording.
    bool constraintsCurrent = true;
    // Counts the recordings, so a position kept in a destination run is
    // known to be of the record it was taken from.
    uint32_t generation = 0;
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

inline uint8_t SCClassOperands::ConstraintKind(const SCClassDestination& dst, const SCInstRegAllocData* data) const {
    if (constraintsCurrent || (dst.form & SCClassDestination::kNoAllocRecord)) return dst.constraint;
    return data->dstRecords[dst.index].constraint;
}

inline int32_t SCClassOperands::ConstraintValue(const SCClassDestination& dst, const SCInstRegAllocData* data) const {
    if (constraintsCurrent || (dst.form & SCClassDestination::kNoAllocRecord)) return dst.constraintValue;
    return data->dstRecords[dst.index].constraintValue;
}

} // namespace sc
