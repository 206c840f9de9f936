// The correctly rounded single division (673, and 660 in a mode that does
// not allow the reciprocal): both operands scaled where the quotient or the
// divisor would leave the range, the reciprocal refined by fused
// multiply-adds, the quotient refined twice, the last step rescaled by the
// scale step's lane mask and the special operands fixed up:
//
//   L  = div_scale den, den, num  -> -  (mode S; its lane mask unread)
//   H  = div_scale num, den, num  -> m   (mode S; m: the quotient is rescaled)
//   G  = rcp L
//   R  = fma(fma(-L, G, 1.0), G, G)      (mode M: the refined reciprocal)
//   Q  = H * R
//   Q1 = fma(fma(-L, Q, H), R, Q)
//   Fm = div_fmas(fma(-L, Q1, H), R, Q1, m)   (mode F)
//   d  = div_fixup Fm, den, num          (mode F, the division's clamp)
//
// A modified operand is first made a value of its own (the maximum of it
// with itself); a constant divisor is materialised, a zero one (after the
// mode's flush) makes the division a multiply by the infinity of its sign.
#include "IRContext.h"
#include "SCBlock.h"
#include "SCExpander.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kMove = 824, kMax = 784, kScale = 676, kRcp = 918, kFma = 701, kMul = 832, kScaledFma = 667,
                   kFixup = 664;
constexpr uint32_t kSign = 0x80000000u, kInfinity = 0x7f800000u, kOne = 0x3f800000u;

// The step, middle and final modes of the sequence for a division's mode
// (the correctly rounded division's rows); -1 where the mode has none.
struct DivideModes {
    int step, middle, final;
};

DivideModes ModesOf(uint32_t mode) {
    // 5, 6 and 7 stand for 9, 2 and 4.
    if (mode == 5) mode = 9;
    if (mode == 6) mode = 2;
    if (mode == 7) mode = 4;
    constexpr int kStep[] = {-1, 8, 4, 8, 4, -1, -1, -1, 8, 4};
    constexpr int kMiddle[] = {-1, 4, 4, 4, 4, -1, -1, -1, 4, 4};
    constexpr int kFinal[] = {-1, 1, 2, 3, 4, -1, -1, -1, 1, 4};
    if (mode > 9) return {-1, -1, -1};
    return {kStep[mode], kMiddle[mode], kFinal[mode]};
}

// Whether a mode flushes denormal constants (its denormal partner exists).
bool FlushesConstants(int mode) {
    constexpr int kPartner[] = {-1, 1, -1, 3, -1, 8, 1, 3, 8, -1};
    return mode >= 0 && mode <= 9 && kPartner[mode] >= 0;
}

void SetMode(SCInst* inst, int mode) {
    if (SCInstVectorAlu* alu = inst->AsVectorAlu(); alu != nullptr && mode >= 0)
        alu->denormMode = static_cast<uint8_t>(mode);
}

void Negate(SCInst* inst, uint32_t slot) { inst->AsVectorAlu()->negMask |= static_cast<uint8_t>(1u << slot); }

} // namespace

bool SCExpander::ExpandCorrectFloatDivide(SCInst* inst) {
    SCInstVectorAlu* alu = inst->AsVectorAlu();
    // Every division opcode is a vector instruction; another class is a
    // fault of the compiler.
    if (alu == nullptr) compiler->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(inst->opcode));
    const DivideModes modes = ModesOf(alu->denormMode);
    const auto modified = [&](uint32_t slot) { return ((alu->negMask | alu->absMask) >> slot & 1u) != 0; };
    SCInst* den = nullptr;
    SCInst* num = nullptr;
    const SCOperand* divisor = inst->GetSrcOperand(1);
    if (divisor != nullptr && divisor->IsImmediate()) {
        uint32_t d = static_cast<uint32_t>(divisor->payload);
        if (alu->absMask & 2u) d &= ~kSign;
        if (alu->negMask & 2u) d ^= kSign;
        if ((d & kInfinity) == 0 && FlushesConstants(modes.step)) d &= kSign;
        if ((d & ~kSign) == 0) {
            SCInst* infinity = VectorBefore(inst, kMove);
            infinity->SetSrcImmed(0, kInfinity | (d & kSign));
            inst->opcode = kMul;
            SetSrcFromInst(inst, 1, infinity);
            alu->negMask = static_cast<uint8_t>(alu->negMask & ~2u);
            alu->absMask = static_cast<uint8_t>(alu->absMask & ~2u);
            return false;
        }
        den = VectorBefore(inst, kMove);
        den->SetSrcImmed(0, d);
    } else if (modified(1)) {
        den = VectorBefore(inst, kMax);
        CopySrcWithModifiers(den, 0, inst, 1);
        CopySrcWithModifiers(den, 1, inst, 1);
        den->AsVectorAlu()->ieeeMode = 1;
        SetMode(den, modes.step);
    }
    if (modified(0)) {
        num = VectorBefore(inst, kMax);
        CopySrcWithModifiers(num, 0, inst, 0);
        CopySrcWithModifiers(num, 1, inst, 0);
        num->AsVectorAlu()->ieeeMode = 1;
        SetMode(num, modes.step);
    }
    const auto setDen = [&](SCInst* to, uint32_t slot) {
        if (den != nullptr)
            SetSrcFromInst(to, slot, den);
        else
            CopySrcWithModifiers(to, slot, inst, 1);
    };
    const auto setNum = [&](SCInst* to, uint32_t slot) {
        if (num != nullptr)
            SetSrcFromInst(to, slot, num);
        else
            CopySrcWithModifiers(to, slot, inst, 0);
    };
    // Both scale steps write a lane mask (the hardware's always does): the
    // first one's unread, so that it is never taken to leave VCC alone.
    const auto scaleStep = [&](bool numerator) {
        SCInst* step = VectorBefore(inst, kScale);
        numerator ? setNum(step, 0) : setDen(step, 0);
        setDen(step, 1);
        setNum(step, 2);
        step->SetDst(1, OPERAND_LANE_MASK_TEMP,
                     static_cast<int32_t>(ir::NextRegNumber(*compiler, OPERAND_LANE_MASK_TEMP)),
                     target->GetRegKindSize(OPERAND_LANE_MASK_TEMP));
        SetMode(step, modes.step);
        return step;
    };
    SCInst* l = scaleStep(false);
    SCInst* h = scaleStep(true);
    SCInst* g = VectorBefore(inst, kRcp);
    SetSrcFromInst(g, 0, l);
    const auto fma = [&](SCInst* a, bool negateA, SCInst* b, SCInst* c) {
        SCInst* f = VectorBefore(inst, kFma);
        SetSrcFromInst(f, 0, a);
        if (negateA) Negate(f, 0);
        SetSrcFromInst(f, 1, b);
        SetSrcFromInst(f, 2, c);
        SetMode(f, modes.middle);
        return f;
    };
    SCInst* e0 = VectorBefore(inst, kFma);
    SetSrcFromInst(e0, 0, l);
    Negate(e0, 0);
    SetSrcFromInst(e0, 1, g);
    e0->SetSrcImmed(2, kOne);
    SetMode(e0, modes.middle);
    SCInst* r = fma(e0, false, g, g);
    SCInst* q = VectorBefore(inst, kMul);
    SetSrcFromInst(q, 0, h);
    SetSrcFromInst(q, 1, r);
    SetMode(q, modes.middle);
    SCInst* q1 = fma(fma(l, true, q, h), false, r, q);
    SCInst* e2 = fma(l, true, q1, h);
    SCInst* scaled = VectorBefore(inst, kScaledFma);
    SetSrcFromInst(scaled, 0, e2);
    SetSrcFromInst(scaled, 1, r);
    SetSrcFromInst(scaled, 2, q1);
    scaled->SetSrcOperand(3, h->GetDst(1));
    SetMode(scaled, modes.final);
    SCInst* z = Last(inst, kFixup);
    SetSrcFromInst(z, 0, scaled);
    setDen(z, 1);
    setNum(z, 2);
    SetMode(z, modes.final);
    if (SCInstVectorAlu* out = z->AsVectorAlu(); out != nullptr) {
        out->SetClamp(alu->Clamp());
        out->omod = alu->omod;
    }
    return Complete(inst, z);
}

} // namespace sc
