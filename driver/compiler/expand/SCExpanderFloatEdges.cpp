// Float operations whose results at zero or at the ends of the range the
// hardware leaves undefined or infinite get defined values:
//
//   t0 = op921 v0    =>   t1 = op918 v0            (reciprocal)
//                         m0 = op601.eq v0, #0
//                         t0 = op609 t1, #0, m0    (0 for a zero input)
#include "IRContext.h"
#include "SCExpander.h"
#include "SCInst.h"
#include "SCInstBuilders.h"
#include "SCInstVectorAlu.h"
#include "SCShaderInfo.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

// Replaces float instructions with short sequences that give a finite or in-range result where the
// plain operation would not. An expansion inserts its helpers before the original instruction,
// copying the source modifiers with each source it reads, then builds the final instruction with
// Last and passes it to Complete. Sources and modes are read from the original until that point.
// In the selects, source 2 is a lane mask: a clear lane takes source 0, a set lane source 1.
constexpr uint32_t kCompareF32 = 601, kClassF32 = 598, kSelect = 609;
constexpr uint32_t kMedianF32 = 795, kMulF32 = 840, kLog = 734, kHardwareFractF32 = 710;
constexpr uint32_t kFloorF32 = 698, kSubF32 = 962, kMinF32 = 807, kMinLegacyF32 = 811;
constexpr uint32_t kPixelStage = 1;
constexpr uint8_t kRoundTowardZero = 4;
// The largest single below 1.0, the largest half below 1.0 in single form,
// and one step of the exponent (a factor of two).
constexpr uint32_t kBelowOneF32 = 0x3f7fffffu, kBelowOneF16 = 0x3f7fe000u;
constexpr int32_t kExponentOne = 0x800000;
// Class mask of both NaNs.
constexpr uint32_t kNaNClasses = 3;
constexpr uint32_t kEqual = 1, kClassTest = 13;
constexpr uint32_t kMaxFinite = 0x7f7fffffu, kMinFinite = 0xff7fffffu;
// Class masks: both NaNs, negative infinity and negative denormal; and those
// with every negative class and both zeros.
constexpr uint32_t kBadFactorClasses = 23, kBadGuardClasses = 127;

void CopyOutputModifiers(const SCInst* from, SCInst* to) {
    const SCInstVectorAlu* a = from->AsVectorAlu();
    SCInstVectorAlu* b = to->AsVectorAlu();
    if (a == nullptr || b == nullptr) return;
    b->SetClamp(a->Clamp());
    b->omod = a->omod;
}

} // namespace

SCInst* SCExpander::FloatOpOfSource(SCInst* inst, uint32_t opcode, uint32_t slot) {
    SCInst* op = NewVectorInst(opcode);
    CopySrcWithModifiers(op, 0, inst, slot);
    op->SetSrcSlotSize(0, 4);
    InsertBefore(inst, op);
    return op;
}

// The comparison sees the source after its negate and absolute modifiers, as the operation itself
// does, and takes the value as raw bits. Its result serves as the lane mask of a select.
SCInst* SCExpander::CompareSourceWith(SCInst* inst, uint32_t opcode, uint32_t condition, uint32_t slot,
                                      uint32_t value) {
    SCInst* cmp = NewCompareInst(opcode, condition);
    CopySrcWithModifiers(cmp, 0, inst, slot);
    cmp->SetSrcImmed(1, value);
    InsertBefore(inst, cmp);
    return cmp;
}

// The median of t and the lowest and highest finite singles is t itself inside that range and the
// nearer bound outside it, so a t of +infinity becomes 0x7f7fffff. The output modifiers go on the
// median and so act after the limiting.
bool SCExpander::ExpandRcpClamp(SCInst* inst, uint32_t opcode) {
    SCInst* t = FloatOpOfSource(inst, opcode, 0);
    SCInst* median = Last(inst, kMedianF32);
    SetSrcFromInst(median, 0, t);
    median->SetSrcImmed(1, kMinFinite);
    median->SetSrcImmed(2, kMaxFinite);
    CopyOutputModifiers(inst, median);
    return Complete(inst, median);
}

// Both zeros compare equal to 0, so -0 also selects atZero. The output modifiers sit on the
// operation and not on the select, so atZero reaches the result unscaled and unclamped.
bool SCExpander::ExpandZeroSelect(SCInst* inst, uint32_t opcode, uint32_t atZero) {
    SCInst* t = FloatOpOfSource(inst, opcode, 0);
    CopyOutputModifiers(inst, t);
    SCInst* zero = CompareSourceWith(inst, kCompareF32, kEqual, 0, 0);
    SCInst* select = Last(inst, kSelect);
    SetSrcFromInst(select, 0, t);
    select->SetSrcImmed(1, atZero);
    SetSrcFromInst(select, 2, zero);
    return Complete(inst, select);
}

bool SCExpander::ExpandRcpZero(SCInst* inst, uint32_t opcode) { return ExpandZeroSelect(inst, opcode, 0); }

bool SCExpander::ExpandLogZeroClamp(SCInst* inst) { return ExpandZeroSelect(inst, kLog, kMinFinite); }

bool SCExpander::ExpandFract(SCInst* inst, bool half) {
    SCInstVectorAlu* alu = inst->AsVectorAlu();
    const auto inPlace = [&]() {
        inst->opcode = kHardwareFractF32;
        return true;
    };
    if (ir::CurrentStage(*compiler) == kPixelStage || alu == nullptr) return inPlace();
    // The fraction r, as x - floor(x) or as the hardware's.
    SCInst* r = nullptr;
    const auto takeModes = [&](SCInst* to) {
        to->AsVectorAlu()->denormMode = alu->denormMode;
        to->AsVectorAlu()->fpRoundMode = alu->fpRoundMode;
    };
    if (target->PrefersFloorFract() && alu->fpRoundMode != kRoundTowardZero) {
        SCInst* floor = NewVectorInst(kFloorF32);
        CopySrcWithModifiers(floor, 0, inst, 0);
        takeModes(floor);
        InsertBefore(inst, floor);
        r = NewVectorInst(kSubF32);
        CopySrcWithModifiers(r, 0, inst, 0);
        SetSrcFromInst(r, 1, floor);
    } else {
        // A plain absolute value is never negative, so its fraction is exact and cannot round up
        // to 1.0.
        const bool magnitude = (alu->absMask & 1u) != 0 && (alu->negMask & 1u) == 0;
        if (!target->PrefersFloorFract() && (!target->FractNeedsClamp() || magnitude)) return inPlace();
        r = NewVectorInst(kHardwareFractF32);
        CopySrcWithModifiers(r, 0, inst, 0);
    }
    // Must come before the bound is built, which reads the output scale back from r.
    CopyOutputModifiers(inst, r);
    takeModes(r);
    InsertBefore(inst, r);
    // Below 1.0 (scaled as the output modifier scales the result); an IEEE
    // stage lets a NaN fraction through, which the minimum would replace.
    const SCShaderInfo* info = ir::ShaderInfo(*compiler);
    const bool ieee = info != nullptr && info->CheckInstOption23(*inst);
    const int32_t scale = r->AsVectorAlu()->omod;
    const bool legacy = target->IsOpcodeSupported(kMinLegacyF32);
    SCInst* m = ieee ? NewVectorInst(legacy ? kMinLegacyF32 : kMinF32) : Last(inst, legacy ? kMinLegacyF32 : kMinF32);
    if (!legacy) m->AsVectorAlu()->ieeeMode = 1;
    // Adding to the exponent field multiplies the bound by a power of two: a scale of 1 turns
    // 0x3f7fffff into 0x3fffffff, the largest single below 2.0. Halves need their own bound
    // because 0x3f7fffff would round to 1.0 when narrowed.
    m->SetSrcImmed(
        0, static_cast<uint32_t>(static_cast<int32_t>(half ? kBelowOneF16 : kBelowOneF32) + scale * kExponentOne));
    SetSrcFromInst(m, 1, r);
    if (!ieee) return Complete(inst, m);
    InsertBefore(inst, m);
    SCInst* nan = NewCompareInst(kClassF32, kClassTest);
    SetSrcFromInst(nan, 0, r);
    nan->SetSrcImmed(1, kNaNClasses);
    InsertBefore(inst, nan);
    SCInst* select = Last(inst, kSelect);
    SetSrcFromInst(select, 0, m);
    SetSrcFromInst(select, 1, r);
    SetSrcFromInst(select, 2, nan);
    return Complete(inst, select);
}

// The product of sources 0 and 1 gives way to the lowest finite single when source 1 is that
// value, a NaN, negative infinity or a negative denormal, or when source 2 is a NaN, negative or
// zero. ExpandLogZeroClamp yields the same value for a zero input, and a multiply by 0.5 would
// otherwise halve it.
bool SCExpander::ExpandGuardedMulF32(SCInst* inst) {
    SCInst* p = NewVectorInst(kMulF32);
    CopySrcWithModifiers(p, 0, inst, 0);
    CopySrcWithModifiers(p, 1, inst, 1);
    CopyOutputModifiers(inst, p);
    if (const SCInstVectorAlu* a = inst->AsVectorAlu()) p->AsVectorAlu()->denormMode = a->denormMode;
    InsertBefore(inst, p);
    const auto select = [&](SCInst* value, SCInst* mask, SCInst* last) {
        SCInst* s = last != nullptr ? last : NewVectorInst(kSelect);
        SetSrcFromInst(s, 0, value);
        s->SetSrcImmed(1, kMinFinite);
        SetSrcFromInst(s, 2, mask);
        if (last == nullptr) InsertBefore(inst, s);
        return s;
    };
    SCInst* e = CompareSourceWith(inst, kCompareF32, kEqual, 1, kMinFinite);
    SCInst* r1 = select(p, e, nullptr);
    SCInst* k = CompareSourceWith(inst, kClassF32, kClassTest, 1, kBadFactorClasses);
    SCInst* r2 = select(r1, k, nullptr);
    SCInst* q = CompareSourceWith(inst, kClassF32, kClassTest, 2, kBadGuardClasses);
    // The three selects put in the same value, so a lane caught by several tests ends up like a
    // lane caught by one.
    return Complete(inst, select(r2, q, Last(inst, kSelect)));
}

} // namespace sc
