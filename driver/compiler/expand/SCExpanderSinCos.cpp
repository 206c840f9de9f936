// The single sine and cosine of an angle in radians on the hardware's, which
// read the angle in revolutions:
//
//   m = x * 1/(2 pi)                      (zero times anything zero when reduced)
//   r = sign(x) | fract(|m|)              where the target needs one turn at most
//   y = hwsin(r) or hwcos(r)
//
// The sign comes from the bits of the angle as its modifiers make them: the
// plain bit, flipped when negated, clear for a magnitude, set for a negated
// magnitude.
#include "IRContext.h"
#include "SCExpander.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kAnd = 553, kOr = 851, kXor = 998, kFract = 705, kMul = 832, kMulLegacy = 840;
constexpr uint32_t kInverseTwoPi = 0x3E22F983u, kSignBit = 0x80000000u;
// Set by the option that keeps the single angle unreduced.
constexpr unsigned kOptionSuppressReduction = 177;

} // namespace

void SCExpander::ExpandSinCos(SCInst* inst, uint32_t hardwareOpcode) {
    const bool reduce = target->NeedsTrigRangeReduction() && !ir::TestOption(*compiler, kOptionSuppressReduction);
    SCInst* m = VectorBefore(inst, reduce ? kMulLegacy : kMul);
    m->SetSrcImmed(0, kInverseTwoPi);
    CopySrcWithModifiers(m, 1, inst, 0);
    SCInstVectorAlu* alu = inst->AsVectorAlu();
    const bool negate = alu != nullptr && (alu->negMask & 1u) != 0;
    const bool absolute = alu != nullptr && (alu->absMask & 1u) != 0;
    if (alu != nullptr) {
        alu->negMask = static_cast<uint8_t>(alu->negMask & ~1u);
        alu->absMask = static_cast<uint8_t>(alu->absMask & ~1u);
    }
    inst->opcode = hardwareOpcode;
    if (!reduce) {
        SetSrcFromInst(inst, 0, m);
        return;
    }
    SCInst* sign = nullptr;
    if (!absolute) {
        sign = VectorBefore(inst, kAnd);
        sign->SetSrcImmed(0, kSignBit);
        sign->SetSrcOperandSub(1, inst->GetSrcOperand(0), inst->SrcSubLoc(0), 4, *compiler, 0);
        if (negate) {
            SCInst* flipped = VectorBefore(inst, kXor);
            flipped->SetSrcImmed(0, kSignBit);
            SetSrcFromInst(flipped, 1, sign);
            sign = flipped;
        }
    }
    SCInst* fraction = VectorBefore(inst, kFract);
    SetSrcFromInst(fraction, 0, m);
    fraction->AsVectorAlu()->absMask |= 1u;
    SCInst* reduced = VectorBefore(inst, sign != nullptr || negate ? kOr : kAnd);
    if (sign != nullptr)
        SetSrcFromInst(reduced, 0, sign);
    else
        reduced->SetSrcImmed(0, negate ? kSignBit : ~kSignBit);
    SetSrcFromInst(reduced, 1, fraction);
    SetSrcFromInst(inst, 0, reduced);
}

} // namespace sc
