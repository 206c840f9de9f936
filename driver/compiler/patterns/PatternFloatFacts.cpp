/*
 * Answers two questions about 32-bit floats for pattern conditions. The first walks an operand's
 * definitions recursively to show that it is a whole number; whatever it does not recognise, or
 * finds too deep, gives false, so false means unknown rather than fractional. The second compares
 * two bounds with the range set by an instruction's output shift and clamp.
 */
#include "PatternFloatFacts.h"

#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCOperand.h"

#include <cmath>

namespace sc {
namespace patterns {

namespace {

// Chains of computations are followed this far: a long one is left unknown.
constexpr int kDepth = 16;

bool Integral(const SCOperand* operand, int depth) {
    if (operand == nullptr) return false;
    if (operand->IsImmediate()) {
        const uint32_t bits = static_cast<uint32_t>(operand->payload);
        const uint32_t exponent = (bits >> 23) & 0xff;
        // An exponent field of 150 is 2^23, where the lowest mantissa bit is worth 1 and no
        // fraction fits; 255 is infinity or NaN. Small whole numbers are not recognised: 1.0 has
        // exponent 127 and gives false.
        return bits == 0 || (exponent >= 150 && exponent <= 254);
    }
    const SCInst* inst = operand->Definer();
    if (inst == nullptr || depth >= kDepth) return false;
    if (inst->IsVectorAlu() && static_cast<const SCInstVectorAlu*>(inst)->omod < 0) return false;
    const auto src = [&](uint32_t slot) { return Integral(inst->GetSrcOperand(slot), depth + 1); };
    switch (inst->opcode) {
    case 581:
    case 617:
    case 626:
    case 627:
    case 628:
    case 629:
    case 630:
    case 631:
    case 698:
    case 926:
    case 972: return true;
    case 686:
    case 687: return src(0);
    case 540:
    case 609:
    case 751:
    case 752:
    case 784:
    case 788:
    case 807:
    case 811:
    case 832:
    case 840:
    case 962: return src(0) && src(1);
    case 701:
    case 754:
    case 756:
    case 758:
    case 766:
    case 778:
    case 795:
    case 801: return src(0) && src(1) && src(2);
    default: return false;
    }
}

} // namespace

bool IsKnownIntegralFloat(const SCOperand* operand) { return Integral(operand, 0); }

bool IsRangeOfOutputModifier(float x, float y, const SCInst& inst) {
    int shift = 0;
    bool clamp = false;
    if (inst.IsVectorAlu()) {
        const auto& alu = static_cast<const SCInstVectorAlu&>(inst);
        shift = alu.omod;
        clamp = alu.Clamp();
    }
    float bound = 0;
    switch (shift) {
    case -1: bound = 2.0f; break;
    case 0: bound = 1.0f; break;
    case 1: bound = 0.5f; break;
    case 2: bound = 0.25f; break;
    default: return false;
    }
    // Clamp absorbs the excess: at shift 1, -1 to 4 doubles to -2 to 8 and is cut to [0, 1].
    if (clamp) return !std::isnan(x) && !std::isnan(y) && x <= 0.0f && y >= bound;
    return x == 0.0f && y == bound;
}

} // namespace patterns
} // namespace sc
