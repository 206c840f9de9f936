/*
 * Replaces an instruction that computes two halves by separate instructions for the halves asked
 * for. BuildUnpackedHalves only links the new instructions and touches neither readers nor use
 * map; SplitPackedInst goes on to redirect the readers and take the packed instruction out. The
 * packed instruction is unlinked last, because its block, sources and result are needed up to
 * then.
 */
#include "SCPackedSplit.h"

#include "IRContext.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCOperand.h"
#include "SCOperandUseMap.h"
#include "SCTargetInfo.h"

#include <algorithm>

namespace sc {

namespace {

// Sources are interleaved by half: with four slots, `first` = 1 copies slots 1 and 3 into slots 0
// and 1. The packed instruction must still be linked, since its block is the insertion point.
SCInst* BuildHalf(MachineSession& compiler, SCInst* packed, uint32_t opcode, uint32_t first) {
    SCInst* half = SCInst::Create(compiler, opcode);
    half->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(compiler, OPERAND_VECTOR_TEMP)), 4);
    const uint32_t count = packed->SrcSlotCount() / 2;
    for (uint32_t i = 0; i < count; ++i) half->CopySrcFrom(i, 2 * i + first, packed, compiler);
    if (half->IsVectorAlu()) packed->CopyModifiersTo(compiler, half);
    SCBlock::InsertBefore(packed->block, packed, half);
    half->flags &= ~SCInst::FlagRemoved;
    return half;
}

} // namespace

std::pair<SCInst*, SCInst*> BuildUnpackedHalves(MachineSession& compiler, SCInst* packed, bool wantLow, bool wantHigh) {
    const uint32_t opcode = ir::Target(compiler).UnpackedOpcode(packed->opcode);
    SCInst* low = wantLow ? BuildHalf(compiler, packed, opcode, 0) : nullptr;
    SCInst* high = wantHigh ? BuildHalf(compiler, packed, opcode, 1) : nullptr;
    return {low, high};
}

std::pair<SCInst*, SCInst*> SplitPackedInst(MachineSession& compiler, SCInst* packed, Arena& arena,
                                            SCOperandUseMap& uses, bool wantLow, bool wantHigh) {
    const auto [low, high] = BuildUnpackedHalves(compiler, packed, wantLow, wantHigh);
    if (low != nullptr) uses.AddInstUses(low);
    if (high != nullptr) uses.AddInstUses(high);
    SCOperand* result = packed->GetDst(0);
    // The loop removes and adds uses as it goes, so it walks a copy rather than the live list.
    SCUseList readers{ArenaAllocator<SCUseEntry>(&arena)};
    uses.CopyUsesOf(result, readers);
    for (const SCUseEntry& use : readers) {
        SCInst* reader = use.inst;
        const uint32_t k = use.slot;
        const uint32_t at = reader->SrcSubLoc(k);
        uses.RemoveUse(result, use);
        int extend = reader->IsVectorAlu() && k <= 7 ? reader->GetSrcExtend(k) : 0;
        int size = reader->SrcSlotSize(k);
        // A slot of a fixed size reads the half as that size: the half is
        // a value of its own now, with nothing above it to extend.
        if (const int required = reader->GetSrcSize(k, compiler); required != 0) {
            size = std::min(size, required);
            extend = 0;
        }
        SCInst* half = at >= 2 ? high : low;
        if (half == nullptr) {
            reader->SetSrcImmed(k, 0);
            continue;
        }
        // Byte 3 of the packed result is byte 1 of the high half: 3 >= 2 picks `high`, 3 % 2 gives
        // 1. Instruction and slot are unchanged, so the same use entry is filed again under the
        // half.
        reader->SetSrcOperandSub(k, half->GetDst(0), static_cast<int32_t>(at % 2), size, compiler, extend);
        uses.AddUseOf(half->GetDst(0), use);
    }
    uses.RemoveInstUses(packed);
    packed->block->Unlink(packed);
    return {low, high};
}

} // namespace sc
