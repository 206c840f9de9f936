// The early stage's three-source, two-source and compare visits: a carry or
// borrow read as a value becomes the carry form and a select of 0 or 1, the
// float compare-select a compare into a lane mask and a select, and a clamped
// 24-bit multiply the generation cannot clamp (and has no 64-bit
// multiply-add for) the saturated 64-bit product. A signed add or
// subtract that does not saturate is the plain one: the generations without
// the signed forms encode the plain ones (with a carry the legaliser gives
// them), and the newest encodes them in the short form.
//
//   t0 = op543 a, b      =>   t0 = op545 a, b      (no clamp; 964 => 965)
//
// A saturating one the target cannot encode is the plain one, with the limit
// of the first operand's sign where the wrapped result's sign shows an
// overflow (for the subtract, y = a ^ b):
//
//   t0 = op543 a, b clamp  =>  s = op545 a, b;  x = op998 a, s;  y = op998 b, s
//                              o = op553 x, y;  m = op604.gt #0, o
//                              n = op604.gt #0, a;  k = op609 #0, #1, n
//                              l = op545 #0x7fffffff, k;  t0 = op609 s, l, m
//   t0 = op579 a, b      =>   t1, m = op537 a, b;  t0 = op609 #0, #1, m
//   t0 = op584.cc a, b, c, d   =>   m = op601.cc a, b;  t0 = op609 c, d, m
#include "IRContext.h"
#include "SCBlock.h"
#include "SCExpanderEarly.h"
#include "SCInstBuilders.h"
#include "SCInstVectorAlu.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kBorrowValue = 578, kCarryValue = 579, kAddCarryOut = 537, kSubBorrowOut = 959;
constexpr uint32_t kCompareSelect = 584, kCompareF32 = 601, kSelect = 609;
constexpr uint32_t kSignedAdd = 543, kSignedSub = 964, kAdd = 545, kSub = 965;
constexpr uint32_t kMulI24 = 839, kMulU24 = 846, kMadI24 = 761, kMadU24 = 773;
constexpr uint32_t kAnd = 553, kXor = 998, kCompareI32 = 604, kGreater = 3;
// Flag word bits 0-26 go with the operation to its replacement, but for
// those its own operands set.
constexpr uint32_t kCopiedFlags = 0x07ffffffu & ~SCInst::kOwnOperandFlags;

} // namespace

void SCExpanderEarly::VisitVectorOp3(SCInstVectorOp3& inst) {
    switch (inst.opcode) {
    case kBorrowValue: changed |= ExpandCarryToValue(&inst, true); return;
    case kCarryValue: changed |= ExpandCarryToValue(&inst, false); return;
    case kSignedAdd: changed |= ExpandSignedAsPlain(&inst, kAdd); return;
    case kSignedSub: changed |= ExpandSignedAsPlain(&inst, kSub); return;
    case kMadI24:
    case kMadU24: changed |= ExpandUnclampableMul24(&inst, false); return;
    // The half multiply-adds, as the single separately rounded one, where
    // the target has neither them nor the half add.
    case 700:
    case 703:
    case 757:
    case 765:
        if (!target->IsOpcodeNative(inst.opcode, false) && !target->IsOpcodeNative(539, false))
            changed |= ExpandHalfViaFloat(&inst, 758);
        return;
    // The half division fix-up as the single one, on the same condition.
    case 663:
        if (!target->IsOpcodeNative(663, false) && !target->IsOpcodeNative(539, false))
            changed |= ExpandHalfViaFloat(&inst, 664);
        return;
    default: return;
    }
}

void SCExpanderEarly::VisitVectorOp2(SCInstVectorOp2& inst) {
    // No generation divides floats: the divisions are always expanded.
    if (inst.opcode == 658 || inst.opcode == 660 || inst.opcode == 662 || inst.opcode == 673 || inst.opcode == 675) {
        ExpandFloatDivide(&inst);
        changed = 1;
        return;
    }
    if (inst.opcode == kMulI24 || inst.opcode == kMulU24) {
        changed |= ExpandUnclampableMul24(&inst, false);
        return;
    }
    // The two-source half float operations whose single form exists, as
    // (half, single) pairs: add, scaling by a power of two, maximum, minimum,
    // multiply, subtract.
    static constexpr uint32_t kViaFloat[][2] = {{539, 540}, {727, 728}, {783, 784}, {806, 807}, {831, 832}, {961, 962}};
    for (const auto& [half, single] : kViaFloat)
        if (inst.opcode == half && !target->IsOpcodeNative(half, false)) changed |= ExpandHalfViaFloat(&inst, single);
}

bool SCExpanderEarly::ExpandSignedAsPlain(SCInst* inst, uint32_t plain) {
    const SCInstVectorAlu* alu = inst->AsVectorAlu();
    if (alu == nullptr) return false;
    if (alu->Clamp()) return ExpandSaturatingSigned(inst, plain);
    SCInst* last = Last(inst, plain);
    last->flags = (last->flags & ~kCopiedFlags) | (inst->flags & kCopiedFlags & ~SCInst::FlagRemoved);
    CopySrcWithModifiers(last, 0, inst, 0);
    CopySrcWithModifiers(last, 1, inst, 1);
    return Complete(inst, last);
}

bool SCExpanderEarly::ExpandSaturatingSigned(SCInst* inst, uint32_t plain) {
    const SCInstVectorAlu* alu = inst->AsVectorAlu();
    // Integer operations take no source modifiers; one that has them is not
    // an operation this rewrites.
    if (target->IsOpcodeNative(inst->opcode, false) || alu->negMask != 0 || alu->absMask != 0) return false;
    SCInst* wrapped = VectorBefore(inst, plain);
    CopySrcWithModifiers(wrapped, 0, inst, 0);
    CopySrcWithModifiers(wrapped, 1, inst, 1);
    SCInst* x = VectorBefore(inst, kXor);
    CopySrcWithModifiers(x, 0, inst, 0);
    SetSrcFromInst(x, 1, wrapped);
    SCInst* y = VectorBefore(inst, kXor);
    if (plain == kAdd) {
        CopySrcWithModifiers(y, 0, inst, 1);
        SetSrcFromInst(y, 1, wrapped);
    } else {
        CopySrcWithModifiers(y, 0, inst, 0);
        CopySrcWithModifiers(y, 1, inst, 1);
    }
    SCInst* both = VectorBefore(inst, kAnd);
    SetSrcFromInst(both, 0, x);
    SetSrcFromInst(both, 1, y);
    SCInst* overflow = CompareBefore(inst, kCompareI32, kGreater);
    overflow->SetSrcImmed(0, 0);
    SetSrcFromInst(overflow, 1, both);
    SCInst* negative = CompareBefore(inst, kCompareI32, kGreater);
    negative->SetSrcImmed(0, 0);
    CopySrcWithModifiers(negative, 1, inst, 0);
    SCInst* below = VectorBefore(inst, kSelect);
    below->SetSrcImmed(0, 0);
    below->SetSrcImmed(1, 1);
    SetSrcFromInst(below, 2, negative);
    SCInst* limit = VectorBefore(inst, kAdd);
    limit->SetSrcImmed(0, 0x7fffffffu);
    SetSrcFromInst(limit, 1, below);
    SCInst* last = Last(inst, kSelect);
    last->flags = (last->flags & ~kCopiedFlags) | (inst->flags & kCopiedFlags & ~SCInst::FlagRemoved);
    SetSrcFromInst(last, 0, wrapped);
    SetSrcFromInst(last, 1, limit);
    SetSrcFromInst(last, 2, overflow);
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
    if (inst.opcode == kCompareSelect)
        changed |= ExpandCompareSelect(&inst);
    else
        changed |= WidenHalfCompare(&inst);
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
