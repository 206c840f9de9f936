// The correctly rounded single-precision square root (950) where the target
// has only the estimates: a reciprocal square root estimate of the input,
// scaled up by 2^32 when it is below 2^-96 so the estimate keeps its
// precision, refined by fused multiply-adds (Goldschmidt), then scaled back
// by 2^-16. Zeros and positive infinity come out as they went in.
#include "SCExpander.h"
#include "SCInstBuilders.h"
#include "SCInstVectorAlu.h"

namespace sc {

namespace {

constexpr uint32_t kMove = 824, kMaxF32 = 784, kCompareF32 = 601, kSelect = 609, kLdexpF32 = 728;
constexpr uint32_t kRsqF32 = 931, kMulF32 = 832, kFmaF32 = 701, kClassF32 = 598;
constexpr uint32_t kLess = 5, kClassTest = 13;
constexpr uint32_t kTinyBound = 0x0f800000; // 2^-96
constexpr uint32_t kHalf = 0x3f000000;
constexpr uint32_t kZerosAndInfinity = 0x260; // -0, +0, +infinity
// The float mode of the input's scaling and of the result's, by the
// instruction's; the refinement always runs in mode 4 and the tiny test in 5.
constexpr uint8_t kInputMode[] = {0, 8, 9, 8, 9, 5, 5, 5, 8, 9};
constexpr uint8_t kResultMode[] = {0, 2, 2, 4, 4, 9, 2, 4, 9, 9};
constexpr uint8_t kRefineMode = 4, kTestMode = 5;

void SetMode(SCInst* inst, uint8_t mode) {
    if (SCInstVectorAlu* alu = inst->AsVectorAlu()) alu->denormMode = mode;
}

void Negate(SCInst* inst, uint32_t slot) {
    if (SCInstVectorAlu* alu = inst->AsVectorAlu()) alu->negMask |= static_cast<uint8_t>(1u << slot);
}

} // namespace

bool SCExpander::ExpandSmallInputScaledF32(SCInst* inst) {
    const SCInstVectorAlu* alu = inst->AsVectorAlu();
    const uint8_t mode = alu != nullptr ? alu->denormMode : 0;
    const uint8_t inputMode = mode < sizeof(kInputMode) ? kInputMode[mode] : mode;
    const uint8_t resultMode = mode < sizeof(kResultMode) ? kResultMode[mode] : mode;

    // A negated or absolute input is made once, so every reader sees the
    // same value.
    SCInst* modified = nullptr;
    if (alu != nullptr && ((alu->negMask | alu->absMask) & 1u) != 0) {
        modified = VectorBefore(inst, kMaxF32);
        CopySrcWithModifiers(modified, 0, inst, 0);
        CopySrcWithModifiers(modified, 1, inst, 0);
        modified->AsVectorAlu()->ieeeMode = 1;
        SetMode(modified, inputMode);
    }
    const auto input = [&](SCInst* to, uint32_t slot) {
        if (modified != nullptr)
            SetSrcFromInst(to, slot, modified);
        else
            to->CopySrcFrom(slot, 0, inst, *compiler);
    };

    SCInst* bound = VectorBefore(inst, kMove);
    bound->SetSrcImmed(0, kTinyBound);
    SCInst* tiny = CompareBefore(inst, kCompareF32, kLess);
    input(tiny, 0);
    SetSrcFromInst(tiny, 1, bound);
    SetMode(tiny, kTestMode);
    SCInst* up = VectorBefore(inst, kSelect);
    up->SetSrcImmed(0, 0);
    up->SetSrcImmed(1, 32);
    SetSrcFromInst(up, 2, tiny);
    SCInst* s = VectorBefore(inst, kLdexpF32);
    input(s, 0);
    SetSrcFromInst(s, 1, up);
    SetMode(s, inputMode);

    const auto op = [&](uint32_t opcode, SCInst* a, SCInst* b, SCInst* c) {
        SCInst* i = VectorBefore(inst, opcode);
        SetSrcFromInst(i, 0, a);
        if (b != nullptr) SetSrcFromInst(i, 1, b);
        if (c != nullptr) SetSrcFromInst(i, 2, c);
        SetMode(i, kRefineMode);
        return i;
    };
    SCInst* r = op(kRsqF32, s, nullptr, nullptr);
    SCInst* g = op(kMulF32, s, r, nullptr);
    SCInst* h = VectorBefore(inst, kMulF32);
    h->SetSrcImmed(0, kHalf);
    SetSrcFromInst(h, 1, r);
    SetMode(h, kRefineMode);
    SCInst* d = op(kFmaF32, h, g, nullptr);
    Negate(d, 0);
    d->SetSrcImmed(2, kHalf);
    SCInst* g1 = op(kFmaF32, g, d, g);
    SCInst* dd = op(kFmaF32, g1, g1, s);
    Negate(dd, 0);
    SCInst* h1 = op(kFmaF32, h, d, h);
    SCInst* g2 = op(kFmaF32, dd, h1, g1);

    SCInst* special = CompareBefore(inst, kClassF32, kClassTest);
    SetSrcFromInst(special, 0, s);
    special->SetSrcImmed(1, kZerosAndInfinity);
    SCInst* down = VectorBefore(inst, kSelect);
    down->SetSrcImmed(0, 0);
    down->SetSrcImmed(1, static_cast<uint32_t>(-16));
    SetSrcFromInst(down, 2, tiny);
    SCInst* q = VectorBefore(inst, kLdexpF32);
    SetSrcFromInst(q, 0, g2);
    SetSrcFromInst(q, 1, down);
    SetMode(q, resultMode);

    SCInst* result = Last(inst, kSelect);
    SetSrcFromInst(result, 0, q);
    SetSrcFromInst(result, 1, s);
    SetSrcFromInst(result, 2, special);
    return Complete(inst, result);
}

} // namespace sc
