// The scalar 64-bit multiply for targets without it: the low dwords'
// product from 16-bit pieces (its high half needs the carries of the middle
// products, summed in 64 bits), plus the cross products into the high dword.
#include "IRContext.h"
#include "SCExpander.h"
#include "SCInst.h"
#include "SCScalarSequence.h"

#include <bit>

namespace sc {

namespace {

constexpr uint32_t kCombine = 307, kAddSigned = 329, kAddUnsigned = 330, kAdd64 = 331, kBfeUnsigned = 351;
constexpr uint32_t kShl64 = 432, kShr = 433, kShr64 = 434, kMove = 447, kMove64 = 448, kMul = 452;

} // namespace

bool SCExpander::ExpandScalarMul64ByConstant(SCInst* inst, uint64_t v) {
    const ScalarSequence seq(*this, inst);
    const ScalarValue x = ScalarValue::Whole(inst, 0);
    if (v == 0) {
        SCInst* move = Last(inst, kMove64);
        move->SetSrcImmed64(0, 0);
        return Complete(inst, move);
    }
    if (v == 1) return seq.Finish(kMove64, {x});
    if (std::has_single_bit(v)) return seq.Finish(kShl64, {x, ScalarValue::Imm(std::countr_zero(v))});
    if (static_cast<uint32_t>(v) != 0) return false;
    SCInst* hi = seq.Op(kMul, {ScalarValue::Slot(inst, 0, 0), ScalarValue::Imm(static_cast<uint32_t>(v >> 32))});
    SCInst* lo = seq.Op(kMove, {ScalarValue::Imm(0)});
    SCInst* combine = Last(inst, kCombine);
    combine->GetDst(0)->size = 8;
    seq.SetAll(combine, {ScalarValue::Of(lo), ScalarValue::Of(hi)});
    RemapDebugEntries(inst, lo, hi);
    FinishReplacement(inst, combine);
    return true;
}

bool SCExpander::ExpandScalarMul64(SCInst* inst) {
    const SCOperand* y = inst->GetSrcOperand(1);
    if (y != nullptr && y->IsImmediate() && ExpandScalarMul64ByConstant(inst, y->payload)) return true;
    const ScalarSequence seq(*this, inst);
    const ScalarValue xl = ScalarValue::Slot(inst, 0, 0), xh = ScalarValue::Slot(inst, 0, 1);
    const ScalarValue yl = ScalarValue::Slot(inst, 1, 0), yh = ScalarValue::Slot(inst, 1, 1);
    const auto of = [](SCInst* i) { return ScalarValue::Of(i); };
    const ScalarValue low16 = ScalarValue::Imm(0x100000);
    // The 8-byte temporaries take numbers from the scalar counter: a number
    // of another kind's counter could be one a 4-byte temporary has.
    const auto wide = [&](uint32_t opcode, std::initializer_list<ScalarValue> values) {
        SCInst* w = NewScalarInst(opcode);
        w->GetDst(0)->size = 8;
        seq.SetAll(w, values);
        InsertBefore(inst, w);
        return w;
    };

    SCInst* t1 = seq.Op(kMul, {xl, yh});
    SCInst* t2 = seq.Op(kMul, {xh, yl});
    SCInst* cross = seq.Op(kAddSigned, {of(t1), of(t2)});
    SCInst* a1 = seq.Op(kShr, {xl, ScalarValue::Imm(16)});
    SCInst* a0 = seq.Op(kBfeUnsigned, {xl, low16});
    SCInst* b1 = seq.Op(kShr, {yl, ScalarValue::Imm(16)});
    SCInst* b0 = seq.Op(kBfeUnsigned, {yl, low16});
    SCInst* p00 = seq.Op(kMul, {of(a0), of(b0)});
    SCInst* s = seq.Op(kShr, {of(p00), ScalarValue::Imm(16)});
    SCInst* p01 = seq.Op(kMul, {of(a0), of(b1)});
    SCInst* p10 = seq.Op(kMul, {of(a1), of(b0)});
    SCInst* w01 = wide(kCombine, {of(p01), ScalarValue::Imm(0)});
    SCInst* w10 = wide(kCombine, {of(p10), ScalarValue::Imm(0)});
    SCInst* m = wide(kAdd64, {of(w01), of(w10)});
    SCInst* ws = wide(kCombine, {of(s), ScalarValue::Imm(0)});
    SCInst* m2 = wide(kAdd64, {of(ws), of(m)});
    SCInst* carry = wide(kShr64, {of(m2), ScalarValue::Imm(16)});
    SCInst* p11 = seq.Op(kMul, {of(a1), of(b1)});
    SCInst* hl = seq.Op(kAddUnsigned, {of(p11), ScalarValue{nullptr, carry->GetDst(0), 0, 4, 0}});
    SCInst* hi = seq.Op(kAddSigned, {of(cross), of(hl)});
    SCInst* lo = seq.Op(kMul, {xl, yl});
    SCInst* combine = Last(inst, kCombine);
    combine->GetDst(0)->size = 8;
    seq.SetAll(combine, {of(lo), of(hi)});
    RemapDebugEntries(inst, lo, hi);
    FinishReplacement(inst, combine);
    return true;
}

} // namespace sc
