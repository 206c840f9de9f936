// The early stage's packed visit. A pair of source slots fed by one permute
// that copies the low half of its second source into both halves reads
// that source directly. A signed packed multiply without clamp is the
// unsigned one (the low 16 bits of a product do not depend on the sign); a
// clamped unsigned one the generation cannot clamp is a multiply-add of
// zero, which can; a fused multiply-add whose product is zero in both
// halves is the packed add of its addend. The halves-split forms wait for
// the 16-bit operations they split into.
#include "SCExpanderEarly.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kPerm = 855, kScalarMove = 447;
// The permute selector that puts the low 16 bits of source 1 in both halves.
constexpr uint64_t kBroadcastLowHalf = 0x01000100u;
constexpr uint32_t kPackedFma = 874, kPackedAdd = 858;
constexpr uint32_t kPackedMulSigned = 899, kPackedMulUnsigned = 900, kPackedMadUnsigned = 884;

bool IsImmediateSource(const SCInst& inst, uint32_t slot) {
    const SCOperand* op = inst.GetSrcOperand(slot);
    return op != nullptr && op->IsImmediate();
}

bool IsZeroHalf(const SCInst& inst, uint32_t slot) {
    const SCOperand* op = inst.GetSrcOperand(slot);
    return op != nullptr && op->IsImmediate() && (op->payload & 0xFFFFu) == 0;
}

// The broadcast selector, as an immediate or a scalar move of one.
bool IsBroadcastSelector(const SCInst& perm) {
    const SCOperand* selector = perm.GetSrcOperand(2);
    if (selector == nullptr) return false;
    if (selector->IsImmediate()) return selector->payload == kBroadcastLowHalf;
    const SCInst* move = selector->Definer();
    if (move == nullptr || move->opcode != kScalarMove) return false;
    const SCOperand* value = move->GetSrcOperand(0);
    return value != nullptr && value->IsImmediate() && value->payload == kBroadcastLowHalf;
}

} // namespace

bool SCExpanderEarly::FoldBroadcastPairs(SCInstVectorOp3Packed& inst, bool& lowConstant, bool& highConstant) {
    bool folded = false;
    lowConstant = highConstant = true;
    for (uint32_t i = 0; i + 1 < inst.SrcSlotCount(); i += 2) {
        const SCOperand* low = inst.GetSrcOperand(i);
        const SCOperand* high = inst.GetSrcOperand(i + 1);
        const SCInst* perm = low != nullptr && !SCOperand::IsNonRegisterKind(low->kind) ? low->Definer() : nullptr;
        if (perm != nullptr && perm->opcode == kPerm && high != nullptr && high->Definer() == perm &&
            IsBroadcastSelector(*perm)) {
            for (uint32_t s = i; s < i + 2; ++s) {
                inst.SetSrcOperandSub(s, perm->GetSrcOperand(1), perm->SrcSubLoc(1), inst.SrcSlotSize(s), *compiler,
                                      inst.GetSrcExtend(s));
                inst.FoldSrcModifiersIntoImmed(s, *compiler);
            }
            folded = true;
        }
        lowConstant = lowConstant && IsImmediateSource(inst, i);
        highConstant = highConstant && IsImmediateSource(inst, i + 1);
    }
    return folded;
}

void SCExpanderEarly::VisitVectorOp3Packed(SCInstVectorOp3Packed& inst) {
    bool lowConstant = false, highConstant = false;
    if (FoldBroadcastPairs(inst, lowConstant, highConstant)) changed = 1;
    // A constant half asks for the split into the 16-bit operation.
    const bool constantHalf = lowConstant || highConstant;
    switch (inst.opcode) {
    case kPackedMulSigned:
        if (!constantHalf && !inst.Clamp()) {
            inst.opcode = kPackedMulUnsigned;
            changed = 1;
        }
        return;
    case kPackedMulUnsigned:
        if (inst.Clamp() && !inst.SupportsClamp(*compiler)) {
            inst.opcode = kPackedMadUnsigned;
            inst.SetSrcImmed16(4, 0);
            inst.SetSrcImmed16(5, 0);
            changed = 1;
        }
        return;
    case kPackedFma: {
        // Sources a (0, 1), b (2, 3) and the addend (4, 5).
        const bool lowZero = IsZeroHalf(inst, 0) || IsZeroHalf(inst, 2);
        const bool highZero = IsZeroHalf(inst, 1) || IsZeroHalf(inst, 3);
        if (constantHalf || !lowZero || !highZero) return;
        SCInst* add = Last(&inst, kPackedAdd);
        add->SetSrcImmed16(0, 0);
        add->SetSrcImmed16(1, 0);
        add->CopySrcFrom(2, 4, &inst, *compiler);
        add->CopySrcFrom(3, 5, &inst, *compiler);
        add->AsVectorAlu()->SetClamp(inst.Clamp());
        Complete(&inst, add);
        changed = 1;
        return;
    }
    default: return;
    }
}

} // namespace sc
