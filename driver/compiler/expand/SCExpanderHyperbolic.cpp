// The single hyperbolic functions from the base-2 exponential:
//
//   cosh x = (e^x + e^-x) / 2         e^x = 2^(x log2 e)
//   sinh x = (e^x - e^-x) / 2         (the halving is the add's output modifier)
//   tanh x = (1 - e^-2x) / (1 + e^-2x), -1 at negative infinity
#include "SCExpander.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"

namespace sc {

namespace {

constexpr uint32_t kAdd = 540, kClassTest = 598, kSelect = 609, kDivide = 660, kExp2 = 686, kMul = 832;
constexpr uint32_t kLog2E = 0x3FB8AA3Bu, kMinusTwoLog2E = 0xC038AA3Bu, kOne = 0x3F800000u, kMinusOne = 0xBF800000u;
// The class test's condition code and the negative infinity's class bit.
constexpr uint32_t kClassCondition = 13, kNegativeInfinity = 4;

} // namespace

bool SCExpander::ExpandHyperbolicSinCos(SCInst* inst) {
    SCInst* m = VectorBefore(inst, kMul);
    m->SetSrcImmed(0, kLog2E);
    CopySrcWithModifiers(m, 1, inst, 0);
    SCInst* up = VectorBefore(inst, kExp2);
    SetSrcFromInst(up, 0, m);
    SCInst* down = VectorBefore(inst, kExp2);
    SetSrcFromInst(down, 0, m);
    down->AsVectorAlu()->negMask |= 1u;
    SCInst* sum = Last(inst, kAdd);
    SetSrcFromInst(sum, 0, up);
    SetSrcFromInst(sum, 1, down);
    if (inst->opcode == 942) sum->AsVectorAlu()->negMask |= 2u;
    sum->AsVectorAlu()->omod = -1;
    return Complete(inst, sum);
}

bool SCExpander::ExpandTanh(SCInst* inst) {
    SCInst* atNegativeInfinity = CompareBefore(inst, kClassTest, kClassCondition);
    CopySrcWithModifiers(atNegativeInfinity, 0, inst, 0);
    atNegativeInfinity->SetSrcImmed(1, kNegativeInfinity);
    SCInst* m = VectorBefore(inst, kMul);
    m->SetSrcImmed(0, kMinusTwoLog2E);
    CopySrcWithModifiers(m, 1, inst, 0);
    SCInst* e = VectorBefore(inst, kExp2);
    SetSrcFromInst(e, 0, m);
    SCInst* numerator = VectorBefore(inst, kAdd);
    numerator->SetSrcImmed(0, kOne);
    SetSrcFromInst(numerator, 1, e);
    numerator->AsVectorAlu()->negMask |= 2u;
    SCInst* denominator = VectorBefore(inst, kAdd);
    denominator->SetSrcImmed(0, kOne);
    SetSrcFromInst(denominator, 1, e);
    SCInst* q = VectorBefore(inst, kDivide);
    SetSrcFromInst(q, 0, numerator);
    SetSrcFromInst(q, 1, denominator);
    SCInst* result = Last(inst, kSelect);
    SetSrcFromInst(result, 0, q);
    result->SetSrcImmed(1, kMinusOne);
    SetSrcFromInst(result, 2, atNegativeInfinity);
    Complete(inst, result);
    ExpandFloatDivide(q);
    return true;
}

} // namespace sc
