// The geometry stage's guard on output writes: a lane whose write address
// lies past the output item writes nothing, and the write's ordering token
// is merged behind the check so later writes still read a defined token.
//
//   before:  P: ... W ... -> N
//   after:   P -> H -> {T, B: W} ; B -> E ; T, E -> J: token = phi -> N
#include "SCArdo4Transform.h"

#include <algorithm>

#include "CFRegion.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstHsaMem.h"
#include "SCInstVectorAlu.h"
#include "SCOperandUseMap.h"
#include "SCShaderInfoGS.h"
#include "support/ArenaVector.h"

namespace sc {

namespace {

constexpr uint32_t kApiStageGeometry = 2;
constexpr uint32_t kOpOutputWrite = 39;
constexpr uint32_t kOpVectorCompare = 607;
constexpr uint32_t kOpBranchOnLaneMask = 284;
constexpr uint32_t kOpPhi = 311;
constexpr uint32_t kCompareGreaterOrEqual = 4;
// The ordering token an output write produces and the next one reads.
constexpr uint32_t kOperandOrderingToken = 22;
constexpr uint32_t kTokenSource = 4;
constexpr int kTokenBytes = 4;

bool IsOutputWrite(const SCInst* inst) {
    return inst->opcode == kOpOutputWrite && inst->GetDstCount() > 0 && inst->GetDstKind(0) == kOperandOrderingToken;
}

uint32_t ImmediateOffset(const SCInst* inst) {
    const auto* buffer = dynamic_cast<const SCInstMemBuf*>(inst);
    return buffer != nullptr ? buffer->offset : 0;
}

} // namespace

void SCArdo4Transform::GuardGeometryEmits() {
    if (compiler->CurrentStage() != kApiStageGeometry) return;
    const auto* info = dynamic_cast<const SCShaderInfoGS*>(compiler->ShaderInfo());
    if (info == nullptr || info->NeedsNewestTargetStagePath()) return;
    SCCFG& cfg = *ir::CurrentCFG(*compiler);
    if (cfg.inputFlagA == 0 && cfg.inputFlagB == 0) return;

    ArenaVector<SCInst*> writes(&ir::PassArena(*compiler));
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            if (IsOutputWrite(inst)) writes.PushBack(inst);
    if (writes.Empty()) return;

    SCOperandUseMap uses(*compiler);
    uses.Build();
    // Unsigned: an item smaller than the offset wraps to a limit no address
    // reaches, as the hardware's compare of the two would.
    // The item's size follows from the ring exports, all noted by now; the
    // stage's record takes it only when the compile ends.
    const uint32_t itemDwords = info->gsVsRingItemSize != 0 ? info->gsVsRingItemSize : info->RingItemDwords();
    const uint32_t itemBytes = itemDwords * 4;
    for (SCInst* write : writes) {
        SCBlock* block = cfg.SplitBlockAt(write->block, write);
        SCBlock* next = cfg.SplitBlockAt(block, write->NextInBlock());
        IfThenElse* construct = cfg.InsertIfThenElse(block, write);
        SCBlock* header = construct->header;
        SCBlock* skip = header->Successor(0);
        SCBlock* after = header->Successor(1);
        SCBlock* join = construct->closing;

        auto* beyond = static_cast<SCInstVectorOpc*>(SCInst::Create(*compiler, kOpVectorCompare));
        beyond->compareCondition = kCompareGreaterOrEqual;
        beyond->SetDst(0, OPERAND_LANE_MASK_TEMP,
                       static_cast<int32_t>(ir::NextRegNumber(*compiler, OPERAND_LANE_MASK_TEMP)),
                       std::max(4, beyond->GetDstSize(0, *compiler)));
        beyond->SetSrcOperand(0, write->GetSrcOperand(0));
        beyond->SetSrcImmed(1, itemBytes - ImmediateOffset(write));
        header->Append(beyond);
        SCInst* branch = SCInst::Create(*compiler, kOpBranchOnLaneMask);
        branch->SetDst(0, OPERAND_NONE, 0, 4);
        branch->SetSrcOperand(0, beyond->GetDst(0));
        header->Append(branch);
        cfg.FindOrAddInstById(branch);

        // The write's block moves between the header and the second arm:
        // lanes past the item take the first arm, the others write and run
        // on through the second.
        cfg.MoveBlockBefore(block, after);
        join->RemoveSuccessor(block);
        block->RemoveSuccessor(next);
        header->RemoveSuccessor(after);
        if (header->SuccessorIndex(block) < 0) SCBlock::AddSuccessor(header, block);
        if (block->SuccessorIndex(after) < 0) SCBlock::AddSuccessor(block, after);
        if (join->SuccessorIndex(next) < 0) SCBlock::AddSuccessor(join, next);

        header->DomFirstChild() = skip;
        skip->Idom() = header;
        skip->DomNextSibling() = block;
        block->Idom() = header;
        block->DomNextSibling() = join;
        block->DomFirstChild() = after;
        after->Idom() = block;
        after->DomNextSibling() = nullptr;
        join->Idom() = header;
        join->DomNextSibling() = nullptr;
        join->DomFirstChild() = next;
        next->Idom() = join;
        next->DomNextSibling() = nullptr;
        block->region = construct;

        // The token the skipping lanes carry on is the one the write read.
        SCOperand* token = write->GetDst(0);
        SCInst* merged = SCInst::Create(*compiler, kOpPhi);
        merged->SetDst(0, kOperandOrderingToken, 0, kTokenBytes);
        SCOperand* previous = write->GetSrcOperand(kTokenSource);
        const bool skipFirst = join->PredecessorIndex(skip) == 0;
        merged->SetSrcOperand(0, skipFirst ? previous : token);
        merged->SetSrcOperand(1, skipFirst ? token : previous);
        join->Prepend(merged);

        SCUseList readers(ArenaAllocator<SCUseEntry>(&ir::PassArena(*compiler)));
        uses.CopyUsesOf(token, readers);
        for (const SCUseEntry& use : readers) {
            use.inst->SetSrcOperand(use.slot, merged->GetDst(0));
            uses.RemoveUse(token, use);
            uses.AddUse(merged->GetDst(0), use.inst, use.slot);
        }
    }
}

} // namespace sc
