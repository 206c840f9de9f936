// Flat, global and scratch accesses. Address, data and results are vector
// registers; global and scratch accesses may take a scalar base, without one
// the base field holds the "none" code. An offset the generation's format
// cannot hold fails the stage rather than being dropped.
#include "SCAssembler.h"
#include "SCBlockHazards.h"
#include "SCDataHazard.h"
#include "SCEmitter.h"
#include "SCInstHsaMem.h"
#include "SCOperand.h"
#include "SCShaderInfo.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

// Goes into the scalar base field when an access has no scalar base. WriteGlobal and WriteScratch
// both fall back to it.
constexpr uint32_t kNoScalarBase = 127;

// Decides whether a source takes the base role, not whether it can be encoded. The temporary and
// flat-scratch kinds count as a base here, so ScalarBaseCode fails the stage on them instead of
// their being taken for a vector address.
bool IsScalarBaseKind(uint32_t kind) {
    return kind == OPERAND_SCALAR_REG || kind == OPERAND_FLAT_SCRATCH || kind == OPERAND_SCALAR_TEMP ||
           kind == OPERAND_LANE_MASK_TEMP;
}

} // namespace

// Only a scalar register has a code here. Any other kind marks the stage failed and returns 0, and
// the caller still emits its words.
uint32_t SCAssembler::ScalarBaseCode(const SCInst& inst, uint32_t k) {
    const SCOperand* op = inst.GetSrcOperand(k);
    if (op->kind != OPERAND_SCALAR_REG) {
        SetEncodeFailed();
        return 0;
    }
    // The sub-location is in bytes and registers are dwords: number 10 with sub-location 8 gives
    // 10 + 8 / 4 = 12. The mask keeps the code to seven bits.
    return (static_cast<uint32_t>(op->number) + inst.SrcSubLoc(k) / 4u) & 0x7Fu;
}

// Shared tail of the visitors, run after the words are emitted: it checks the offset, records
// store data for the hazard tracking and counts the access. An illegal offset therefore fails the
// stage and does not stop the encoding.
void SCAssembler::NoteFlatAccess(SCInstFlatBase& inst, bool store, bool atomic, uint32_t dataBytesOver) {
    // A zero offset skips the check. Each address space has its own legality test, so the same
    // offset may pass for one and fail for another.
    if (inst.offset != 0) {
        const bool legal = inst.IsGlobal()    ? target->IsLegalGlobalOffset(inst.offset)
                           : inst.IsScratch() ? target->IsLegalScratchOffset(inst.offset)
                                              : target->IsLegalFlatOffset(inst.offset);
        if (!legal) SetEncodeFailed();
    }
    // The data is read after the instruction issued.
    if ((store || atomic) && inst.SrcSlotCount() > 2 && inst.GetSrcKind(2) == OPERAND_VECTOR_REG &&
        inst.SrcSlotSize(2) > dataBytesOver && currentBlock != nullptr)
        Hazards(currentBlock).storeDataHazard->NoteWrite(inst.GetSrcOperand(2));
    // Statistics are optional. This early return has to stay below the hazard note, which is
    // needed with or without them.
    ShaderStats* stats = emitter->Statistics();
    if (stats == nullptr) return;
    if (atomic) {
        ++stats->uNumAtomicOper;
        ++stats->uNumGlobalAtomicOper;
    } else if (store) {
        // Flat, global and scratch accesses share these counters.
        ++stats->uNumGlobalStores;
    } else {
        ++stats->uNumGlobalLoads;
    }
}

void SCAssembler::VisitFlatLoad(SCInstFlatLoad& inst) {
    emitter->EncodeFLAT(Hw(inst.opcode), 1, inst.glc, inst.slc, VectorDstCode(inst, 0), VectorRegisterField(inst, 0), 0,
                        0, 0, static_cast<uint32_t>(inst.offset), 0);
    NoteFlatAccess(inst, false, false, 0);
}

void SCAssembler::VisitFlatStore(SCInstFlatStore& inst) {
    emitter->EncodeFLAT(Hw(inst.opcode), 0, inst.glc, inst.slc, 0, VectorRegisterField(inst, 0), 0, 0, 0,
                        static_cast<uint32_t>(inst.offset), VectorRegisterField(inst, 2));
    // The limit is exclusive: with 8, a 12-byte store is noted for the hazard and an 8-byte one is
    // not.
    NoteFlatAccess(inst, true, false, 8);
}

void SCAssembler::VisitFlatAtomic(SCInstFlatAtomic& inst) {
    const uint32_t op = inst.opcode;
    // A non-zero sub-operation selects the opcode together with three flags taken from the pseudo
    // opcode: 155 passes true, false, true and 157 passes false, false, true. Without a
    // sub-operation the opcode maps directly.
    const uint32_t opcode =
        inst.atomicOp != 0 ? emitter->GetFlatAtomicOpcode(inst.atomicOp, op == 154 || op == 155, op == 150 || op == 151,
                                                          op == 151 || op == 155 || op == 157)
                           : Hw(op);
    // It returns the old value exactly when it has one destination.
    const bool returns = inst.GetDstCount() == 1;
    // The glc bit follows the destination count here, not inst.glc, so the bit and the destination
    // field always agree.
    emitter->EncodeFLAT(opcode, 0, returns ? 1 : 0, inst.slc, returns ? VectorDstCode(inst, 0) : 0,
                        VectorRegisterField(inst, 0), 0, 0, 0, static_cast<uint32_t>(inst.offset),
                        VectorRegisterField(inst, 2));
    NoteFlatAccess(inst, false, true, 4);
}

// Global accesses: source 0 is the scalar base when it is one, the address follows it.
void SCAssembler::WriteGlobal(SCInstFlatBase& inst, uint32_t opcode, uint32_t glc, uint32_t vdst, bool hasData) {
    // The slot count is tested first so that source 0's kind is read only when the source exists.
    const bool based = inst.SrcSlotCount() > 0 && IsScalarBaseKind(inst.GetSrcKind(0));
    // A base in source 0 moves the address to source 1. The data stays in source 2 either way.
    const uint32_t addr = VectorRegisterField(inst, based ? 1 : 0);
    const uint32_t saddr = based ? ScalarBaseCode(inst, 0) : kNoScalarBase;
    emitter->EncodeFLATGlobal(opcode, hasData ? 0 : 1, glc, inst.slc, vdst, addr, 0, 0, 0,
                              static_cast<uint32_t>(inst.offset), hasData ? VectorRegisterField(inst, 2) : 0, saddr);
}

void SCAssembler::VisitGlobalLoad(SCInstGlobalLoad& inst) {
    WriteGlobal(inst, Hw(inst.opcode), inst.glc, VectorDstCode(inst, 0), false);
    NoteFlatAccess(inst, false, false, 0);
}

void SCAssembler::VisitGlobalStore(SCInstGlobalStore& inst) {
    WriteGlobal(inst, Hw(inst.opcode), inst.glc, 0, true);
    NoteFlatAccess(inst, true, false, 8);
}

void SCAssembler::VisitGlobalAtomic(SCInstGlobalAtomic& inst) {
    const uint32_t op = inst.opcode;
    const uint32_t opcode =
        inst.atomicOp != 0 ? emitter->GetGlobalAtomicOpcode(inst.atomicOp, op == 184 || op == 185,
                                                            op == 182 || op == 183, op == 183 || op == 185 || op == 187)
                           : Hw(op);
    const bool returns = inst.GetDstCount() == 1;
    // Passing true for the data makes the load argument 0 even when the atomic returns the old
    // value.
    WriteGlobal(inst, opcode, returns ? 1 : 0, returns ? VectorDstCode(inst, 0) : 0, true);
    NoteFlatAccess(inst, false, true, 8);
}

// Scratch accesses: source 1 is the scalar base when it is one (the address
// field is then off), else the address.
void SCAssembler::WriteScratch(SCInstFlatBase& inst, uint32_t vdst, bool hasData) {
    // Unlike global accesses, base and address compete for the same slot, source 1, so a scratch
    // access encodes one or the other.
    const bool based = inst.SrcSlotCount() > 1 && IsScalarBaseKind(inst.GetSrcKind(1));
    const uint32_t addr = based ? 0 : VectorRegisterField(inst, 1);
    const uint32_t saddr = based ? ScalarBaseCode(inst, 1) : kNoScalarBase;
    emitter->EncodeFLATScratch(Hw(inst.opcode), hasData ? 0 : 1, inst.glc, inst.slc, vdst, addr, 0, 0, 0,
                               static_cast<uint32_t>(inst.offset), hasData ? VectorRegisterField(inst, 2) : 0, saddr);
}

void SCAssembler::VisitScratchLoad(SCInstScratchLoad& inst) {
    WriteScratch(inst, VectorDstCode(inst, 0), false);
    NoteFlatAccess(inst, false, false, 0);
}

void SCAssembler::VisitScratchStore(SCInstScratchStore& inst) {
    WriteScratch(inst, 0, true);
    NoteFlatAccess(inst, true, false, 8);
}

} // namespace sc
