// 32-bit vector integer remainders (818 unsigned, 815 signed): the quotient
// estimate of the unsigned division, the remainder it leaves and one
// correction either way:
//
//   q = mulhi(rcp(d), x); r = x - q * d
//   r = x < q * d ? r + d : (r >= d ? r - d : r);   d == 0: all ones
//
// The signed remainder takes the sign of the dividend; by zero it gives the
// largest value of the dividend's sign, the most negative value by -1 gives 0.
#include "SCExpander.h"
#include "SCInst.h"
#include "SCTargetInfo.h"

#include <bit>

namespace sc {

namespace {

// Replaces a 32-bit remainder by an estimated quotient, a multiply, a subtract and a correction,
// or by shorter forms when the divisor is an immediate. The signed forms place an inner remainder
// on the magnitudes max(x, -x), complete the original with selects that put the sign back, and
// then have ExpandURem32 expand the inner one as unsigned. Requests for 16 bits return false
// before anything is emitted.
constexpr uint32_t kMaskAnd = 60, kAnd = 553, kAdd = 545, kCompareI32 = 604, kCompareU32 = 607, kSelect = 609;
constexpr uint32_t kUnsignedRcp = 674, kUDiv = 679, kSRem = 815, kMaxSigned = 787, kMove = 824, kMulHigh = 836;
constexpr uint32_t kMulLow = 844, kSub = 959;
constexpr uint32_t kMin = 0x80000000u, kMax = 0x7fffffffu;

} // namespace

bool SCExpander::ExpandURem32(SCInst* inst, bool is16) {
    if (is16) return false;
    using V = SCVectorSource;
    const SCOperand* d = inst->GetSrcOperand(1);
    if (d != nullptr && d->IsImmediate()) return ExpandURemByConstant(inst, false, static_cast<uint32_t>(d->payload));
    SCInst* r = VectorOf(inst, kUnsignedRcp, {V::Slot(1)});
    V x = V::Slot(0);
    // The dividend is read by several instructions, so a constant that has no inline encoding is
    // moved into a register once.
    if (const SCOperand* n = inst->GetSrcOperand(0);
        n != nullptr && n->IsImmediate() && !target->IsInlineConstant32(static_cast<uint32_t>(n->payload)))
        x = V::Of(VectorOf(inst, kMove, {V::Slot(0)}));
    // Traced for 17 % 5 with a quotient one off: q = 2 leaves rm = 7, corrected to 7 - 5 = 2; q =
    // 4 gives p = 20 and rm = -3, corrected to -3 + 5 = 2.
    SCInst* q = VectorOf(inst, kMulHigh, {V::Of(r), x});
    SCInst* p = VectorOf(inst, kMulLow, {V::Of(q), V::Slot(1)});
    SCInst* rm = VectorOf(inst, kSub, {x, V::Of(p)});
    SCInst* notOver = CompareOf(inst, kCompareU32, kCondGreaterEqual, {x, V::Of(p)});
    SCInst* rd = VectorOf(inst, kSub, {V::Of(rm), V::Slot(1)});
    SCInst* reaches = CompareOf(inst, kCompareU32, kCondGreaterEqual, {V::Of(rm), V::Slot(1)});
    // Both tests are needed: after an overshoot rm has wrapped, to 0xFFFFFFFD in the example,
    // which also compares as at least d. Without notOver, t would subtract d and cancel the d that
    // u adds.
    SCInst* both = NewMaskInst(kMaskAnd);
    SetSources(both, inst, {V::Of(notOver), V::Of(reaches)});
    InsertBefore(inst, both);
    SCInst* t = VectorOf(inst, kSelect, {V::Of(rm), V::Of(rd), V::Of(both)});
    SCInst* u = VectorOf(inst, kAdd, {V::Slot(1), V::Of(t)});
    SCInst* z = Last(inst, kSelect);
    if (inst->opcode == 818) {
        SCInst* b = VectorOf(inst, kSelect, {V::Of(u), V::Of(t), V::Of(notOver)});
        SCInst* nonZero = CompareOf(inst, kCompareI32, kCondNotEqual, {V::Imm(0), V::Slot(1)});
        SetSources(z, inst, {V::Imm(0xffffffffu), V::Of(b), V::Of(nonZero)});
    } else {
        // A signed remainder's magnitudes: its own selects handle a zero divisor.
        SetSources(z, inst, {V::Of(u), V::Of(t), V::Of(notOver)});
    }
    return Complete(inst, z);
}

bool SCExpander::ExpandURemByConstant(SCInst* inst, bool is16, uint32_t v) {
    if (is16) return false;
    using V = SCVectorSource;
    if (v <= 1) {
        SCInst* move = Last(inst, kMove);
        SetSources(move, inst, {V::Imm(v == 0 ? 0xffffffffu : 0)});
        return Complete(inst, move);
    }
    // x % 8 becomes x & 7. The instruction is rewritten and stays in the block, so false here
    // means that it was not replaced, not that nothing changed.
    if (std::has_single_bit(v)) {
        inst->opcode = kAnd;
        inst->SetSrcImmed(1, v - 1);
        return false;
    }
    // For 100 % 7 the quotient is 14 and the result 100 - 7 * 14 = 2. The division is emitted as
    // one instruction and expanded once the remainder built on it is complete.
    SCInst* q = VectorOf(inst, kUDiv, {V::Slot(0), V::Slot(1)});
    SCInst* p = VectorOf(inst, kMulLow, {V::Imm(v), V::Of(q)});
    SCInst* z = Last(inst, kSub);
    SetDstOperandOfKind({OPERAND_LANE_MASK_TEMP, -1, -1}, *compiler, z, 1);
    SetSources(z, inst, {V::Slot(0), V::Of(p)});
    Complete(inst, z);
    ExpandUDiv32(q, false);
    return true;
}

bool SCExpander::ExpandSRemByConstant(SCInst* inst, bool is16, int32_t v) {
    if (is16) return false;
    using V = SCVectorSource;
    const auto finish = [&](std::initializer_list<V> sources, uint32_t opcode) {
        return FinishWith(inst, opcode, sources);
    };
    // With both operands known the result is folded. A divisor of -1 is set apart because the most
    // negative value % -1 overflows in C++; otherwise % already takes the dividend's sign, as in
    // -7 % 3 = -1.
    if (const SCOperand* x = inst->GetSrcOperand(0); x != nullptr && x->IsImmediate()) {
        const auto u = static_cast<int32_t>(static_cast<uint32_t>(x->payload));
        uint32_t result;
        if (v == 0)
            result = u < 0 ? kMin : kMax;
        else if (v == -1)
            result = 0;
        else
            result = static_cast<uint32_t>(u % v);
        return finish({V::Imm(result)}, kMove);
    }
    SCInst* s = CompareOf(inst, kCompareI32, kCondLess, {V::Slot(0), V::Imm(0)});
    if (v == 0) return finish({V::Imm(kMax), V::Imm(kMin), V::Of(s)}, kSelect);
    SCInst* n = VectorOf(inst, kSub, {V::Imm(0), V::Slot(0)});
    SCInst* a = VectorOf(inst, kMaxSigned, {V::Slot(0), V::Of(n)});
    // Negated as unsigned, since the most negative value has no positive int32_t counterpart; it
    // becomes 0x80000000, its magnitude.
    const uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    // For -7 % 4, a is 7, rm is 7 & 3 = 3, and s picks the negated -3.
    SCInst* rm = VectorOf(inst, kSRem, {V::Of(a), V::Imm(magnitude)});
    SCInst* nr = VectorOf(inst, kSub, {V::Imm(0), V::Of(rm)});
    finish({V::Of(rm), V::Of(nr), V::Of(s)}, kSelect);
    // By a constant: a power of two rewrites it in place, others replace it.
    ExpandURem32(rm, false);
    return true;
}

bool SCExpander::ExpandSRem32(SCInst* inst, bool is16) {
    if (is16) return false;
    using V = SCVectorSource;
    const SCOperand* d = inst->GetSrcOperand(1);
    if (d != nullptr && d->IsImmediate())
        return ExpandSRemByConstant(inst, false, static_cast<int32_t>(static_cast<uint32_t>(d->payload)));
    SCInst* s = CompareOf(inst, kCompareI32, kCondLess, {V::Slot(0), V::Imm(0)});
    const auto magnitude = [&](int32_t slot) {
        SCInst* negated = VectorOf(inst, kSub, {V::Imm(0), V::Slot(slot)});
        // The most negative value negates to itself, and 0x80000000 read as unsigned is its
        // magnitude, which suits the unsigned expansion of rm.
        return VectorOf(inst, kMaxSigned, {V::Slot(slot), V::Of(negated)});
    };
    SCInst* a = magnitude(0);
    SCInst* b = magnitude(1);
    SCInst* rm = VectorOf(inst, kSRem, {V::Of(a), V::Of(b)});
    SCInst* nr = VectorOf(inst, kSub, {V::Imm(0), V::Of(rm)});
    SCInst* notMin = CompareOf(inst, kCompareI32, kCondNotEqual, {V::Imm(kMin), V::Of(rm)});
    SCInst* nonZero = CompareOf(inst, kCompareI32, kCondNotEqual, {V::Imm(0), V::Slot(1)});
    // nonZero tests the original divisor and overrides whatever rm holds for a zero one: 5 % 0
    // gives 0x7fffffff, -5 % 0 gives 0x80000000.
    SCInst* neg = VectorOf(inst, kSelect, {V::Imm(kMin), V::Of(nr), V::Of(nonZero)});
    SCInst* fits = NewMaskInst(kMaskAnd);
    SetSources(fits, inst, {V::Of(nonZero), V::Of(notMin)});
    InsertBefore(inst, fits);
    SCInst* pos = VectorOf(inst, kSelect, {V::Imm(kMax), V::Of(rm), V::Of(fits)});
    SCInst* z = Last(inst, kSelect);
    SetSources(z, inst, {V::Of(pos), V::Of(neg), V::Of(s)});
    Complete(inst, z);
    // rm carries opcode 815, so ExpandURem32 leaves out its own select for a zero divisor.
    ExpandURem32(rm, false);
    return true;
}

} // namespace sc
