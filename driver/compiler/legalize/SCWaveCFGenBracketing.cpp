// Instructions whose lanes are not the ones the control flow gives them.
// A geometry emit or cut carrying a lane mask runs on those lanes only, a
// whole-wave instruction on every lane; both are bracketed by a save of
// EXEC and its restore:
//
//   emit (mask p):   s = s_and_saveexec_b64 p       whole wave:  s = s_or_saveexec_b64 -1
//                    s_sendmsg ...                               ...
//                    exec = s_mov_b64 s                          exec = s_mov_b64 s
//
// A ballot (the lanes where a condition holds) becomes the lane mask itself,
// kept to the running lanes: a vector compare under the same EXEC already
// is, anything else is ANDed with EXEC.
#include "SCWaveCFGen.h"

#include "ExecOperands.h"

#include "IRContext.h"
#include "LaneMaskOps.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstScalarAlu.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kOpAnd = lanemask::Opcode(lanemask::kAnd);
constexpr uint32_t kOpAndSaveExec = lanemask::Opcode(lanemask::kAndSaveExec);
constexpr uint32_t kOpBallot = 343, kOpBallotAlt = 425;
constexpr uint32_t kOpLaneMaskMove = lanemask::Opcode(lanemask::kMove);
constexpr uint32_t kOpOrSaveExec = lanemask::Opcode(lanemask::kOrSaveExec);
constexpr uint32_t kOpMessage = 478;
constexpr uint32_t kOpWholeWave = 719;
constexpr uint32_t kOpSelect = 609;
constexpr uint32_t kKindScratch = 24;
// Internal option bit: scratch accesses are kept within their bounds.
constexpr uint32_t kOptionScratchBoundsCheck = 194;
// The emit and cut messages that may carry a lane mask.
constexpr uint32_t kMessageEmit = 2, kMessageEmitCut = 4;

// Kinds that name a value (not a label, a construct, a front-end value or an
// operand without one).
bool IsRegisterLike(uint32_t kind) { return kind != 32 && kind != 33 && kind != 39 && kind != 42 && kind != 43; }

void TakeLocation(SCInst* inst, const SCInst* from) {
    inst->sourceLocation[0] = from->sourceLocation[0];
    inst->sourceLocation[1] = from->sourceLocation[1];
}

} // namespace

// The save, with EXEC becoming `mask` op EXEC, inserted before `inst`; the
// restore of the save after it.
void SCWaveCFGen::BracketWithExec(SCInst* inst, uint32_t opcode, uint32_t saveKind, SCOperand* mask) {
    SCBlock* block = inst->block;
    SCOperand* exec = entryExec_->GetDst(0);
    SCInst* save = SCInst::Create(compiler_, opcode);
    save->SetDst(0, saveKind, static_cast<int32_t>(ir::NextRegNumber(compiler_, saveKind)), KindSize(saveKind));
    save->SetDst(1, OPERAND_EXEC, 0, KindSize(OPERAND_EXEC));
    if (mask != nullptr)
        save->SetSrcOperand(0, mask);
    else
        save->SetSrcImmed64(0, ~uint64_t{0});
    save->SetSrcOperand(1, exec);
    TakeLocation(save, inst);
    SCBlock::InsertBefore(block, inst, save);
    SCInst* restore = NewExecRestore(save);
    TakeLocation(restore, inst);
    SCBlock::InsertAfter(block, inst, restore);
}

void SCWaveCFGen::LowerEmitMask(SCInst* message) {
    const auto* m = dynamic_cast<const SCInstScalarOppMisc*>(message);
    if (m == nullptr || (m->oppArgA != kMessageEmit && m->oppArgA != kMessageEmitCut) || message->SrcSlotCount() <= 2)
        return;
    SCOperand* mask = message->GetSrcOperand(2);
    const bool everyLane = IsAllLanesImmediate(message, 2);
    message->RemoveSrc(2);
    if (!everyLane) BracketWithExec(message, kOpAndSaveExec, OPERAND_LANE_MASK_TEMP, mask);
}

// The ballot's lanes: all running ones for a condition of all ones, a
// vector compare's result when no EXEC write stands between it and the
// ballot, else the condition ANDed with EXEC; a live-mask source keeps the
// live ones of them.
void SCWaveCFGen::LowerBallot(SCInst* ballot) {
    SCBlock* block = ballot->block;
    SCOperand* exec = entryExec_->GetDst(0);
    if (ballot->SrcSlotCount() == 0 || ballot->GetDstCount() == 0)
        ir::RaiseError(compiler_, CompileSession::kErrorGeneric);
    SCOperand* lanes = nullptr;
    SCInst* last = nullptr;
    const auto insert = [&](SCInst* inst) {
        TakeLocation(inst, ballot);
        SCBlock::InsertBefore(block, ballot, inst);
        last = inst;
    };
    const SCOperand* y = ballot->GetSrcOperand(0);
    if (IsAllLanesImmediate(ballot, 0)) {
        lanes = exec;
    } else if (y != nullptr && IsRegisterLike(y->kind) && !y->IsImmediate() && y->Definer() != nullptr &&
               y->Definer()->block == block && y->Definer()->IsVectorInst() && y->Definer()->IsCompare()) {
        bool execWritten = false;
        for (SCInst* i = y->Definer()->NextInBlock(); i != nullptr && i != ballot && !execWritten; i = i->NextInBlock())
            execWritten = WritesExec(i);
        if (!execWritten) lanes = ballot->GetSrcOperand(0);
    }
    if (lanes == nullptr) {
        SCInst* masked = SCInst::Create(compiler_, kOpAnd);
        masked->SetDst(0, OPERAND_SCALAR_TEMP, static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_SCALAR_TEMP)),
                       KindSize(OPERAND_LANE_MASK_TEMP));
        masked->CopySrcFrom(0, 0, ballot, compiler_);
        masked->SetSrcOperand(1, exec);
        insert(masked);
        lanes = masked->GetDst(0);
    }
    int live = -1;
    for (uint32_t s = 1; s < ballot->SrcSlotCount() && live < 0; ++s)
        if (ballot->GetSrcKind(s) == OPERAND_KIND_29) live = static_cast<int>(s);
    if (live >= 0) {
        SCInst* kept = SCInst::Create(compiler_, kOpAnd);
        kept->SetSrcOperand(0, lanes);
        kept->CopySrcFrom(1, static_cast<uint32_t>(live), ballot, compiler_);
        insert(kept);
        liveMaskRead_ = true;
    } else if (last == nullptr) {
        SCInst* move = SCInst::Create(compiler_, kOpLaneMaskMove);
        move->SetSrcOperand(0, lanes);
        insert(move);
    }
    last->SetDstOperand(0, ballot->GetDst(0));
    block->Unlink(ballot);
    ballot->flags |= SCInst::FlagRemoved;
}

bool SCWaveCFGen::HasLanesOfItsOwn(const SCInst* inst) {
    return inst->opcode == kOpWholeWave || inst->opcode == kOpBallot || inst->opcode == kOpBallotAlt;
}

void SCWaveCFGen::LowerLaneMaskInstructions() {
    if (!ownLanes_) return;
    for (SCBlock* b = cfg_.FirstBlock(); b != nullptr; b = b->NextBlock()) {
        SCInst* next = nullptr;
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = next) {
            next = inst->NextInBlock();
            if (inst->opcode == kOpWholeWave)
                BracketWithExec(inst, kOpOrSaveExec, OPERAND_SCALAR_TEMP, nullptr);
            else if (inst->opcode == kOpBallot || inst->opcode == kOpBallotAlt)
                LowerBallot(inst);
        }
    }
}

// Under the scratch bounds check a scratch load or store whose last source
// is a lane mask runs on those lanes only; a load's other lanes read 0:
//
//   s = s_and_saveexec_b64 p
//   t = scratch_load ...              exec = s_mov_b64 s
//   d = v_cndmask 0, t, p
void SCWaveCFGen::LowerPredicatedMemory(SCBlock* block) {
    if (!ir::TestOption(compiler_, kOptionScratchBoundsCheck)) return;
    SCInst* next = nullptr;
    for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = next) {
        next = inst->NextInBlock();
        if (!(inst->IsLoad() || inst->IsStore()) || inst->SrcSlotCount() == 0) continue;
        bool scratch = false;
        for (uint32_t s = 0; s < inst->SrcSlotCount() && !scratch; ++s) scratch = inst->GetSrcKind(s) == kKindScratch;
        const uint32_t last = inst->SrcSlotCount() - 1;
        if (!scratch || inst->GetSrcKind(last) != OPERAND_LANE_MASK_TEMP) continue;
        SCOperand* lanes = inst->GetSrcOperand(last);
        SCInst* select = nullptr;
        if (inst->IsLoad() && inst->GetDstCount() > 0) {
            select = SCInst::Create(compiler_, kOpSelect);
            select->SetDstOperand(0, inst->GetDst(0));
            inst->SetDst(0, OPERAND_VECTOR_TEMP,
                         static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_VECTOR_TEMP)),
                         KindSize(OPERAND_VECTOR_TEMP));
            select->SetSrcImmed(0, 0);
            select->SetSrcOperand(1, inst->GetDst(0));
            select->SetSrcOperand(2, lanes);
            TakeLocation(select, inst);
        }
        inst->RemoveSrc(last);
        BracketWithExec(inst, kOpAndSaveExec, OPERAND_LANE_MASK_TEMP, lanes);
        if (select != nullptr) SCBlock::InsertAfter(block, inst->NextInBlock(), select);
    }
}

void SCWaveCFGen::LowerEmitMasks(SCBlock* block) {
    if (ir::CurrentStage(compiler_) != kStageGeometry) return;
    SCInst* next = nullptr;
    for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = next) {
        next = inst->NextInBlock();
        if (inst->opcode == kOpMessage) LowerEmitMask(inst);
    }
}

} // namespace sc
