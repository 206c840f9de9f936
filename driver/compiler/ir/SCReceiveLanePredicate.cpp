// A receive-lane instruction reads its predicate and its lane mask as
// operands the encoder cannot express; before encoding they become a mask
// instruction, the two masks combined, and a select after the instruction:
//
//   m0, t1 = op303 p              (the predicate's lane mask)
//   m2 = op68 mask, m0            (with the instruction's own mask)
//   t3 = op924 a, p, keep, mask   ->  writes a fresh temporary
//   d  = op609 t3, keep, m2       (lanes outside the mask keep their value)
#include "IRContext.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCOperand.h"

namespace sc {

namespace {

constexpr uint32_t kPredicateMask = 303;
constexpr uint32_t kScalarAndMask = 68;
constexpr uint32_t kLaneSelect = 609;
constexpr uint32_t kPredicateSrc = 1;
constexpr uint32_t kKeepSrc = 2;
constexpr uint32_t kMaskSrc = 3;

void NewLaneMaskDst(SCInst* inst, MachineSession& compiler) {
    const int size = inst->GetDstSize(0, compiler);
    inst->SetDst(0, OPERAND_LANE_MASK_TEMP, static_cast<int32_t>(ir::NextRegNumber(compiler, OPERAND_LANE_MASK_TEMP)),
                 size < 4 ? 4 : size);
}

SCOperand* NewVectorTemp(SCInst* inst, uint32_t n, int size, MachineSession& compiler) {
    inst->SetDst(n, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(compiler, OPERAND_VECTOR_TEMP)), size);
    return inst->GetDst(n);
}

} // namespace

SCInst* SCInst::BuildPredicateMask(MachineSession& compiler) {
    SCInst* mask = Create(compiler, kPredicateMask);
    NewLaneMaskDst(mask, compiler);
    NewVectorTemp(mask, 1, 8, compiler);
    mask->CopySrcFrom(0, kPredicateSrc, this, compiler);
    SCBlock::InsertBefore(block, this, mask);
    return mask;
}

void SCInst::CombinePredicateMask(MachineSession& compiler, SCInst* maskInst, PredicateMaskRef& ref) {
    if (maskInst == nullptr) {
        ref = {GetSrcOperand(kMaskSrc), SrcSlotSize(kMaskSrc), SrcSubLoc(kMaskSrc)};
        return;
    }
    SCInst* both = Create(compiler, kScalarAndMask);
    NewLaneMaskDst(both, compiler);
    both->CopySrcFrom(0, kMaskSrc, this, compiler);
    both->SetSrcOperand(1, maskInst->GetDst(0));
    SCBlock::InsertBefore(block, this, both);
    ref = {both->GetDst(0), both->GetDst(0)->size, 0};
}

void SCInst::ApplyPredicateSelect(MachineSession& compiler, SCInst* maskInst, const PredicateMaskRef& ref) {
    // The select takes over the operand, so the readers of the old result
    // read the selected one.
    SCInst* select = Create(compiler, kLaneSelect);
    select->SetDstOperand(0, GetDst(0));
    SCOperand* result = NewVectorTemp(this, 0, 4, compiler);
    if (ref.operand != nullptr) {
        select->SetSrcOperandSub(2, ref.operand, ref.offset, ref.size, compiler, 0);
        select->SetSrcOperand(0, result);
        select->CopySrcFrom(1, kKeepSrc, this, compiler);
    } else {
        select->SetSrcOperand(2, maskInst->GetDst(0));
        select->CopySrcFrom(0, kKeepSrc, this, compiler);
        select->SetSrcOperand(1, result);
    }
    SCBlock::InsertAfter(block, this, select);
}

} // namespace sc
