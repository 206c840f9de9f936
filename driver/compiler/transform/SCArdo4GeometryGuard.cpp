// Geometry output writes under a per-lane bound check: a lane whose byte
// address lies at or past the end of the geometry output item does not
// write. Each write stands alone in the else arm of its own if; the write's
// ordering token is merged at the join, so the writes after it see the
// previous token on the lanes that skipped it:
//
//   before:  B: ... tok1 = buffer_store addr, ..., tok0 ...
//   after:   H: m = v_cmp_ge_u32 addr, limit; branch on m
//            T: (the lanes past the end)
//            E: tok1 = buffer_store addr, ..., tok0
//            J: tok2 = phi tok0 (from T), tok1 (from E)
//            N: ... the rest of B, reading tok2
#include "SCArdo4Transform.h"

#include "CFRegion.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstHsaMem.h"
#include "SCInstVectorAlu.h"
#include "SCOperandUseMap.h"
#include "SCShaderInfoGS.h"
#include "SCTargetInfo.h"
#include "support/ArenaAllocator.h"

#include <vector>

namespace sc {

namespace {

constexpr uint32_t kOpOutputWrite = 39;
constexpr uint32_t kOutputToken = 22;
constexpr uint32_t kOpCompareUnsigned = 607;
constexpr uint32_t kCompareGreaterOrEqual = 4;
constexpr uint32_t kOpBranchOnMask = 284;
constexpr uint32_t kOpPhi = 311;
constexpr uint32_t kPreviousTokenSlot = 4;

bool IsOutputWrite(const SCInst* inst) {
    return inst->opcode == kOpOutputWrite && inst->GetDstCount() > 0 && inst->GetDst(0) != nullptr &&
           inst->GetDstKind(0) == kOutputToken;
}

} // namespace

uint32_t SCArdo4Transform::GuardGeometryEmits() {
    MachineSession& c = *compiler;
    SCCFG& cfg = *ir::CurrentCFG(c);
    auto* info = dynamic_cast<SCShaderInfoGS*>(c.ShaderInfo());
    if (ir::CurrentStage(c) != kStageGeometry || info == nullptr || info->NeedsNewestTargetStagePath() ||
        (cfg.inputFlagA == 0 && cfg.inputFlagB == 0))
        return 0;
    std::vector<SCInst*> writes;
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            if (IsOutputWrite(inst)) writes.push_back(inst);
    if (writes.empty()) return 0;
    // The item's size follows from the ring exports, all noted by now.
    if (info->gsVsRingItemSize == 0) info->gsVsRingItemSize = info->RingItemDwords();
    SCOperandUseMap uses(c);
    uses.Build();
    const int laneMaskSize = c.TargetInfo()->GetRegKindSize(OPERAND_LANE_MASK_TEMP);
    for (SCInst* write : writes) {
        IfThenElse* construct = cfg.InsertIfThenElse(write->block, write);
        SCBlock* header = construct->header;
        SCBlock* run = header->Successor(1);
        SCBlock* join = construct->closing;
        SCBlock* rest = write->block;
        // The bound: the item's bytes less the write's own offset, which
        // the hardware adds to the address. An offset at the item's end
        // leaves no lane writing.
        const auto* buffer = dynamic_cast<const SCInstMemBuf*>(write);
        const uint32_t offset = buffer != nullptr ? buffer->offset : 0;
        SCInst* compare = SCInst::Create(c, kOpCompareUnsigned);
        if (compare == nullptr || !compare->IsCompare()) c.Fail(CompileSession::kErrorGeneric, kOpCompareUnsigned);
        static_cast<SCInstVectorOpc*>(compare)->compareCondition = kCompareGreaterOrEqual;
        compare->SetDst(0, OPERAND_LANE_MASK_TEMP, static_cast<int32_t>(ir::NextRegNumber(c, OPERAND_LANE_MASK_TEMP)),
                        laneMaskSize < 4 ? 4 : laneMaskSize);
        compare->CopySrcFrom(0, 0, write, c);
        compare->SetSrcImmed(1, info->gsVsRingItemSize * 4 - offset);
        header->Append(compare);
        SCInst* branch = SCInst::Create(c, kOpBranchOnMask);
        branch->SetDst(0, OPERAND_NONE, 0, 4);
        branch->SetSrcOperand(0, compare->GetDst(0));
        header->Append(branch);
        cfg.FindOrAddInstById(branch);
        // The write alone in the arm the lanes below the bound take.
        rest->Unlink(write);
        run->Append(write);
        write->block = run;
        SCInst* phi = SCInst::Create(c, kOpPhi);
        phi->SetDst(0, kOutputToken, 0, 4);
        phi->CopySrcFrom(0, kPreviousTokenSlot, write, c);
        phi->SetSrcOperand(1, write->GetDst(0));
        join->Append(phi);
        // Every later reader of the token reads the merged one.
        SCUseList readers{ArenaAllocator<SCUseEntry>(&ir::PassArena(c))};
        uses.CopyUsesOf(write->GetDst(0), readers);
        for (const SCUseEntry& use : readers)
            if (use.inst != phi) {
                const uint16_t subLoc = use.inst->SrcSubLoc(use.slot);
                const uint16_t size = use.inst->SrcSlotSize(use.slot);
                use.inst->SetSrcOperandSub(use.slot, phi->GetDst(0), subLoc, size, c, 0);
                uses.AddUse(phi->GetDst(0), use.inst, use.slot);
            }
    }
    cfg.VerifyAfterPass("geometry output guard");
    return static_cast<uint32_t>(writes.size());
}

} // namespace sc
