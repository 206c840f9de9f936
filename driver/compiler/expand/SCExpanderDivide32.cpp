// Unsigned 32-bit vector division (679): no generation divides integers.
// A constant divisor becomes a multiply-high by its reciprocal and shifts; a
// register one the fixed-point reciprocal of the divisor (674, refined in
// integer arithmetic), its product with the dividend, and one correction:
//
//   q0 = mulhi(rcp(d), n); r0 = n - q0 * d
//   q  = n < q0 * d ? q0 - 1 : (r0 >= d ? q0 + 1 : q0);   d == 0: all ones
#include "IRContext.h"
#include "SCBlock.h"
#include "SCDivisionRecipe.h"
#include "SCExpander.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCScalarSequence.h"
#include "SCTargetInfo.h"

#include <bit>

namespace sc {

namespace {

constexpr uint32_t kMaskAnd = 60, kAddUnsigned = 330, kSelectUnsigned = 386, kMulHighScalar = 451;
constexpr uint32_t kMulLowScalar = 452, kSubScalar = 493, kAdd = 545, kCompareI32 = 604, kCompareU32 = 607;
constexpr uint32_t kSelect = 609, kCvtF32U32 = 627, kCvtU32F32 = 655, kUnsignedRcp = 674, kShr = 745;
constexpr uint32_t kMad64 = 776, kMove = 824, kMulF32 = 832, kMulHigh = 836, kMulLow = 844;
constexpr uint32_t kRcpF32 = 918, kRcpF32Option = 920, kReadFirstLane = 922, kSubCarry = 959;
constexpr uint32_t kOptionReciprocalForm = 106;
// The bit pattern of the single-precision float 2^32, the scale that turns 1/d into a 32-bit
// fixed-point fraction.
constexpr uint32_t kTwoTo32 = 0x4f800000u;

} // namespace

// Builds one vector instruction ahead of `before`, which is both the insertion point and the
// instruction whose operands the Slot sources name. Calls therefore emit in program order, and
// must come before anything overwrites the sources of `before`.
SCInst* SCExpander::VectorOf(SCInst* before, uint32_t opcode, std::initializer_list<SCVectorSource> sources) {
    SCInst* i = NewVectorInst(opcode);
    // This opcode has a second result, a lane mask, so it needs a mask temporary of its own
    // besides the value.
    if (opcode == kSubCarry) SetDstOperandOfKind({OPERAND_LANE_MASK_TEMP, -1, -1}, *compiler, i, 1);
    SetSources(i, before, sources);
    InsertBefore(before, i);
    return i;
}

SCInst* SCExpander::CompareOf(SCInst* before, uint32_t opcode, uint32_t condition,
                              std::initializer_list<SCVectorSource> sources) {
    SCInst* i = NewCompareInst(opcode, condition);
    SetSources(i, before, sources);
    InsertBefore(before, i);
    return i;
}

// Each source is one of three things, tested in this order: a dword of an instruction already
// built, an operand of the expanded instruction together with its modifiers, or an immediate. List
// position gives the source slot.
void SCExpander::SetSources(SCInst* to, const SCInst* expanded, std::initializer_list<SCVectorSource> sources) {
    uint32_t n = 0;
    for (const SCVectorSource& s : sources) {
        if (s.inst != nullptr)
            SetSrcDwordOf(to, n, s.inst, s.dword, *compiler);
        else if (s.slot >= 0)
            CopySrcWithModifiers(to, n, expanded, static_cast<uint32_t>(s.slot));
        else
            to->SetSrcImmed(n, s.imm);
        ++n;
    }
}

bool SCExpander::FinishWith(SCInst* inst, uint32_t opcode, std::initializer_list<SCVectorSource> sources) {
    SCInst* last = Last(inst, opcode);
    SetSources(last, inst, sources);
    return Complete(inst, last);
}

// Picks the cheapest sequence for a known divisor. Zero gives all ones, the same answer the
// register path selects.
bool SCExpander::ExpandUDivByConstant(SCInst* inst, bool is16, uint32_t d) {
    if (is16) return false;
    using V = SCVectorSource;
    const auto finish = [&](uint32_t opcode, std::initializer_list<V> sources) {
        return FinishWith(inst, opcode, sources);
    };
    if (d == 0) return finish(kMove, {V::Imm(0xffffffffu)});
    if (d == 1) return finish(kMove, {V::Slot(0)});
    // The shift takes its amount first and the value second: d = 8 gives a shift of slot 0 by 3.
    if (std::has_single_bit(d)) return finish(kShr, {V::Imm(static_cast<uint32_t>(std::countr_zero(d))), V::Slot(0)});
    const SCDivisionRecipe r = DivisionRecipeFor(d);
    // l is the base-2 logarithm of d rounded up: 3 for d = 7, and 32 for a d above 2^31.
    uint32_t l = 0;
    while (l < 32 && (1ull << l) < d) ++l;
    return EmitMagicDivide(inst, r.multiplier, r.addForm, l, r.pre, r.post);
}

// Emits the multiply-high and shifts for a reciprocal m. When a shift comes last, inst itself is
// rewritten into it, stays in the block and the result is false; otherwise inst is unlinked and
// the result is true.
bool SCExpander::EmitMagicDivide(SCInst* inst, uint32_t m, bool add, uint32_t l, uint32_t pre, uint32_t post) {
    using V = SCVectorSource;
    const auto becomeShift = [&](uint32_t amount, SCInst* value) {
        // The dividend's modifiers went with its copies.
        inst->opcode = kShr;
        // The value shifted is now a computed one, so modifiers left on inst would be applied a
        // second time.
        if (SCInstVectorAlu* alu = inst->AsVectorAlu()) alu->negMask = alu->absMask = 0;
        inst->SetSrcExtend(0, 0);
        inst->SetSrcExtend(1, 0);
        inst->SetSrcImmed(0, amount);
        SetSrcFromInst(inst, 1, value);
        return false;
    };
    // In this form the multiplier is 2^32 + m, one bit too wide for a register. The sum n + t
    // could overflow, so (n - t) / 2 + t forms half of it instead, and the last shift is one less.
    // With d = 7, m = 0x24924925 and n = 100: t = 14, u = 86, v = 43, w = 57, and 57 >> 2 = 14.
    if (add) {
        SCInst* t = VectorOf(inst, kMulHigh, {V::Slot(0), V::Imm(m)});
        SCInst* u = VectorOf(inst, kSubCarry, {V::Slot(0), V::Of(t)});
        SCInst* v = VectorOf(inst, kShr, {V::Imm(1), V::Of(u)});
        SCInst* w = VectorOf(inst, kAdd, {V::Of(v), V::Of(t)});
        return becomeShift(l - 1, w);
    }
    // Here the quotient is mulhi(n >> pre, m) >> post. With d = 10, m = 0xCCCCCCCD, pre = 0, post
    // = 3 and n = 100, the multiply gives 80 and the shift 10.
    SCInst* p = pre > 0 ? VectorOf(inst, kShr, {V::Imm(pre), V::Slot(0)}) : nullptr;
    // Without a post shift the multiply is the final instruction and takes over from inst.
    SCInst* q = post > 0 ? NewVectorInst(kMulHigh) : Last(inst, kMulHigh);
    SetSources(q, inst, {p != nullptr ? V::Of(p) : V::Slot(0), V::Imm(m)});
    InsertBefore(inst, q);
    if (post == 0) {
        inst->block->Unlink(inst);
        return true;
    }
    return becomeShift(post, q);
}

// Estimates 2^32 / d in floating point, then corrects it once by the error of d * r against 2^32.
// For d = 3 an estimate of 0x55555580 gives the product 0x100000080: the high dword is set, the
// excess is 0x80, mulhi(0x80, r) is 0x2A, and the result is 0x55555556. It can thus end slightly
// above the exact value, which ExpandUDiv32 has to allow for.
SCInst* SCExpander::EmitUnsignedReciprocal(SCInst* inst, bool is16, uint32_t slot) {
    using V = SCVectorSource;
    SCInst* a = VectorOf(inst, kCvtF32U32, {V::Slot(static_cast<int32_t>(slot))});
    SCInst* b = VectorOf(inst, ir::TestOption(*compiler, kOptionReciprocalForm) ? kRcpF32Option : kRcpF32, {V::Of(a)});
    // The 16-bit form scales by 2^16 (0x47800000) instead, and its estimate is returned without
    // refinement.
    SCInst* k = VectorOf(inst, kMulF32, {V::Imm(is16 ? 0x47800000u : kTwoTo32), V::Of(b)});
    SCInst* d = VectorOf(inst, kCvtU32F32, {V::Of(k)});
    if (is16) return d;

    const SCOperand* divisor = inst->GetSrcOperand(slot);
    if (divisor != nullptr && SCOperand::IsScalarSideKind(divisor->kind) &&
        target->IsOpcodeNative(kMulHighScalar, false)) {
        // The estimate is the same in every lane: refined on the scalar unit.
        const ScalarSequence seq(*this, inst);
        const ScalarValue den = ScalarValue::Slot(inst, slot), zero = ScalarValue::Imm(0);
        const auto of = [](SCInst* i) { return ScalarValue::Of(i); };
        // The estimate was computed in a vector register, and the scalar instructions below need
        // it in a scalar one.
        SCInst* r = seq.Op(kReadFirstLane, {of(d)});
        SCInst* lo = seq.Op(kMulLowScalar, {den, of(r)});
        SCInst* hi = seq.Op(kMulHighScalar, {den, of(r)});
        SCInst* neg = seq.Op(kSubScalar, {zero, of(lo)});
        // A nonzero high dword means the product passed 2^32 and lo is the excess; otherwise the
        // shortfall is 0 - lo. Select here takes the value for a true condition first, while the
        // vector kSelect takes it second.
        SCInst* s = seq.Select(kSelectUnsigned, kCondNotEqual, of(hi), zero, of(lo), of(neg));
        SCInst* e = seq.Op(kMulHighScalar, {of(s), of(r)});
        SCInst* minus = seq.Op(kSubScalar, {of(r), of(e)});
        SCInst* plus = seq.Op(kAddUnsigned, {of(r), of(e)});
        return seq.Select(kSelectUnsigned, kCondNotEqual, of(hi), zero, of(minus), of(plus));
    }
    const V den = V::Slot(static_cast<int32_t>(slot));
    V low;
    SCInst* highSet;
    // One 64-bit multiply-add with a zero addend yields both dwords of the product; other targets
    // need a low and a high multiply.
    if (target->IsOpcodeNative(kMad64, false)) {
        SCInst* f = NewVectorInst64(kMad64);
        SetSources(f, inst, {den, V::Of(d)});
        f->SetSrcImmed64(2, 0);
        InsertBefore(inst, f);
        low = V::Of(f, 0);
        highSet = CompareOf(inst, kCompareI32, kCondNotEqual, {V::Imm(0), V::Of(f, 1)});
    } else {
        low = V::Of(VectorOf(inst, kMulLow, {den, V::Of(d)}));
        SCInst* high = VectorOf(inst, kMulHigh, {den, V::Of(d)});
        highSet = CompareOf(inst, kCompareI32, kCondNotEqual, {V::Imm(0), V::Of(high)});
    }
    SCInst* g = VectorOf(inst, kSubCarry, {V::Imm(0), low});
    SCInst* s = VectorOf(inst, kSelect, {V::Of(g), low, V::Of(highSet)});
    SCInst* e = VectorOf(inst, kMulHigh, {V::Of(s), V::Of(d)});
    SCInst* minus = VectorOf(inst, kSubCarry, {V::Of(d), V::Of(e)});
    SCInst* plus = VectorOf(inst, kAdd, {V::Of(d), V::Of(e)});
    return VectorOf(inst, kSelect, {V::Of(plus), V::Of(minus), V::Of(highSet)});
}

// Expands the reciprocal instruction that ExpandUDiv32 emits. The closing move is needed because
// the refined value may come back in a scalar register.
bool SCExpander::ExpandUnsignedReciprocal(SCInst* inst) {
    SCInst* t = EmitUnsignedReciprocal(inst, false, 0);
    SCInst* move = Last(inst, kMove);
    SetSrcFromInst(move, 0, t);
    InsertBefore(inst, move);
    inst->block->Unlink(inst);
    return true;
}

// Divides by a register through an approximate quotient q0 that may be one off either way, and
// builds q0, q0 + 1 and q0 - 1 so that selects can choose per lane.
bool SCExpander::ExpandUDiv32(SCInst* inst, bool is16) {
    if (is16) return false;
    using V = SCVectorSource;
    const SCOperand* den = inst->GetSrcOperand(1);
    if (den != nullptr && den->IsImmediate())
        return ExpandUDivByConstant(inst, false, static_cast<uint32_t>(den->payload));
    SCInst* r = VectorOf(inst, kUnsignedRcp, {V::Slot(1)});
    V num = V::Slot(0);
    // A literal that is not an inline constant is moved to a register once, since three
    // instructions below read the dividend.
    if (const SCOperand* n = inst->GetSrcOperand(0);
        n != nullptr && n->IsImmediate() && !target->IsInlineConstant32(static_cast<uint32_t>(n->payload)))
        num = V::Of(VectorOf(inst, kMove, {V::Slot(0)}));
    SCInst* q0 = VectorOf(inst, kMulHigh, {V::Of(r), num});
    SCInst* e = VectorOf(inst, kMulLow, {V::Of(q0), V::Slot(1)});
    SCInst* r0 = VectorOf(inst, kSubCarry, {num, V::Of(e)});
    // False where q0 is too large. For n = 0xFFFFFFFE, d = 3 and r = 0x55555556, q0 is 0x55555555
    // and q0 * d is 0xFFFFFFFF, above n, so the answer is down, 0x55555554.
    SCInst* notOver = CompareOf(inst, kCompareU32, kCondGreaterEqual, {num, V::Of(e)});
    SCInst* up = VectorOf(inst, kAdd, {V::Imm(1), V::Of(q0)});
    SCInst* down = VectorOf(inst, kAdd, {V::Imm(0xffffffffu), V::Of(q0)});
    // Where q0 * d exceeds n, r0 has wrapped to a huge number and this compare means nothing; the
    // mask t joins it with notOver.
    SCInst* reaches = CompareOf(inst, kCompareU32, kCondGreaterEqual, {V::Of(r0), V::Slot(1)});
    SCInst* t = NewMaskInst(kMaskAnd);
    SetSources(t, inst, {V::Of(notOver), V::Of(reaches)});
    InsertBefore(inst, t);
    SCInst* v = VectorOf(inst, kSelect, {V::Of(q0), V::Of(up), V::Of(t)});
    // Last does not insert z, so the instructions built next still land ahead of it.
    SCInst* z = Last(inst, kSelect);
    if (inst->opcode == 679) {
        SCInst* y = VectorOf(inst, kSelect, {V::Of(down), V::Of(v), V::Of(notOver)});
        // With d = 0 the steps above produce no meaningful quotient, so this mask replaces it with
        // all ones.
        SCInst* nonZero = CompareOf(inst, kCompareI32, kCondNotEqual, {V::Imm(0), V::Slot(1)});
        SetSources(z, inst, {V::Imm(0xffffffffu), V::Of(y), V::Of(nonZero)});
    } else {
        // A signed division's magnitudes: its own selects handle a zero divisor.
        SetSources(z, inst, {V::Of(down), V::Of(v), V::Of(notOver)});
    }
    return Complete(inst, z);
}

} // namespace sc
