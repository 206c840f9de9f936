// Signed 32-bit vector division (670): the magnitudes are divided by the
// unsigned method and the sign and the two overflow cases selected:
//
//   q = |x| / |y|;  x / y = (x < 0) != (y < 0) ? (y == 0 ? MIN : -q)
//                                             : (y == 0 || q == MIN ? MAX : q)
//
// A constant divisor shifts for a power of two (a negative dividend biased by
// the divisor less one first, so the shift truncates toward zero) and
// otherwise divides the dividend's magnitude by the constant's.
#include "SCExpander.h"
#include "SCInst.h"

#include <bit>
#include <climits>

namespace sc {

namespace {

constexpr uint32_t kMaskAnd = 60, kMaskXor = 70, kAdd = 545, kAshr = 556, kCompareI32 = 604, kSelect = 609;
constexpr uint32_t kSDiv = 670, kMaxSigned = 787, kMove = 824, kSub = 959;
constexpr uint32_t kMin = 0x80000000u, kMax = 0x7fffffffu;

} // namespace

bool SCExpander::ExpandSDiv32(SCInst* inst, bool is16) {
    if (is16) return false;
    using V = SCVectorSource;
    const SCOperand* y = inst->GetSrcOperand(1);
    if (y != nullptr && y->IsImmediate())
        return ExpandSDivByConstant(inst, false, static_cast<int32_t>(static_cast<uint32_t>(y->payload)));
    const auto magnitude = [&](int32_t slot, SCInst*& negative) {
        negative = CompareOf(inst, kCompareI32, kCondLess, {V::Slot(slot), V::Imm(0)});
        SCInst* negated = VectorOf(inst, kSub, {V::Imm(0), V::Slot(slot)});
        return VectorOf(inst, kMaxSigned, {V::Slot(slot), V::Of(negated)});
    };
    SCInst *xn = nullptr, *yn = nullptr;
    SCInst* ax = magnitude(0, xn);
    SCInst* ay = magnitude(1, yn);
    SCInst* q = VectorOf(inst, kSDiv, {V::Of(ax), V::Of(ay)});
    SCInst* nq = VectorOf(inst, kSub, {V::Imm(0), V::Of(q)});
    SCInst* notMin = CompareOf(inst, kCompareI32, kCondNotEqual, {V::Imm(kMin), V::Of(q)});
    SCInst* nonZero = CompareOf(inst, kCompareI32, kCondNotEqual, {V::Imm(0), V::Slot(1)});
    SCInst* neg = VectorOf(inst, kSelect, {V::Imm(kMin), V::Of(nq), V::Of(nonZero)});
    SCInst* fits = NewMaskInst(kMaskAnd);
    SetSources(fits, inst, {V::Of(nonZero), V::Of(notMin)});
    InsertBefore(inst, fits);
    SCInst* pos = VectorOf(inst, kSelect, {V::Imm(kMax), V::Of(q), V::Of(fits)});
    SCInst* signs = NewMaskInst(kMaskXor);
    SetSources(signs, inst, {V::Of(xn), V::Of(yn)});
    InsertBefore(inst, signs);
    SCInst* z = Last(inst, kSelect);
    SetSources(z, inst, {V::Of(pos), V::Of(neg), V::Of(signs)});
    Complete(inst, z);
    ExpandUDiv32(q, false);
    return true;
}

bool SCExpander::ExpandSDivByConstant(SCInst* inst, bool is16, int32_t b) {
    if (is16) return false;
    using V = SCVectorSource;
    const auto finish = [&](uint32_t opcode, std::initializer_list<V> sources) {
        return FinishWith(inst, opcode, sources);
    };
    if (const SCOperand* x = inst->GetSrcOperand(0); x != nullptr && x->IsImmediate()) {
        const auto v = static_cast<int32_t>(static_cast<uint32_t>(x->payload));
        uint32_t result;
        if (b == 0)
            result = v < 0 ? kMin : kMax;
        else if (b == -1 && v == INT_MIN)
            result = kMax;
        else
            result = static_cast<uint32_t>(v / b);
        return finish(kMove, {V::Imm(result)});
    }
    const auto negative = [&] { return CompareOf(inst, kCompareI32, kCondLess, {V::Slot(0), V::Imm(0)}); };
    if (b >= 1 && std::has_single_bit(static_cast<uint32_t>(b))) {
        SCInst* a = VectorOf(inst, kAdd, {V::Imm(static_cast<uint32_t>(b) - 1), V::Slot(0)});
        SCInst* m = negative();
        SCInst* t = VectorOf(inst, kSelect, {V::Slot(0), V::Of(a), V::Of(m)});
        return finish(kAshr, {V::Imm(static_cast<uint32_t>(std::countr_zero(static_cast<uint32_t>(b)))), V::Of(t)});
    }
    if (b == 0) return finish(kSelect, {V::Imm(kMax), V::Imm(kMin), V::Of(negative())});
    if (b == -1) {
        SCInst* n = VectorOf(inst, kSub, {V::Imm(0), V::Slot(0)});
        SCInst* m = CompareOf(inst, kCompareI32, kCondEqual, {V::Slot(0), V::Imm(kMin)});
        return finish(kSelect, {V::Of(n), V::Imm(kMax), V::Of(m)});
    }
    SCInst* m = negative();
    SCInst* n = VectorOf(inst, kSub, {V::Imm(0), V::Slot(0)});
    SCInst* u = VectorOf(inst, kMaxSigned, {V::Slot(0), V::Of(n)});
    // |MIN| is MIN itself, read unsigned as 2^31.
    const uint32_t magnitude = b < 0 ? 0u - static_cast<uint32_t>(b) : static_cast<uint32_t>(b);
    SCInst* w = VectorOf(inst, kSDiv, {V::Of(u), V::Imm(magnitude)});
    SCInst* nw = VectorOf(inst, kSub, {V::Imm(0), V::Of(w)});
    if (b < 0)
        finish(kSelect, {V::Of(nw), V::Of(w), V::Of(m)});
    else
        finish(kSelect, {V::Of(w), V::Of(nw), V::Of(m)});
    ExpandUDiv32(w, false);
    return true;
}

} // namespace sc
