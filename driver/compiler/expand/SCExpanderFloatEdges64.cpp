// The double fraction, the fractions that keep a signed zero for inputs
// without one (zeros, infinities, flushed denormals), and the double
// operation with fixed results at both zeros:
//
//   t0 = op708 v0    =>   t1 = op553 #0x80000000, v0   (the source's sign)
//                         t2 = op705 v0
//                         m0 = op598 v0, #0x264
//                         t0 = op609 t2, t1, m0
#include "DenormModes.h"
#include "IRContext.h"
#include "SCExpander.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCShaderInfo.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

// Expands double-precision and signed-zero float operations into sequences whose special inputs
// get a chosen result. The general value is computed first or beside a class test of the source,
// and selects then merge the two by lane mask. Selects work on one dword, so a double is chosen as
// a low and a high half under the same mask and joined by ReplaceWith64BitResult. The helpers read
// the original instruction's sources and modifiers, so they are built before it is replaced.
constexpr uint32_t kAnd = 553, kXor = 998, kSelect = 609, kCombine = 307;
constexpr uint32_t kClassF16 = 597, kClassF32 = 598, kClassF64 = 599, kClassTest = 13;
constexpr uint32_t kFloorF64 = 699, kAddF64 = 541, kMinF64 = 808, kHardwareFractF64 = 711;
constexpr uint32_t kFractF16 = 704, kFractF32 = 705, kFractF64 = 706, kZeroDefinedOpF64 = 932;
constexpr uint8_t kRoundTowardZero = 4;
// The largest double below 1.0 (high dword; the low one is all ones) and one
// step of its exponent.
constexpr uint32_t kBelowOneHigh = 0x3fefffffu;
constexpr int32_t kExponentOneHigh = 0x100000;
constexpr uint32_t kNaNClasses = 3;
// Zeros and infinities of both signs, and with them both denormal classes
// where the mode flushes denormal inputs.
constexpr uint32_t kSignedZeroClasses = 0x264, kFlushedDenormalClasses = 0x90;
constexpr uint32_t kNegativeZero = 32, kPositiveZero = 64;
constexpr uint32_t kMaxFiniteHigh = 0x7f7fffffu, kMinFiniteHigh = 0xff7fffffu;

void TakeModes(const SCInst* from, SCInst* to) {
    const SCInstVectorAlu* a = from->AsVectorAlu();
    SCInstVectorAlu* b = to->AsVectorAlu();
    if (a == nullptr || b == nullptr) return;
    b->denormMode = a->denormMode;
    b->fpRoundMode = a->fpRoundMode;
}

void TakeOutputModifiers(const SCInst* from, SCInst* to) {
    const SCInstVectorAlu* a = from->AsVectorAlu();
    SCInstVectorAlu* b = to->AsVectorAlu();
    if (a == nullptr || b == nullptr) return;
    b->SetClamp(a->Clamp());
    b->omod = a->omod;
}

// Source 1 of a select: the sign computed, or the constant one.
void SetSignSource(SCInst* select, SCInst* sign, uint32_t immediate) {
    if (sign != nullptr)
        SetSrcFromInst(select, 1, sign);
    else
        select->SetSrcImmed(1, immediate);
}

// In a mode that flushes input denormals, a denormal counts as a zero and must keep its sign as
// well, which widens the mask from 0x264 to 0x2f4.
uint32_t SignedZeroMask(const SCInst* inst) {
    const SCInstVectorAlu* alu = inst->AsVectorAlu();
    const bool flush = alu != nullptr && FloatModeFlushesInputDenormals(alu->denormMode);
    return kSignedZeroClasses | (flush ? kFlushedDenormalClasses : 0);
}

} // namespace

// Reads four bytes at offset 4 * dword of the first result: dword 0 is the low half of a double,
// dword 1 the high half with the sign and exponent.
void SCExpander::SetSrcTempDword(SCInst* to, uint32_t slot, SCInst* from, uint32_t dword) {
    to->SetSrcOperandSub(slot, GetFirstDst(from), 4 * dword, 4, *compiler, 0);
}

// Lanes set in the mask take value1, the others value0. With a null value1 the constant immediate1
// is used and dword1 is ignored.
SCInst* SCExpander::SelectOfDwords(SCInst* before, SCInst* value0, uint32_t dword0, SCInst* value1, uint32_t dword1,
                                   uint32_t immediate1, SCInst* mask) {
    SCInst* s = NewVectorInst(kSelect);
    SetSrcTempDword(s, 0, value0, dword0);
    if (value1 != nullptr)
        SetSrcTempDword(s, 1, value1, dword1);
    else
        s->SetSrcImmed(1, immediate1);
    SetSrcFromInst(s, 2, mask);
    InsertBefore(before, s);
    return s;
}

bool SCExpander::ExpandRsqClamp(SCInst* inst) { return ExpandRcpClamp(inst, 931); }

bool SCExpander::ExpandRsqZero(SCInst* inst) { return ExpandRcpZero(inst, 931); }

// Works like ExpandFract, but without an exception for the pixel stage. The floor form is an
// addition with source 1 negated, x + (-floor(x)).
bool SCExpander::ExpandFract64(SCInst* inst) {
    SCInstVectorAlu* alu = inst->AsVectorAlu();
    const auto inPlace = [&]() {
        inst->opcode = kHardwareFractF64;
        return true;
    };
    if (alu == nullptr) return inPlace();
    SCInst* r = nullptr;
    if (target->PrefersFloorFract() && alu->fpRoundMode != kRoundTowardZero) {
        SCInst* floor = NewVectorInst64(kFloorF64);
        CopySrcWithModifiers(floor, 0, inst, 0);
        InsertBefore(inst, floor);
        r = NewVectorInst64(kAddF64);
        CopySrcWithModifiers(r, 0, inst, 0);
        SetSrcFromInst(r, 1, floor);
        r->AsVectorAlu()->negMask |= 2u;
    } else {
        const bool magnitude = (alu->absMask & 1u) != 0 && (alu->negMask & 1u) == 0;
        if (!target->PrefersFloorFract() && (!target->FractNeedsClamp() || magnitude)) return inPlace();
        r = NewVectorInst64(kHardwareFractF64);
        CopySrcWithModifiers(r, 0, inst, 0);
        TakeModes(inst, r);
    }
    TakeOutputModifiers(inst, r);
    InsertBefore(inst, r);
    const SCShaderInfo* info = ir::ShaderInfo(*compiler);
    const bool ieee = info != nullptr && info->CheckInstOption23(*inst);
    const int32_t scale = r->AsVectorAlu()->omod;
    SCInst* m = ieee ? NewVectorInst64(kMinF64) : Last(inst, kMinF64);
    m->AsVectorAlu()->ieeeMode = 1;
    // Only the high dword holds exponent bits, so the scale is added there: a scale of 1 turns
    // 0x3fefffff into 0x3fffffff, which with a low dword of all ones is the largest double below
    // 2.0.
    const uint32_t high = static_cast<uint32_t>(static_cast<int32_t>(kBelowOneHigh) + scale * kExponentOneHigh);
    m->SetSrcImmed64(0, static_cast<uint64_t>(high) << 32 | 0xffffffffu);
    SetSrcFromInst(m, 1, r);
    if (!ieee) return Complete(inst, m);
    InsertBefore(inst, m);
    SCInst* nan = NewCompareInst(kClassF64, kClassTest);
    SetSrcFromInst(nan, 0, r);
    nan->SetSrcImmed(1, kNaNClasses);
    InsertBefore(inst, nan);
    // Both halves must use the same NaN mask, or the result would mix dwords of the minimum and
    // the fraction.
    SCInst* lo = SelectOfDwords(inst, m, 0, r, 0, 0, nan);
    SCInst* hi = SelectOfDwords(inst, m, 1, r, 1, 0, nan);
    RemapDebugEntries(inst, lo, hi);
    return ReplaceWith64BitResult(inst, lo, hi);
}

// Yields the sign bit alone, which is also the bit pattern of a zero with that sign. A null return
// means the sign is known at compile time and is in immediate; otherwise immediate is left
// untouched and the returned instruction computes the sign. The caller names the dword that holds
// the sign bit.
SCInst* SCExpander::SignOfSource(SCInst* inst, uint32_t sign, uint32_t dword, uint32_t& immediate) {
    const SCInstVectorAlu* alu = inst->AsVectorAlu();
    const bool neg = alu != nullptr && (alu->negMask & 1u) != 0;
    const bool abs = alu != nullptr && (alu->absMask & 1u) != 0;
    if (abs) {
        // |x| has no sign, -|x| always has it.
        immediate = neg ? sign : 0;
        return nullptr;
    }
    SCInst* sg = NewVectorInst(kAnd);
    sg->SetSrcImmed(0, sign);
    // The sign is taken with integer operations on the raw bits, so a negation is done by hand:
    // 1.0 is 0x3f800000, the exclusive or gives 0xbf800000, and the mask leaves 0x80000000.
    if (neg) {
        SCInst* flipped = NewVectorInst(kXor);
        flipped->SetSrcImmed(0, sign);
        SetSrcDword(flipped, 1, inst, 0, dword);
        InsertBefore(inst, flipped);
        SetSrcFromInst(sg, 1, flipped);
    } else {
        SetSrcDword(sg, 1, inst, 0, dword);
    }
    InsertBefore(inst, sg);
    return sg;
}

// Lanes whose input is a zero, an infinity or a flushed denormal take the bare sign, a zero of the
// input's sign; the others take the fraction. For an input of -0 the single form thus returns
// 0x80000000.
bool SCExpander::ExpandFractSignedZero(SCInst* inst, bool half) {
    uint32_t immediate = 0;
    SCInst* sg = SignOfSource(inst, half ? 0x8000u : 0x80000000u, 0, immediate);
    SCInst* f = NewVectorInst(half ? kFractF16 : kFractF32);
    CopySrcWithModifiers(f, 0, inst, 0);
    TakeModes(inst, f);
    InsertBefore(inst, f);
    SCInst* special = NewCompareInst(half ? kClassF16 : kClassF32, kClassTest);
    CopySrcWithModifiers(special, 0, inst, 0);
    special->SetSrcImmed(1, SignedZeroMask(inst));
    InsertBefore(inst, special);
    SCInst* select = Last(inst, kSelect);
    SetSrcFromInst(select, 0, f);
    SetSignSource(select, sg, immediate);
    SetSrcFromInst(select, 2, special);
    Complete(inst, select);
    // The fraction is one this stage may expand in turn.
    f->Accept(*this);
    // Acts only on a half class test the target lacks natively. The single-precision test is not
    // among the opcodes it widens, so the call does nothing for it.
    WidenHalfCompare(special);
    return true;
}

// A double keeps its sign in dword 1, so the sign goes into the high half of the result while the
// low half becomes 0 in the same lanes.
bool SCExpander::ExpandFractSignedZero64(SCInst* inst) {
    uint32_t immediate = 0;
    SCInst* sg = SignOfSource(inst, 0x80000000u, 1, immediate);
    SCInst* f = NewVectorInst64(kFractF64);
    CopySrcWithModifiers(f, 0, inst, 0);
    TakeModes(inst, f);
    InsertBefore(inst, f);
    SCInst* special = NewCompareInst(kClassF64, kClassTest);
    CopySrcWithModifiers(special, 0, inst, 0);
    special->SetSrcImmed(1, SignedZeroMask(inst));
    InsertBefore(inst, special);
    SCInst* hi = NewVectorInst(kSelect);
    SetSrcTempDword(hi, 0, f, 1);
    SetSignSource(hi, sg, immediate);
    SetSrcFromInst(hi, 2, special);
    InsertBefore(inst, hi);
    SCInst* lo = SelectOfDwords(inst, f, 0, nullptr, 0, 0, special);
    RemapDebugEntries(inst, lo, hi);
    ReplaceWith64BitResult(inst, lo, hi);
    // Visited last, once the result is wired up, because the visit may expand f; nothing here uses
    // f afterwards.
    f->Accept(*this);
    return true;
}

// Two rounds of selects replace the result at the zeros: the first puts in the pair for -0, the
// second the pair for +0. An input matches at most one test, so the rounds cannot disturb each
// other. The tests see the source after its modifiers, so a negated +0 counts as -0. The output
// modifiers stay on the operation and do not alter the fixed values.
bool SCExpander::ExpandZeroClampF64(SCInst* inst) {
    SCInst* t = NewVectorInst64(kZeroDefinedOpF64);
    CopySrcWithModifiers(t, 0, inst, 0);
    TakeOutputModifiers(inst, t);
    InsertBefore(inst, t);
    const auto zeroTest = [&](uint32_t mask) {
        SCInst* z = NewCompareInst(kClassF64, kClassTest);
        CopySrcWithModifiers(z, 0, inst, 0);
        z->SetSrcImmed(1, mask);
        InsertBefore(inst, z);
        return z;
    };
    SCInst* negativeZero = zeroTest(kNegativeZero);
    SCInst* lo1 = SelectOfDwords(inst, t, 0, nullptr, 0, 0xffffffffu, negativeZero);
    SCInst* hi1 = SelectOfDwords(inst, t, 1, nullptr, 0, kMinFiniteHigh, negativeZero);
    SCInst* positiveZero = zeroTest(kPositiveZero);
    // The values from the first round are already single dwords, so they are used whole and not
    // through SelectOfDwords.
    SCInst* lo = NewVectorInst(kSelect);
    SetSrcFromInst(lo, 0, lo1);
    lo->SetSrcImmed(1, 0xffffffffu);
    SetSrcFromInst(lo, 2, positiveZero);
    InsertBefore(inst, lo);
    SCInst* hi = NewVectorInst(kSelect);
    SetSrcFromInst(hi, 0, hi1);
    hi->SetSrcImmed(1, kMaxFiniteHigh);
    SetSrcFromInst(hi, 2, positiveZero);
    InsertBefore(inst, hi);
    RemapDebugEntries(inst, lo, hi);
    return ReplaceWith64BitResult(inst, lo, hi);
}

} // namespace sc
