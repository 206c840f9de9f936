// The correctly rounded double square root (951) where the target has only
// the reciprocal square root estimate: an input below 2^-767 (its high
// dword below 0x10000000, so no negative one) is scaled up by 2^256 so the
// estimate and its refinement stay in the normal range; the estimate is
// refined by fused multiply-adds (Goldschmidt, two residual steps), and the
// root of a scaled input is scaled back by 2^-128. Both scalings are by
// powers of two the values cannot overflow or underflow, so they are exact.
// Zeros and positive infinity come out as they went in, negative inputs as
// NaN.
#include "SCExpander.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"

namespace sc {

namespace {

constexpr uint32_t kMaxF64 = 785, kMulF64 = 833, kFmaF64 = 702, kRsqF64 = 932, kClassF64 = 599;
constexpr uint32_t kCompareU32 = 607, kSelect = 609, kCombine = 307;
constexpr uint32_t kLess = 5, kClassTest = 13;
constexpr uint32_t kTinyHigh = 0x10000000u; // 2^-767
constexpr uint32_t kOneHigh = 0x3ff00000u, kUpHigh = 0x4ff00000u; // 1, 2^256
constexpr uint32_t kDownHigh = 0x37f00000u; // 2^-128
constexpr uint64_t kHalf = 0x3fe0000000000000ull;
constexpr uint32_t kZerosAndInfinity = 0x260;

} // namespace

bool SCExpander::ExpandSmallInputScaledF64(SCInst* inst) {
    const SCInstVectorAlu* alu = inst->AsVectorAlu();
    // A negated or absolute input is made once, so every reader sees the
    // same value.
    SCInst* modified = nullptr;
    if (alu != nullptr && ((alu->negMask | alu->absMask) & 1u) != 0) {
        modified = NewVectorInst64(kMaxF64);
        CopySrcWithModifiers(modified, 0, inst, 0);
        CopySrcWithModifiers(modified, 1, inst, 0);
        modified->AsVectorAlu()->ieeeMode = 1;
        InsertBefore(inst, modified);
    }
    SCInst* tiny = CompareBefore(inst, kCompareU32, kLess);
    if (modified != nullptr)
        SetSrcTempDword(tiny, 0, modified, 1);
    else
        SetSrcDword(tiny, 0, inst, 0, 1);
    tiny->SetSrcImmed(1, kTinyHigh);
    // 1 or the scaling, by the tiny test; only the high dword differs.
    const auto factor = [&](uint32_t scaledHigh) {
        SCInst* high = VectorBefore(inst, kSelect);
        high->SetSrcImmed(0, kOneHigh);
        high->SetSrcImmed(1, scaledHigh);
        SetSrcFromInst(high, 2, tiny);
        SCInst* f = NewVectorInst64(kCombine);
        f->SetSrcImmed(0, 0);
        SetSrcFromInst(f, 1, high);
        InsertBefore(inst, f);
        return f;
    };
    SCInst* up = factor(kUpHigh);
    SCInst* s = NewVectorInst64(kMulF64);
    if (modified != nullptr)
        SetSrcFromInst(s, 0, modified);
    else
        s->CopySrcFrom(0, 0, inst, *compiler);
    SetSrcFromInst(s, 1, up);
    InsertBefore(inst, s);

    const auto op = [&](uint32_t opcode, SCInst* a, SCInst* b, SCInst* c, bool negateA) {
        SCInst* i = NewVectorInst64(opcode);
        SetSrcFromInst(i, 0, a);
        if (b != nullptr) SetSrcFromInst(i, 1, b);
        if (c != nullptr) SetSrcFromInst(i, 2, c);
        if (negateA) i->AsVectorAlu()->negMask |= 1u;
        InsertBefore(inst, i);
        return i;
    };
    SCInst* y = op(kRsqF64, s, nullptr, nullptr, false);
    SCInst* g = op(kMulF64, s, y, nullptr, false);
    SCInst* h = NewVectorInst64(kMulF64);
    h->SetSrcImmed64(0, kHalf);
    SetSrcFromInst(h, 1, y);
    InsertBefore(inst, h);
    SCInst* r = op(kFmaF64, h, g, nullptr, true);
    r->SetSrcImmed64(2, kHalf);
    SCInst* g1 = op(kFmaF64, g, r, g, false);
    SCInst* h1 = op(kFmaF64, h, r, h, false);
    SCInst* d0 = op(kFmaF64, g1, g1, s, true);
    SCInst* g2 = op(kFmaF64, d0, h1, g1, false);
    SCInst* d1 = op(kFmaF64, g2, g2, s, true);
    SCInst* g3 = op(kFmaF64, d1, h1, g2, false);
    SCInst* down = factor(kDownHigh);
    SCInst* q = op(kMulF64, g3, down, nullptr, false);
    if (alu != nullptr) {
        q->AsVectorAlu()->SetClamp(alu->Clamp());
        q->AsVectorAlu()->omod = alu->omod;
    }

    SCInst* special = CompareBefore(inst, kClassF64, kClassTest);
    SetSrcFromInst(special, 0, s);
    special->SetSrcImmed(1, kZerosAndInfinity);
    SCInst* lo = SelectOfDwords(inst, q, 0, s, 0, 0, special);
    SCInst* hi = SelectOfDwords(inst, q, 1, s, 1, 0, special);
    RemapDebugEntries(inst, lo, hi);
    return ReplaceWith64BitResult(inst, lo, hi);
}

} // namespace sc
