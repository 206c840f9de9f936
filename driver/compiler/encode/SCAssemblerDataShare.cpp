// Data-share accesses. A one-dword load or store names its address (and
// data or destination) registers and adds its offset field to the
// address; the limit it reads from M0 on the older generations is written
// before it by the program.
//
// A global wave sync may be refused by the hardware on the generations
// that need its retry (NeedsGwsRetry): the status bit is cleared first,
// and after the sync has completed a set bit sends the wave back to try
// again:
//
//   again: clear trap status bit 8
//          ds_gws_...
//          s_waitcnt 0
//          t = status bit 8
//          t != 0: s_cbranch_scc1 again
#include "SCAssembler.h"
#include "SCEmitter.h"
#include "SCInstHsaMem.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kKindDataShareMemory = 19;
constexpr uint32_t kOpSetRegister = 481, kOpSetRegisterImmediate = 482;
constexpr uint32_t kOpGetRegister = 414;
constexpr uint32_t kOpScalarMove = 447;
constexpr uint32_t kOpWaitcnt = 497;
constexpr uint32_t kOpBranchSccNonZero = 379;
constexpr uint32_t kOpScalarCompareU32 = 391, kConditionNotEqual = 2;
// Hardware register 3 (the trap status), bit 8, one bit wide.
constexpr uint32_t kGwsStatusField = 3 | (8 << 6) | (0 << 11);

} // namespace

void SCAssembler::VisitDataShareStore(SCInstDataShareStore& inst) {
    // The paired forms name two data registers and two offsets, which no
    // instruction of the compile asks for yet.
    if (inst.HasTwoOffsets() || inst.SrcSlotCount() < 2) {
        SetEncodeFailed();
        return;
    }
    emitter->EncodeDS(Hw(inst.opcode), inst.gds, 0, VectorRegisterField(inst, 0), inst.offset0,
                      VectorRegisterField(inst, 1));
}

void SCAssembler::VisitDataShareLoad(SCInstDataShareLoad& inst) {
    if (inst.HasTwoOffsets() || inst.SrcSlotCount() < 1) {
        SetEncodeFailed();
        return;
    }
    emitter->EncodeDS(Hw(inst.opcode), inst.gds, VectorDstCode(inst, 0), VectorRegisterField(inst, 0), inst.offset0, 0);
}

void SCAssembler::VisitDataShareAtomic(SCInstDataShareAtomic& inst) {
    // Only the forms that return nothing: their one destination is the
    // data share itself.
    if (inst.HasTwoOffsets() || inst.SrcSlotCount() < 2 || inst.GetDstCount() != 1 ||
        inst.GetDst(0)->kind != kKindDataShareMemory) {
        SetEncodeFailed();
        return;
    }
    emitter->EncodeDS(Hw(inst.opcode), inst.gds, 0, VectorRegisterField(inst, 0), inst.offset0,
                      VectorRegisterField(inst, 1));
}

void SCAssembler::VisitDataShareGlobalWaveSync(SCInstDataShareGlobalWaveSync& inst) {
    const bool retry = target->NeedsGwsRetry();
    const bool takesData = inst.opcode >= 97 && inst.opcode <= 99;
    if (takesData && inst.SrcSlotCount() < 1) {
        SetEncodeFailed();
        return;
    }
    // The status goes through the last destination, a scalar register.
    const SCOperand* status =
        inst.GetDstCount() > 0 ? inst.GetDst(static_cast<uint32_t>(inst.GetDstCount() - 1)) : nullptr;
    if (retry && (status == nullptr || status->kind != OPERAND_SCALAR_REG)) {
        SetEncodeFailed();
        return;
    }
    const uint32_t t = retry ? static_cast<uint32_t>(status->number) : 0;
    const uint32_t again = emitter->End();
    if (retry) {
        if (emitter->GetHwOpcode(kOpSetRegisterImmediate) >= 0) {
            emitter->SetLiteral(0);
            emitter->EncodeSOPK(Hw(kOpSetRegisterImmediate), 0, kGwsStatusField);
        } else {
            emitter->EncodeSOPK(emitter->GetSopkMoveOpcode(Hw(kOpScalarMove)), t, 0);
            emitter->EncodeSOPK(Hw(kOpSetRegister), t, kGwsStatusField);
        }
    }
    // The value a sync takes sits in the address field: the word the
    // generations' vocabularies give for these instructions, and the field
    // the hardware reads it from (none of them has an address).
    emitter->EncodeDSTwoOffsets(Hw(inst.opcode), inst.gds, 0, takesData ? VectorRegisterField(inst, 0) : 0,
                                inst.gwsOffset, 0, 0, 0);
    if (!retry) return;
    emitter->EncodeSOPP(Hw(kOpWaitcnt), emitter->GetWaitCntImmediate(0, 0, 0));
    emitter->EncodeSOPK(Hw(kOpGetRegister), t, kGwsStatusField);
    const int32_t compare = target->HardwareCompareOpcode(kOpScalarCompareU32, kConditionNotEqual);
    if (compare < 0) {
        SetEncodeFailed();
        return;
    }
    emitter->EncodeSOPK(emitter->GetSopkCompareOpcode(static_cast<uint32_t>(compare)), t, 0);
    const uint32_t here = emitter->End();
    emitter->EncodeSOPP(Hw(kOpBranchSccNonZero), (again - here - 1) & 0xFFFFu);
}

} // namespace sc
