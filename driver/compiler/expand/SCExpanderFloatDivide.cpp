// Single-precision division by the reciprocal of the divisor:
//
//   658  x * clamp(rcp(d), -max, max)      (a zero divisor: the largest finite)
//   662  x * (d != 0 ? rcp(d) : 0)         (a zero divisor gives 0)
//   660  x * rcp(d)                        where the float mode allows it
//
// A constant divisor becomes a multiply by its reciprocal, computed in double
// precision and rounded once; by 1.0, a move. The correctly rounded sequence
// (673, and 660 in a mode that asks for it) is not built: it stays for the
// encoder to refuse.
#include "SCBlock.h"
#include "SCExpander.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"

#include <bit>
#include <cmath>

namespace sc {

namespace {

constexpr uint32_t kDivClampReciprocal = 658, kDivOrdinary = 660, kDivZeroGivesZero = 662, kDivCorrect = 673;
constexpr uint32_t kCompareF32 = 601, kSelect = 609, kMedian3 = 795, kMove = 824, kMul = 832, kMulLegacy = 840;
constexpr uint32_t kRcp = 918;
constexpr uint32_t kLowestFinite = 0xff7fffffu, kOne = 0x3f800000u, kZero = 0, kQuietNaN = 0x7fc00000u;
constexpr uint32_t kSign = 0x80000000u, kInfinity = 0x7f800000u;

// The float modes whose division may take the reciprocal.
bool FastDivisionMode(uint32_t mode) { return mode == 1 || mode == 5 || mode == 6 || mode == 8; }

// Source `slot`'s immediate with its absolute-value and negate bits applied.
uint32_t ImmediateWithModifiers(const SCInst* inst, uint32_t slot) {
    uint32_t bits = static_cast<uint32_t>(inst->GetSrcOperand(slot)->payload);
    const SCInstVectorAlu* alu = inst->AsVectorAlu();
    if (alu == nullptr) return bits;
    if (alu->absMask >> slot & 1u) bits &= ~kSign;
    if (alu->negMask >> slot & 1u) bits ^= kSign;
    return bits;
}

void ClearModifiers(SCInst* inst, uint32_t slot) {
    if (SCInstVectorAlu* alu = inst->AsVectorAlu()) {
        alu->negMask = static_cast<uint8_t>(alu->negMask & ~(1u << slot));
        alu->absMask = static_cast<uint8_t>(alu->absMask & ~(1u << slot));
    }
}

void TakeOutputControl(SCInst* to, const SCInst* from) {
    SCInstVectorAlu* dst = to->AsVectorAlu();
    const SCInstVectorAlu* src = from->AsVectorAlu();
    if (dst == nullptr || src == nullptr) return;
    dst->SetClamp(src->Clamp());
    dst->omod = src->omod;
}

} // namespace

bool SCExpander::ExpandDivideByConstant(SCInst* inst, uint32_t d) {
    const float divisor = std::bit_cast<float>(d);
    uint32_t r;
    if ((d & ~kSign) == 0) {
        if (inst->opcode == kDivClampReciprocal) {
            // x times the infinity of the zero's sign, clamped to the finite range.
            SCInst* a = VectorBefore(inst, kMul);
            a->SetSrcImmed(0, kInfinity | (d & kSign));
            CopySrcWithModifiers(a, 1, inst, 0);
            SCInst* b = VectorBefore(inst, kMove);
            b->SetSrcImmed(0, kLowestFinite);
            SCInst* g = Last(inst, kMedian3);
            SetSrcFromInst(g, 0, a);
            SetSrcFromInst(g, 1, b);
            SetSrcFromInst(g, 2, b);
            g->AsVectorAlu()->negMask |= 4u;
            Complete(inst, g);
            return false;
        }
        r = inst->opcode == kDivZeroGivesZero ? d : (kInfinity | (d & kSign));
    } else if (std::isinf(divisor)) {
        r = d & kSign;
    } else if (std::isnan(divisor)) {
        r = kQuietNaN;
    } else {
        r = std::bit_cast<uint32_t>(static_cast<float>(1.0 / static_cast<double>(divisor)));
    }
    if (r != kOne) {
        inst->opcode = kMul;
        inst->SetSrcImmed(1, r);
        ClearModifiers(inst, 1);
        return false;
    }
    const SCInstVectorAlu* alu = inst->AsVectorAlu();
    const bool clamp = alu != nullptr && alu->Clamp();
    SCInst* x = Last(inst, clamp ? kMedian3 : kMove);
    CopySrcWithModifiers(x, 0, inst, 0);
    if (clamp) {
        x->SetSrcImmed(1, kOne);
        x->SetSrcImmed(2, kZero);
    }
    TakeOutputControl(x, inst);
    return Complete(inst, x);
}

bool SCExpander::ExpandFloatDivide(SCInst* inst) {
    const SCInstVectorAlu* alu = inst->AsVectorAlu();
    if (inst->opcode == kDivOrdinary && (alu == nullptr || !FastDivisionMode(alu->denormMode)))
        inst->opcode = kDivCorrect;
    if (inst->opcode == kDivCorrect) return ExpandCorrectFloatDivide(inst);
    if (inst->opcode != kDivClampReciprocal && inst->opcode != kDivZeroGivesZero && inst->opcode != kDivOrdinary)
        return false;
    const SCOperand* divisor = inst->GetSrcOperand(1);
    if (divisor != nullptr && divisor->IsImmediate())
        return ExpandDivideByConstant(inst, ImmediateWithModifiers(inst, 1));
    SCInst* w = VectorBefore(inst, kRcp);
    CopySrcWithModifiers(w, 0, inst, 1);
    SCInst* d = w;
    if (inst->opcode == kDivClampReciprocal) {
        SCInst* e = VectorBefore(inst, kMove);
        e->SetSrcImmed(0, kLowestFinite);
        d = VectorBefore(inst, kMedian3);
        SetSrcFromInst(d, 0, w);
        SetSrcFromInst(d, 1, e);
        SetSrcFromInst(d, 2, e);
        d->AsVectorAlu()->negMask |= 4u;
    } else if (inst->opcode == kDivZeroGivesZero) {
        SCInst* e = CompareBefore(inst, kCompareF32, kCondNotEqual);
        e->SetSrcImmed(0, 0);
        CopySrcWithModifiers(e, 1, inst, 1);
        d = VectorBefore(inst, kSelect);
        d->SetSrcImmed(0, 0);
        SetSrcFromInst(d, 1, w);
        SetSrcFromInst(d, 2, e);
    }
    const SCOperand* dividend = inst->GetSrcOperand(0);
    if (dividend != nullptr && dividend->IsImmediate()) {
        const uint32_t bits = static_cast<uint32_t>(dividend->payload);
        if ((bits & ~kSign) == kOne) {
            // +-1 / d: the reciprocal itself, negated as the dividend says.
            TakeOutputControl(w, inst);
            const bool negative = (bits & kSign) != 0;
            const bool negated = alu != nullptr && (alu->negMask & 1u) != 0;
            SCInstVectorAlu* rcp = w->AsVectorAlu();
            if (negative != negated) rcp->negMask ^= 1u;
            d->SetDstOperand(0, inst->GetDst(0));
            TransferDebugEntries(inst, d);
            inst->block->Unlink(inst);
            return false;
        }
    }
    inst->opcode = inst->opcode == kDivClampReciprocal ? kMulLegacy : kMul;
    SetSrcFromInst(inst, 1, d);
    ClearModifiers(inst, 1);
    return false;
}

} // namespace sc
