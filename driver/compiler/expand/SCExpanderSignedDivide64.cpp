// 64-bit signed division and remainder: the magnitudes are divided by an
// instruction of the same opcode, which the unsigned expansion takes (its
// zero divisor then gives the largest positive value), and the sign is
// applied with selects:
//
//   q = |n| / |d|;  n / d = (n ^ d) < 0 ? -q : q   (0 low dword for d = 0)
//   r = |n| % |d|;  n % d = n < 0 ? -r : r
//
// so x / 0 and x % 0 give the largest value of x's sign, and the most
// negative value divided by -1 stays itself.
#include "SCExpander.h"
#include "SCInst.h"

namespace sc {

namespace {

constexpr uint32_t kSubBorrowIn = 958, kSubBorrowOut = 959;
constexpr uint32_t kCompareI32 = 604, kCompareI64 = 605, kSelect = 609, kXor = 998, kReadFirstLane = 922;

} // namespace

SCInst* SCExpander::ApplySign64(SCInst* inst, SCInst* magnitude, SCInst* negative, SCInst*& hi) {
    SCInst* zeroDivisor = CompareBefore(inst, kCompareI64, kCondEqual);
    zeroDivisor->CopySrcFrom(0, 1, inst, *compiler);
    zeroDivisor->SetSrcImmed64(1, 0);
    SCInst* negLo = VectorBefore(inst, kSubBorrowOut);
    SetDstOperandOfKind({OPERAND_LANE_MASK_TEMP, -1, -1}, *compiler, negLo, 1);
    negLo->SetSrcImmed(0, 0);
    SetSrcTempDword(negLo, 1, magnitude, 0);
    SCInst* negHi = VectorBefore(inst, kSubBorrowIn);
    negHi->SetSrcImmed(0, 0);
    SetSrcTempDword(negHi, 1, magnitude, 1);
    negHi->SetSrcOperand(2, negLo->GetDst(1));
    // -(2^63 - 1) for a zero divisor is the most negative value once its
    // low dword is 0.
    SCInst* keptLo = VectorBefore(inst, kSelect);
    SetSrcFromInst(keptLo, 0, negLo);
    keptLo->SetSrcImmed(1, 0);
    SetSrcFromInst(keptLo, 2, zeroDivisor);
    SCInst* lo = SelectOfDwords(inst, magnitude, 0, keptLo, 0, 0, negative);
    hi = SelectOfDwords(inst, magnitude, 1, negHi, 0, 0, negative);
    if (inst->IsScalarInst()) {
        const auto read = [&](SCInst* value) {
            SCInst* r = NewScalarInst(kReadFirstLane);
            SetSrcFromInst(r, 0, value);
            InsertBefore(inst, r);
            return r;
        };
        lo = read(lo);
        hi = read(hi);
    }
    return lo;
}

SCInst* SCExpander::CombineDwordsBefore(SCInst* inst, SCInst* lo, SCInst* hi) {
    GetFirstDst(inst)->size = 8;
    SCInst* combine = Last(inst, 307);
    SetSrcFromInst(combine, 0, lo);
    SetSrcFromInst(combine, 1, hi);
    RemapDebugEntries(inst, lo, hi);
    InsertBefore(inst, combine);
    return combine;
}

bool SCExpander::ExpandSDiv64(SCInst* inst) {
    const SCOperand* divisor = inst->GetSrcOperand(1);
    if (divisor != nullptr && divisor->IsImmediate() && !inst->IsScalarInst() &&
        ExpandSDiv64ByConstant(inst, static_cast<int64_t>(divisor->payload)))
        return true;
    SCInst* ax = EmitAbs64(inst, 0);
    SCInst* ay = EmitAbs64(inst, 1);
    SCInst* q = NewVectorInst64(671);
    SetSrcFromInst(q, 0, ax);
    SetSrcFromInst(q, 1, ay);
    InsertBefore(inst, q);
    SCInst* signs = VectorBefore(inst, kXor);
    SetSrcDword(signs, 0, inst, 0, 1);
    SetSrcDword(signs, 1, inst, 1, 1);
    SCInst* negative = CompareBefore(inst, kCompareI32, kCondLess);
    SetSrcFromInst(negative, 0, signs);
    negative->SetSrcImmed(1, 0);
    SCInst* hi = nullptr;
    SCInst* lo = ApplySign64(inst, q, negative, hi);
    SCInst* combine = CombineDwordsBefore(inst, lo, hi);
    ExpandUDiv64(q);
    FinishReplacement(inst, combine);
    return true;
}

bool SCExpander::ExpandSRem64(SCInst* inst) {
    SCInst* ax = EmitAbs64(inst, 0);
    SCInst* ay = EmitAbs64(inst, 1);
    SCInst* r = NewVectorInst64(816);
    SetSrcFromInst(r, 0, ax);
    SetSrcFromInst(r, 1, ay);
    InsertBefore(inst, r);
    SCInst* negative = CompareBefore(inst, kCompareI32, kCondLess);
    SetSrcDword(negative, 0, inst, 0, 1);
    negative->SetSrcImmed(1, 0);
    SCInst* hi = nullptr;
    SCInst* lo = ApplySign64(inst, r, negative, hi);
    SCInst* combine = CombineDwordsBefore(inst, lo, hi);
    ExpandURem64(r);
    FinishReplacement(inst, combine);
    return true;
}

} // namespace sc
