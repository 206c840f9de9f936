// The early stage's three-source and compare visits: a carry or borrow read
// as a value becomes the carry form and a select of 0 or 1, and the float
// compare-select a compare into a lane mask and a select. A signed add or
// subtract that does not saturate is the plain one: the generations without
// the signed forms encode the plain ones (with a carry the legaliser gives
// them), and the newest encodes them in the short form.
//
//   t0 = op543 a, b      =>   t0 = op545 a, b      (no clamp; 964 => 965)
//   t0 = op579 a, b      =>   t1, m = op537 a, b;  t0 = op609 #0, #1, m
//   t0 = op584.cc a, b, c, d   =>   m = op601.cc a, b;  t0 = op609 c, d, m
#include "IRContext.h"
#include "SCBlock.h"
#include "SCExpanderEarly.h"
#include "SCInstBuilders.h"
#include "SCInstVectorAlu.h"

namespace sc {

namespace {

constexpr uint32_t kBorrowValue = 578, kCarryValue = 579, kAddCarryOut = 537, kSubBorrowOut = 959;
constexpr uint32_t kCompareSelect = 584, kCompareF32 = 601, kSelect = 609;
constexpr uint32_t kSignedAdd = 543, kSignedSub = 964, kAdd = 545, kSub = 965;
// Flag word bits 0-26 go with the operation to its replacement.
constexpr uint32_t kCopiedFlags = 0x07ffffffu;

} // namespace

void SCExpanderEarly::VisitVectorOp3(SCInstVectorOp3& inst) {
    switch (inst.opcode) {
    case kBorrowValue: changed |= ExpandCarryToValue(&inst, true); return;
    case kCarryValue: changed |= ExpandCarryToValue(&inst, false); return;
    case kSignedAdd: changed |= ExpandSignedAsPlain(&inst, kAdd); return;
    case kSignedSub: changed |= ExpandSignedAsPlain(&inst, kSub); return;
    default: return;
    }
}

bool SCExpanderEarly::ExpandSignedAsPlain(SCInst* inst, uint32_t plain) {
    const SCInstVectorAlu* alu = inst->AsVectorAlu();
    if (alu == nullptr || alu->Clamp()) return false;
    SCInst* last = Last(inst, plain);
    last->flags = (last->flags & ~kCopiedFlags) | (inst->flags & kCopiedFlags & ~SCInst::FlagRemoved);
    CopySrcWithModifiers(last, 0, inst, 0);
    CopySrcWithModifiers(last, 1, inst, 1);
    return Complete(inst, last);
}

bool SCExpanderEarly::ExpandCarryToValue(SCInst* inst, bool borrow) {
    MachineSession& c = *compiler;
    SCOperand* result = inst->GetDst(0);
    inst->opcode = borrow ? kSubBorrowOut : kAddCarryOut;
    SetDstOperandOfKind({OPERAND_LANE_MASK_TEMP, -1, -1}, c, inst, 1);
    SCInst* select = NewInstOfOpcode(c, kSelect);
    select->SetDstOperand(0, result);
    select->SetSrcImmed(0, 0);
    select->SetSrcImmed(1, 1);
    select->SetSrcOperand(2, inst->GetDst(1));
    SCBlock::InsertAfter(inst->block, inst, select);
    // The sum or difference itself goes to a temporary nothing reads.
    SetDstOperandOfKind({OPERAND_VECTOR_TEMP, -1, -1}, c, inst, 0);
    return true;
}

void SCExpanderEarly::VisitVectorOpc(SCInstVectorOpc& inst) {
    if (inst.opcode == kCompareSelect) changed |= ExpandCompareSelect(&inst);
}

bool SCExpanderEarly::ExpandCompareSelect(SCInst* inst) {
    SCInst* compare = CompareBefore(inst, kCompareF32, inst->GetCondition());
    CopySrcWithModifiers(compare, 0, inst, 0);
    CopySrcWithModifiers(compare, 1, inst, 1);
    if (SCInstVectorAlu* alu = compare->AsVectorAlu())
        if (const SCInstVectorAlu* from = inst->AsVectorAlu()) alu->denormMode = from->denormMode;
    SCInst* select = Last(inst, kSelect);
    CopySrcWithModifiers(select, 0, inst, 2);
    CopySrcWithModifiers(select, 1, inst, 3);
    SetSrcFromInst(select, 2, compare);
    return Complete(inst, select);
}

} // namespace sc
