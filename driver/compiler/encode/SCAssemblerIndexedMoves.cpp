// Vector registers read and written through an index a scalar register
// holds: the register-index mode where the generation has it, else the
// relative moves through M0, which is saved first and put back after when
// the instruction names a register for it. Through an index each lane holds
// its own of, the same moves run in a loop over the distinct index values:
//
//          s_cbranch_execz done        ; no lane: nothing to move
//          save = exec
//   again: s = v_readfirstlane index   ; the first remaining lane's index
//          left = exec
//          exec, hit = v_cmpx_eq s, index ; the lanes holding that index
//          left = left andn2 hit
//          (indexed moves through s)
//          exec = left
//          s_cbranch_execnz again
//          exec = save
//   done:
#include "SCAssembler.h"

#include "IRContext.h"
#include "SCBlock.h"
#include "SCBlockHazards.h"
#include "SCDataHazard.h"
#include "SCEmitter.h"
#include "SCInstInternal.h"
#include "SCOpcodes.h"
#include "SCRegisterCodes.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kOpDivisionStep = 276;
constexpr uint32_t kOpIndexedRead = 314, kOpIndexedWrite = 327;
constexpr uint32_t kOpLoopedRead = 313, kOpLoopedWrite = 326;
constexpr uint32_t kOpReturn = 316;
constexpr uint32_t kOpAndNot32 = 334, kOpAndNot64 = 335;
constexpr uint32_t kOpBranchExecNonZero = 373, kOpBranchExecZero = 374;
constexpr uint32_t kOpScalarMove64 = 448;
constexpr uint32_t kOpCompareExec = 592;
constexpr uint32_t kOpReadFirstLane = 922;
constexpr uint32_t kConditionEqual = 1;
constexpr uint32_t kOpScalarMove = 447;
constexpr uint32_t kOpIndexModeOff = 486, kOpIndexModeOn = 487;
constexpr uint32_t kOpMoveToRelative = 820, kOpMoveFromRelative = 822;
constexpr uint32_t kOpVectorMove = 824;
// The operands the index mode offsets: source 0 or the destination.
constexpr uint32_t kIndexSource0 = 1, kIndexDestination = 8;

// Control-flow pseudos the passes before lower (the loop break and
// continue, the structured ifs and uniform branches, the jump table's
// selector): one still here would silently lose its branch.
bool IsLoweredBeforeEncoding(uint32_t opcode) {
    return opcode == 270 || opcode == 275 || (opcode >= 282 && opcode <= 294) || opcode == 321;
}

} // namespace

void SCAssembler::VisitInternalOpn(SCInstInternalOpn& inst) {
    if (inst.opcode == kOpDivisionStep) {
        EncodeDivisionStep(inst);
        return;
    }
    if (inst.opcode != kOpIndexedRead && inst.opcode != kOpIndexedWrite) return;
    const bool read = inst.opcode == kOpIndexedRead;
    const uint32_t move = static_cast<uint32_t>(emitter->GetHwOpcode(kOpScalarMove));
    const bool savesM0 = inst.GetDstCount() > 1 && inst.GetDst(1) != nullptr;
    if (savesM0) emitter->EncodeSOP1(move, ScalarDstCode(inst, 1, 0), kM0Code);
    const uint32_t dst = VectorDstCode(inst, 0);
    const uint32_t src = VectorSrcCode(inst, 1);
    if (target->IsOpcodeNative(kOpIndexModeOn, false)) {
        emitter->EncodeSOPC(static_cast<uint32_t>(emitter->GetHwOpcode(kOpIndexModeOn)), SrcCode(inst, 0, 0),
                            read ? kIndexSource0 : kIndexDestination);
        emitter->EncodeVOP1(static_cast<uint32_t>(emitter->GetHwOpcode(kOpVectorMove)), dst, src);
        emitter->EncodeSOPP(static_cast<uint32_t>(emitter->GetHwOpcode(kOpIndexModeOff)), 0);
    } else {
        emitter->EncodeSOP1(move, kM0Code, SrcCode(inst, 0, 0));
        emitter->EncodeVOP1(static_cast<uint32_t>(emitter->GetHwOpcode(read ? kOpMoveFromRelative : kOpMoveToRelative)),
                            dst, src);
    }
    if (savesM0) {
        emitter->EncodeSOP1(move, kM0Code, ScalarDstCode(inst, 1, 0));
        if (currentBlock != nullptr && Data(currentBlock)->hazards != nullptr)
            Data(currentBlock)->hazards->m0WriteHazard->NoteExpandedWrite();
    }
}

void SCAssembler::VisitInternalCF(SCInstInternalCF& inst) {
    if (IsLoweredBeforeEncoding(inst.opcode)) {
        SetEncodeFailed();
        return;
    }
    if (inst.opcode == SCOpCallBlock) {
        EncodeRegisterCall(inst);
        return;
    }
    if (inst.opcode == kOpReturn) {
        EncodeReturn(inst);
        return;
    }
    if (inst.opcode != kOpLoopedRead && inst.opcode != kOpLoopedWrite) {
        // No other control-flow pseudo has words of its own: dropping one
        // would lose its transfer.
        SetEncodeFailed();
        return;
    }
    const bool read = inst.opcode == kOpLoopedRead;
    if (inst.GetDstCount() < 5 || inst.GetDst(4) == nullptr) {
        SetEncodeFailed();
        return;
    }
    const bool wide = inst.GetDst(4)->size > 4;
    const uint32_t save = static_cast<uint32_t>(emitter->GetHwOpcode(wide ? kOpScalarMove64 : kOpScalarMove));
    const uint32_t andNot = static_cast<uint32_t>(emitter->GetHwOpcode(wide ? kOpAndNot64 : kOpAndNot32));
    const uint32_t move = static_cast<uint32_t>(emitter->GetHwOpcode(kOpScalarMove));
    const bool savesM0 = inst.GetDstCount() > 5 && inst.GetDst(5) != nullptr;
    const bool indexMode = target->IsOpcodeNative(kOpIndexModeOn, false);
    const int32_t compare = target->HardwareCompareOpcode(kOpCompareExec, kConditionEqual);
    if (compare < 0) {
        SetEncodeFailed();
        return;
    }
    const uint32_t index = ScalarDstCode(inst, 1, 0);
    const uint32_t left = ScalarDstCode(inst, 2, 0);
    const uint32_t hit = ScalarDstCode(inst, 3, 0);
    const uint32_t saved = ScalarDstCode(inst, 4, 0);
    const uint32_t lanes = VectorSrcCode(inst, 0);

    const uint32_t skip = emitter->End();
    emitter->EncodeSOPP(static_cast<uint32_t>(emitter->GetHwOpcode(kOpBranchExecZero)), read ? 8 : 7);
    if (savesM0) emitter->EncodeSOP1(move, ScalarDstCode(inst, 5, 0), kM0Code);
    emitter->EncodeSOP1(save, saved, kExecCode);
    const uint32_t again = emitter->End();
    emitter->EncodeVOP1(static_cast<uint32_t>(emitter->GetHwOpcode(kOpReadFirstLane)), index, lanes);
    if (!indexMode) emitter->EncodeSOP1(move, kM0Code, index);
    emitter->EncodeSOP1(save, left, kExecCode);
    emitter->EncodeVOP3(emitter->GetVOPCAsVOP3Opcode(static_cast<uint32_t>(compare)), hit, index, lanes, 0, 0, 0, 0, 0,
                        0);
    emitter->EncodeSOP2(andNot, left, left, hit);
    // A read moves as many dwords as it writes, a write as many as its data.
    const SCOperand* moved = read ? inst.GetDst(0) : inst.GetSrcOperand(1);
    const uint32_t dwords = moved != nullptr ? moved->GetDwordCount() : 0;
    const uint32_t dst = VectorDstCode(inst, 0);
    const uint32_t src = VectorSrcCode(inst, 1);
    if (indexMode) {
        emitter->EncodeSOPC(static_cast<uint32_t>(emitter->GetHwOpcode(kOpIndexModeOn)), index,
                            read ? kIndexSource0 : kIndexDestination);
        for (uint32_t i = 0; i < dwords; ++i)
            emitter->EncodeVOP1(static_cast<uint32_t>(emitter->GetHwOpcode(kOpVectorMove)), dst + i, src + i);
        emitter->EncodeSOPP(static_cast<uint32_t>(emitter->GetHwOpcode(kOpIndexModeOff)), 0);
    } else {
        const uint32_t relative =
            static_cast<uint32_t>(emitter->GetHwOpcode(read ? kOpMoveFromRelative : kOpMoveToRelative));
        for (uint32_t i = 0; i < dwords; ++i) emitter->EncodeVOP1(relative, dst + i, src + i);
    }
    emitter->EncodeSOP1(save, kExecCode, left);
    emitter->EncodeSOPP(static_cast<uint32_t>(emitter->GetHwOpcode(kOpBranchExecNonZero)),
                        (again - emitter->End() - 1) & 0xFFFFu);
    emitter->EncodeSOP1(save, kExecCode, saved);
    if (savesM0) {
        emitter->EncodeSOP1(move, kM0Code, ScalarDstCode(inst, 5, 0));
        if (currentBlock != nullptr && Data(currentBlock)->hazards != nullptr)
            Data(currentBlock)->hazards->m0WriteHazard->NoteExpandedWrite();
    }
    emitter->PatchBranchTarget(skip, emitter->End());
}

} // namespace sc
