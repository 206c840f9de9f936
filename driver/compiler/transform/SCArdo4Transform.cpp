#include "SCArdo4Transform.h"

#include <algorithm>

#include "CFRegion.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstInternal.h"
#include "SCInstScalarAlu.h"
#include "SCShaderInfo.h"
#include "SCShaderInfoVS.h"
#include "SCTargetInfo.h"
#include "SCLaneBuilders.h"
#include "support/ArenaVector.h"

namespace sc {

namespace {

constexpr uint32_t kOpInput = 320;
constexpr uint32_t kOpLaneMaskSelect = 62; // (src0 cmp src1) ? src2 : src3, lane masks
// Its form on a generation whose lane masks are a register pair: the
// unsigned 32-bit compare selecting 64-bit values.
constexpr uint32_t kOpWideLaneMaskSelect = 387;
constexpr uint32_t kOpLaneMaskMove = 63;
constexpr uint32_t kOpExtractUnsigned = 351; // src1 = offset + (width << 16)
constexpr uint32_t kOpLowBitsMask = 354; // lane mask of the low src0 bits
constexpr uint32_t kOpBranchOnValue = 291; // src0 cmp src1, compare mode on the instruction
constexpr uint32_t kOpSubroutineTableEnd = 322;
constexpr uint32_t kOpSubroutineStart = 305;
constexpr uint32_t kOpJumpToAddress = 479; // to the 64-bit address in source 0
constexpr uint32_t kCompareEqual = 1, kCompareNotEqual = 2;
// An 8-bit field at bit 0 (first half) or bit 8 (second half).
constexpr uint32_t kFirstHalfCountField = 0x80000, kSecondHalfCountField = 0x80008;

CFRegion* InnermostFunction(CFRegion* region) {
    while (region != nullptr && !region->IsFunc()) region = region->parent;
    return region;
}

// The dominator tree is patched, not rebuilt: `block` becomes the first
// child of `idom`.
void MakeFirstDomChild(SCBlock* idom, SCBlock* block) {
    if (block->Idom() != nullptr) block->Idom()->RemoveDomChild(block);
    block->Idom() = idom;
    block->DomNextSibling() = idom->DomFirstChild();
    idom->DomFirstChild() = block;
}

void AddEdgeOnce(SCBlock* from, SCBlock* to) {
    if (from->SuccessorIndex(to) < 0) SCBlock::AddSuccessor(from, to);
}

} // namespace

void SCArdo4Transform::SetValueTableEntries(SCInst* const (&entries)[3]) {
    for (uint32_t i = 0; i < 3; ++i) valueTable[i] = entries[i];
}

void SCArdo4Transform::SetSystemValueInput(std::pair<SCInst*, uint32_t> input) {
    valueTable[5] = input.first;
    systemValueOffset = input.second;
}

bool SCArdo4Transform::OnCullingPath() const {
    const SCShaderInfo* info = compiler->ShaderInfo();
    const uint32_t hw = info->HwStageWord();
    if (hw != kHwEs && hw != kHwCullingEs) return false;
    const auto* vertexInfo = dynamic_cast<const SCShaderInfoVS*>(info);
    return vertexInfo != nullptr && vertexInfo->UsesNewestTargetStagePath() &&
           !info->UsesNewestTargetStagePathWithFlag();
}

// The entry's input definition of EXEC: what the wave starts with, which
// the set-up replaces.
SCInst* SCArdo4Transform::FindExecInput() const {
    SCBlock* entry = ir::CurrentCFG(*compiler)->MainFuncEntry();
    if (entry == nullptr) return nullptr;
    for (SCInst* inst = entry->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
        if (inst->opcode == kOpInput && inst->GetDstCount() > 0 && inst->GetDstKind(0) == OPERAND_EXEC) return inst;
    return nullptr;
}

SCInst* SCArdo4Transform::InitExecAtEntry() {
    SCShaderInfo* info = compiler->ShaderInfo();
    if (info == nullptr) return nullptr;
    SCBlock* entry = ir::CurrentCFG(*compiler)->MainFuncEntry();
    if (entry == nullptr) return nullptr;
    const uint32_t hw = info->HwStageWord();
    if (OnCullingPath()) {
        // The culling program decides per lane itself: every lane starts on.
        if (SCInst* input = FindExecInput()) entry->Unlink(input);
        SCInst* all = BuildExecAllOnes(*compiler, kOpLaneMaskMove);
        entry->InsertAfterHeaderPseudos(all);
        execInit = all;
        return all;
    }
    if (hw < kHwVs || hw == kHwCullingEs) return EmitMergedExecSetup(nullptr);
    return nullptr;
}

SCInst* SCArdo4Transform::EmitMergedExecSetup(SCInst* placeholder) {
    SCCFG& cfg = *ir::CurrentCFG(*compiler);
    SCBlock* entry = cfg.MainFuncEntry();
    SCInst* input = FindExecInput();
    const uint32_t hw = compiler->ShaderInfo()->HwStageWord();
    const bool lsHs = hw == kHwLs || hw == kHwHs;
    const bool secondHalf = hw != kHwLs && hw != kHwEs && hw != kHwCullingEs;
    SCInst* waveInfo = cfg.MarkedSlot(lsHs ? kSlotWaveInfoLsHs : kSlotWaveInfoEsGs);
    if (entry == nullptr || waveInfo == nullptr) return nullptr;

    SCInst* count = SCInst::Create(*compiler, kOpExtractUnsigned);
    if (placeholder != nullptr)
        count->SetDstOperand(0, placeholder->GetDst(0));
    else
        count->SetDst(0, OPERAND_SCALAR_TEMP, static_cast<int32_t>(ir::NextRegNumber(*compiler, OPERAND_SCALAR_TEMP)),
                      4);
    count->SetSrcOperand(0, waveInfo->GetDst(0));
    count->SetSrcImmed(1, secondHalf ? kSecondHalfCountField : kFirstHalfCountField);
    entry->InsertAfterHeaderPseudos(count);
    if (secondHalf) secondHalfCountInst = count;

    SCInst* mask = SCInst::Create(*compiler, kOpLowBitsMask);
    mask->SetDst(0, OPERAND_EXEC, 0, std::max(4, mask->GetDstSize(0, *compiler)));
    mask->SetSrcOperand(0, count->GetDst(0));
    mask->SetSrcImmed(1, 0);
    SCBlock::InsertAfter(entry, count, mask);
    execMaskSource = mask;

    // The low-bits mask of a full count would be empty on the hardware:
    // a full wave takes all lanes instead.
    const bool wide = ir::Target(*compiler).GetRegKindSize(OPERAND_LANE_MASK_TEMP) == 8;
    auto* select =
        static_cast<SCInstScalarOpc*>(SCInst::Create(*compiler, wide ? kOpWideLaneMaskSelect : kOpLaneMaskSelect));
    select->compareCondition = kCompareEqual;
    // Without the wave's own EXEC input (the expansion made none) the
    // select is EXEC's first definition.
    if (input != nullptr)
        select->SetDstOperand(0, input->GetDst(0));
    else
        select->SetDst(0, OPERAND_EXEC, 0, std::max(4, ir::Target(*compiler).GetRegKindSize(OPERAND_EXEC)));
    select->SetSrcOperand(0, count->GetDst(0));
    select->SetSrcImmed(1, compiler->ShaderInfo()->descriptor->stageKind);
    if (wide)
        select->SetSrcImmed64(2, ~uint64_t{0});
    else
        select->SetSrcImmed(2, ~uint32_t{0});
    select->SetSrcOperand(3, mask->GetDst(0));
    SCBlock::InsertAfter(entry, mask, select);

    if (input != nullptr) entry->Unlink(input);
    execInit = select;
    if (placeholder != nullptr && (placeholder->flags & SCInst::FlagRemoved) == 0) entry->Unlink(placeholder);
    return select;
}

void SCArdo4Transform::WrapSecondHalf() {
    const uint32_t hw = compiler->ShaderInfo() != nullptr ? compiler->ShaderInfo()->HwStageWord() : kHwVs;
    if (hw != kHwHs && hw != kHwGs) return;
    SCCFG& cfg = *ir::CurrentCFG(*compiler);
    SCBlock* entry = cfg.MainFuncEntry();
    SCBlock* exit = cfg.MainFuncExit();
    // Without its count there is nothing to branch on: the half keeps
    // running on every wave rather than on a made-up condition.
    if (entry == nullptr || exit == nullptr || entry->SuccessorCount() == 0 || secondHalfCountInst == nullptr) return;
    SCBlock* body = entry->Successor(0);
    // The construct goes on the entry's edge; a body that is entered from
    // elsewhere too (a loop at the top) first gets a block of its own there.
    if (body->PredecessorCount() > 1) {
        body = entry->SplitEdgeTo(body, true);
        body->region = entry->region;
    }
    CFRegion* function = InnermostFunction(entry->region);

    ArenaVector<SCBlock*> collected(&ir::PassArena(*compiler));
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
        if (b != entry && InnermostFunction(b->region) == function) collected.PushBack(b);

    SCBlock* final = cfg.NewBlockAfter(exit);
    final->region = exit->region;
    if (exit->region != nullptr) exit->region->closing = final;
    for (SCInst* inst = exit->FirstInst(); inst != nullptr;) {
        SCInst* next = inst->NextInBlock();
        if (inst->opcode == kOpSubroutineTableEnd) {
            exit->Unlink(inst);
            final->Append(inst);
        }
        inst = next;
    }

    IfThenElse* construct = cfg.InsertIfThenElse(entry, nullptr);
    SCBlock* header = construct->header;
    SCBlock* then = header->Successor(0);
    SCBlock* join = construct->closing;
    auto* branch = static_cast<SCInstInternalCF*>(SCInst::Create(*compiler, kOpBranchOnValue));
    branch->condition = kCompareNotEqual;
    branch->SetSrcOperand(0, secondHalfCountInst->GetDst(0));
    branch->SetSrcImmed(1, 0);
    header->Append(branch);
    cfg.FindOrAddInstById(branch);

    SCBlock* otherwise = header->Successor(1);
    SCBlock* bridge = then->SplitEdgeTo(join, false);
    bridge->region = construct;

    for (SCBlock* b : collected) {
        SCInst* first = b->FirstInst();
        if (first == nullptr || first->opcode != kOpSubroutineStart) {
            cfg.MoveBlockBefore(b, bridge);
            if (b->region == entry->region) b->region = construct;
        } else {
            cfg.MoveBlockAfter(b, final);
        }
    }

    // The side without threads follows the body, so the body runs on from
    // its branch and the wave lowering finds each side in one piece.
    cfg.MoveBlockBefore(otherwise, join);

    then->RemoveSuccessor(bridge);
    AddEdgeOnce(then, body);
    AddEdgeOnce(exit, bridge);
    if (!collected.Empty()) join->RemoveSuccessor(collected[0]);
    AddEdgeOnce(join, final);

    MakeFirstDomChild(then, body);
    MakeFirstDomChild(exit, bridge);
    MakeFirstDomChild(join, final);
}

SCInst* SCArdo4Transform::EmitFirstHalfExitJump() {
    SCShaderInfo* info = compiler->ShaderInfo();
    if (info == nullptr) return nullptr;
    const uint32_t hw = info->HwStageWord();
    if (hw != kHwLs && hw != kHwEs && hw != kHwCullingEs) return nullptr;
    if (hw != kHwLs && OnCullingPath()) return nullptr;
    // In merged mode the second half's code follows the first half's
    // embedded data in the same buffer; the compiler keeps no embedded data
    // yet, so the first half runs straight on into it.
    if (info->MergedStages()) return nullptr;
    SCCFG& cfg = *ir::CurrentCFG(*compiler);
    SCBlock* exit = cfg.MainFuncExit();
    SCInst* address = cfg.MarkedSlot(hw == kHwLs ? kSlotSecondHalfLs : kSlotSecondHalfEs);
    if (exit == nullptr || exit->LastInst() == nullptr || address == nullptr) return nullptr;
    SCInst* jump = SCInst::Create(*compiler, kOpJumpToAddress);
    jump->SetDst(0, OPERAND_NONE, 0, 4);
    jump->SetSrcOperand(0, address->GetDst(0));
    SCBlock::InsertBefore(exit, exit->LastInst(), jump);
    exitJump = jump;
    return jump;
}

ArenaVector<SCInst*>* SCArdo4Transform::GetHandOverValues() {
    if (handOverValues == nullptr) {
        Arena& arena = ir::InstArena(*compiler);
        handOverValues = arena.New<ArenaVector<SCInst*>>(&arena);
    }
    return handOverValues;
}

void SCArdo4Transform::ExpandExecPlaceholder() {
    SCBlock* entry = ir::CurrentCFG(*compiler)->MainFuncEntry();
    if (entry == nullptr) return;
    for (SCInst* inst = entry->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
        if (inst->opcode == kOpExecPlaceholder) {
            EmitMergedExecSetup(inst);
            return;
        }
}

} // namespace sc
