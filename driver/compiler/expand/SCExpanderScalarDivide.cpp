// Scalar integer division and remainder by constants, for targets whose
// scalar unit has no divide: the quotient is the high half of a product with
// a reciprocal chosen as Granlund and Montgomery choose it, with a pre-shift
// for even divisors or an add-and-halve step for the 33-bit multipliers.
//
//   st0 = op402 s0, #7   =>  st1 = op451 s0, #0x24924925
//                            st2 = op492 s0, st1; st3 = op433 st2, #1
//                            st4 = op329 st3, st1; st0 = op433 st4, #2
//
// Where the generation has no scalar high multiply, that product is built
// from 16-bit pieces.
#include "IRContext.h"
#include "SCDivisionRecipe.h"
#include "SCExpander.h"
#include "SCInst.h"
#include "SCScalarSequence.h"
#include "SCTargetInfo.h"

#include <bit>

namespace sc {

namespace {

constexpr uint32_t kAddSigned = 329, kAddUnsigned = 330, kAnd = 338, kAshr = 341, kBfeUnsigned = 351;
constexpr uint32_t kSelectSigned = 384, kSelectUnsigned = 386;
constexpr uint32_t kSDiv = 400, kUDiv = 402, kSRem = 441;
constexpr uint32_t kShl = 431, kShr = 433, kMaxSigned = 435, kMove = 447, kMulHigh = 451, kMul = 452;
constexpr uint32_t kSubSigned = 492, kSubUnsigned = 493, kXor = 505;
// Set by the option that skips the bounds checks of integer division.
constexpr unsigned kOptionSkipDivisionBoundsCheck = 190;
constexpr uint32_t kEqual = 1, kLess = 5;

} // namespace

namespace {

struct Multiplier {
    uint64_t high;
    uint32_t post;
    uint32_t l;
};

Multiplier ChooseMultiplier(uint32_t w, uint32_t extra) {
    uint32_t l = 0;
    while (l < 32 && (1ull << l) < w) ++l;
    const uint64_t base = ((1ull << l) - w) << 32;
    uint64_t high = (base + (1ull << (l + extra))) / w + (1ull << 32);
    uint64_t low = base / w + (1ull << 32);
    uint32_t post = l;
    while (low / 2 < high / 2 && post > 0) {
        low /= 2;
        high /= 2;
        --post;
    }
    return {high, post, l};
}

} // namespace

SCDivisionRecipe DivisionRecipeFor(uint32_t v) {
    const Multiplier m = ChooseMultiplier(v, 0);
    if (m.high < (1ull << 32)) return {static_cast<uint32_t>(m.high), 0, m.post, false};
    if (v & 1u) return {static_cast<uint32_t>(m.high), 0, m.l - 1, true};
    const uint32_t pre = static_cast<uint32_t>(std::countr_zero(v));
    const Multiplier even = ChooseMultiplier(v >> pre, pre);
    return {static_cast<uint32_t>(even.high), pre, even.post, false};
}

SCInst* SCExpander::EmitScalarMulByConstant(SCInst* before, SCInst* value, uint32_t k) {
    if (k == 0) return nullptr;
    if (k == 1) return value;
    ScalarSequence seq(*this, before);
    if (std::has_single_bit(k))
        return seq.Op(kShl, {ScalarValue::Of(value), ScalarValue::Imm(static_cast<uint32_t>(std::countr_zero(k)))});
    return seq.Op(kMul, {ScalarValue::Of(value), ScalarValue::Imm(k)});
}

bool SCExpander::ExpandScalarUDivByConstant(SCInst* inst, uint32_t v) {
    const ScalarSequence seq(*this, inst);
    const ScalarValue x = ScalarValue::Slot(inst, 0);
    if (v == 0) return seq.Rewrite(kMaxSigned, {ScalarValue::Imm(~0u), ScalarValue::Imm(~0u)});
    if (std::has_single_bit(v))
        return seq.Rewrite(kShr, {x, ScalarValue::Imm(static_cast<uint32_t>(std::countr_zero(v)))});

    const SCDivisionRecipe r = DivisionRecipeFor(v);
    ScalarValue n = x;
    if (r.pre > 0) n = ScalarValue::Of(seq.Op(kShr, {x, ScalarValue::Imm(r.pre)}));

    if (target->IsOpcodeSupported(kMulHigh)) {
        if (r.addForm) {
            SCInst* t = seq.Op(kMulHigh, {x, ScalarValue::Imm(r.multiplier)});
            SCInst* d = seq.Op(kSubSigned, {x, ScalarValue::Of(t)});
            SCInst* h = seq.Op(kShr, {ScalarValue::Of(d), ScalarValue::Imm(1)});
            SCInst* a = seq.Op(kAddSigned, {ScalarValue::Of(h), ScalarValue::Of(t)});
            return seq.Rewrite(kShr, {ScalarValue::Of(a), ScalarValue::Imm(r.post)});
        }
        if (r.post == 0) return seq.Finish(kMulHigh, {n, ScalarValue::Imm(r.multiplier)});
        SCInst* t = seq.Op(kMulHigh, {n, ScalarValue::Imm(r.multiplier)});
        TransferDebugEntries(inst, t);
        return seq.Rewrite(kShr, {ScalarValue::Of(t), ScalarValue::Imm(r.post)});
    }

    // mulhi(n, e) from 16-bit halves; the products of the top bits of the
    // halves of e are left out of the middle sum so it cannot overflow, and
    // added back with the carry out of bit 16.
    const uint32_t e = r.multiplier, el = e & 0xffffu, eh = e >> 16;
    SCInst* bm = seq.Op(kMove, {ScalarValue::Imm(0x100000)});
    SCInst* nl = seq.Op(kBfeUnsigned, {n, ScalarValue::Of(bm)});
    SCInst* nh = seq.Op(kShr, {n, ScalarValue::Imm(16)});
    const auto product = [&](SCInst* value, uint32_t k) {
        SCInst* p = EmitScalarMulByConstant(inst, value, k);
        return p != nullptr ? ScalarValue::Of(p) : ScalarValue::Imm(0);
    };
    const ScalarValue p0 = product(nl, el);
    const ScalarValue p1 = product(nl, eh & 0x7fffu);
    const ScalarValue p2 = product(nh, el & 0x7fffu);
    const ScalarValue p3 = product(nh, eh);
    SCInst* u = seq.Op(kAddUnsigned, {p1, p2});
    SCInst* s0 = seq.Op(kShr, {p0, ScalarValue::Imm(16)});
    SCInst* w = seq.Op(kAddUnsigned, {ScalarValue::Of(s0), ScalarValue::Of(u)});
    SCInst* wHigh;
    const bool elTop = (el & 0x8000u) != 0, ehTop = (eh & 0x8000u) != 0;
    if (elTop || ehTop) {
        SCInst* f = seq.Op(kShr, {ScalarValue::Of(w), ScalarValue::Imm(15)});
        SCInst* g = f;
        if (elTop) g = seq.Op(kAddUnsigned, {ScalarValue::Of(g), ScalarValue::Of(nh)});
        if (ehTop) g = seq.Op(kAddUnsigned, {ScalarValue::Of(g), ScalarValue::Of(nl)});
        wHigh = seq.Op(kShr, {ScalarValue::Of(g), ScalarValue::Imm(1)});
    } else {
        wHigh = seq.Op(kShr, {ScalarValue::Of(w), ScalarValue::Imm(16)});
    }
    if (r.addForm) {
        SCInst* q = seq.Op(kAddUnsigned, {ScalarValue::Of(wHigh), p3});
        SCInst* d = seq.Op(kSubSigned, {x, ScalarValue::Of(q)});
        SCInst* f = seq.Op(kShr, {ScalarValue::Of(d), ScalarValue::Imm(1)});
        SCInst* g = seq.Op(kAddSigned, {ScalarValue::Of(f), ScalarValue::Of(q)});
        return seq.Rewrite(kShr, {ScalarValue::Of(g), ScalarValue::Imm(r.post)});
    }
    if (r.post == 0) return seq.Rewrite(kAddUnsigned, {ScalarValue::Of(wHigh), p3});
    SCInst* q = seq.Op(kAddUnsigned, {ScalarValue::Of(wHigh), p3});
    return seq.Rewrite(kShr, {ScalarValue::Of(q), ScalarValue::Imm(r.post)});
}

bool SCExpander::ExpandScalarURemByConstant(SCInst* inst, uint32_t v) {
    const ScalarSequence seq(*this, inst);
    if (v == 0) return seq.Rewrite(kMaxSigned, {ScalarValue::Imm(~0u), ScalarValue::Imm(~0u)});
    const ScalarValue x = ScalarValue::Slot(inst, 0);
    if (std::has_single_bit(v)) return seq.Rewrite(kAnd, {x, ScalarValue::Imm(v - 1)});
    const ScalarValue y = ScalarValue::Slot(inst, 1);
    SCInst* q = seq.Op(kUDiv, {x, y});
    SCInst* m = seq.Op(kMul, {ScalarValue::Of(q), y});
    seq.Rewrite(kSubUnsigned, {x, ScalarValue::Of(m)});
    return ExpandScalarUDivByConstant(q, v);
}

namespace {

// What the signed forms give for constant operands; a zero divisor gives the
// saturated value of the dividend's sign.
uint32_t FoldSigned(int32_t x, int32_t v, bool remainder) {
    if (v == 0) return x < 0 ? 0x80000000u : 0x7fffffffu;
    if (v == -1 && x == INT32_MIN) return remainder ? 0u : 0x7fffffffu;
    return static_cast<uint32_t>(remainder ? x % v : x / v);
}

uint32_t Magnitude(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

} // namespace

bool SCExpander::ExpandScalarSDivByConstant(SCInst* inst, int32_t v) {
    const ScalarSequence seq(*this, inst);
    const ScalarValue x = ScalarValue::Slot(inst, 0);
    const SCOperand* xo = inst->GetSrcOperand(0);
    if (xo != nullptr && xo->IsImmediate())
        return seq.Finish(kMove, {ScalarValue::Imm(FoldSigned(static_cast<int32_t>(xo->payload), v, false))});
    const ScalarValue zero = ScalarValue::Imm(0);
    if (v >= 1 && std::has_single_bit(static_cast<uint32_t>(v))) {
        SCInst* t = seq.Op(kAddSigned, {ScalarValue::Imm(static_cast<uint32_t>(v) - 1), x});
        SCInst* s = seq.Select(kSelectSigned, kLess, x, zero, ScalarValue::Of(t), x);
        return seq.Rewrite(
            kAshr,
            {ScalarValue::Of(s), ScalarValue::Imm(static_cast<uint32_t>(std::countr_zero(static_cast<uint32_t>(v))))});
    }
    if (v == -1) {
        SCInst* n = seq.Op(kSubSigned, {zero, x});
        return seq.Finish(kSelectSigned,
                          {x, ScalarValue::Imm(0x80000000u), ScalarValue::Imm(0x7fffffffu), ScalarValue::Of(n)},
                          kEqual);
    }
    if (v == 0)
        return seq.Finish(kSelectSigned, {x, zero, ScalarValue::Imm(0x80000000u), ScalarValue::Imm(0x7fffffffu)},
                          kLess);
    SCInst* sg = seq.Select(kSelectSigned, kLess, x, zero, zero, ScalarValue::Imm(1));
    SCInst* n = seq.Op(kSubSigned, {zero, x});
    SCInst* ax = seq.Op(kMaxSigned, {x, ScalarValue::Of(n)});
    SCInst* q = seq.Op(kSDiv, {ScalarValue::Of(ax), ScalarValue::Imm(Magnitude(v))});
    SCInst* nq = seq.Op(kSubSigned, {zero, ScalarValue::Of(q)});
    seq.Finish(kSelectUnsigned,
               {ScalarValue::Imm(v < 0 ? 1u : 0u), ScalarValue::Of(sg), ScalarValue::Of(nq), ScalarValue::Of(q)},
               kEqual);
    return ExpandScalarUDivByConstant(q, Magnitude(v));
}

bool SCExpander::ExpandScalarSRemByConstant(SCInst* inst, int32_t v) {
    const ScalarSequence seq(*this, inst);
    const ScalarValue x = ScalarValue::Slot(inst, 0);
    const SCOperand* xo = inst->GetSrcOperand(0);
    if (xo != nullptr && xo->IsImmediate())
        return seq.Finish(kMove, {ScalarValue::Imm(FoldSigned(static_cast<int32_t>(xo->payload), v, true))});
    const ScalarValue zero = ScalarValue::Imm(0);
    if (v == 0)
        return seq.Finish(kSelectSigned, {x, zero, ScalarValue::Imm(0x80000000u), ScalarValue::Imm(0x7fffffffu)},
                          kLess);
    SCInst* n = seq.Op(kSubSigned, {zero, x});
    SCInst* ax = seq.Op(kMaxSigned, {x, ScalarValue::Of(n)});
    SCInst* r = seq.Op(kSRem, {ScalarValue::Of(ax), ScalarValue::Imm(Magnitude(v))});
    SCInst* nr = seq.Op(kSubSigned, {zero, ScalarValue::Of(r)});
    seq.Finish(kSelectSigned, {x, zero, ScalarValue::Of(nr), ScalarValue::Of(r)}, kLess);
    return ExpandScalarURemByConstant(r, Magnitude(v));
}

namespace {

const SCOperand* ImmediateDivisor(const SCInst* inst) {
    const SCOperand* y = inst->SrcSlotCount() > 1 ? inst->GetSrcOperand(1) : nullptr;
    return y != nullptr && y->IsImmediate() ? y : nullptr;
}

} // namespace

bool SCExpander::ExpandScalarUDiv(SCInst* inst) {
    const SCOperand* y = ImmediateDivisor(inst);
    if (y != nullptr) return ExpandScalarUDivByConstant(inst, static_cast<uint32_t>(y->payload));
    return ExpandScalarDivisionLoop(inst, false);
}

bool SCExpander::ExpandScalarURem(SCInst* inst) {
    const SCOperand* y = ImmediateDivisor(inst);
    if (y != nullptr) return ExpandScalarURemByConstant(inst, static_cast<uint32_t>(y->payload));
    return ExpandScalarDivisionLoop(inst, true);
}

bool SCExpander::ExpandScalarSDiv(SCInst* inst) {
    const SCOperand* yo = ImmediateDivisor(inst);
    if (yo != nullptr) return ExpandScalarSDivByConstant(inst, static_cast<int32_t>(yo->payload));
    const ScalarSequence seq(*this, inst);
    const ScalarValue x = ScalarValue::Slot(inst, 0), y = ScalarValue::Slot(inst, 1);
    const ScalarValue zero = ScalarValue::Imm(0);
    const auto of = [](SCInst* i) { return ScalarValue::Of(i); };
    // The quotient's sign is the top bit of x ^ y.
    SCInst* sx = seq.Op(kXor, {x, y});
    SCInst* ax = seq.Op(kMaxSigned, {x, of(seq.Op(kSubSigned, {zero, x}))});
    SCInst* ay = seq.Op(kMaxSigned, {y, of(seq.Op(kSubSigned, {zero, y}))});
    SCInst* q = seq.Op(kSDiv, {of(ax), of(ay)});
    SCInst* nq = seq.Op(kSubSigned, {zero, of(q)});
    if (ir::TestOption(*compiler, kOptionSkipDivisionBoundsCheck)) {
        seq.Finish(kSelectSigned, {of(sx), zero, of(nq), of(q)}, kLess);
    } else {
        SCInst* g = seq.Select(kSelectSigned, kEqual, y, zero, ScalarValue::Imm(0x80000000u), of(nq));
        SCInst* h = seq.Select(kSelectSigned, kEqual, ScalarValue::Imm(0x80000000u), of(q),
                               ScalarValue::Imm(0x7fffffffu), of(q));
        seq.Finish(kSelectSigned, {of(sx), zero, of(g), of(h)}, kLess);
    }
    return ExpandScalarUDiv(q);
}

bool SCExpander::ExpandScalarSRem(SCInst* inst) {
    const SCOperand* yo = ImmediateDivisor(inst);
    if (yo != nullptr) return ExpandScalarSRemByConstant(inst, static_cast<int32_t>(yo->payload));
    const ScalarSequence seq(*this, inst);
    const ScalarValue x = ScalarValue::Slot(inst, 0), y = ScalarValue::Slot(inst, 1);
    const ScalarValue zero = ScalarValue::Imm(0);
    const auto of = [](SCInst* i) { return ScalarValue::Of(i); };
    SCInst* ax = seq.Op(kMaxSigned, {x, of(seq.Op(kSubSigned, {zero, x}))});
    SCInst* ay = seq.Op(kMaxSigned, {y, of(seq.Op(kSubSigned, {zero, y}))});
    SCInst* r = seq.Op(kSRem, {of(ax), of(ay)});
    SCInst* nr = seq.Op(kSubSigned, {zero, of(r)});
    seq.Finish(kSelectSigned, {x, zero, of(nr), of(r)}, kLess);
    return ExpandScalarURem(r);
}

} // namespace sc
