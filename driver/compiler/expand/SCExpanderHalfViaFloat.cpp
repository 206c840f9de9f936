// Half-precision operations the target cannot perform, done in single
// precision between conversions:
//
//   t0 = op697 v0    =>   t1 = op624 v0         (half to single)
//                         t2 = op698 t1         (floor, denormals kept)
//                         t0 = op621 t2         (back to half)
//
// Integer sources are widened by a 16-bit sign extension (signed) or read
// as they are (unsigned); integer results are the low 16 bits extended.
#include "SCExpander.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kHalfToFloat = 624, kFloatToHalf = 621;
constexpr uint32_t kExtractSigned = 571, kExtractUnsigned = 572;
constexpr uint32_t kFractF32 = 705, kLdexpF32 = 728;
// The single-precision float mode that keeps denormals of both results and
// sources: a half's denormals are normal singles.
constexpr uint8_t kKeepDenormals = 5;

bool FromSignedInteger(uint32_t opcode) { return opcode == 626; }
bool FromUnsignedInteger(uint32_t opcode) { return opcode == 627; }
uint32_t ResultConversion(uint32_t opcode) {
    switch (opcode) {
    case 639:
    case 713: return kExtractSigned;
    case 655: return kExtractUnsigned;
    default: return kFloatToHalf;
    }
}

} // namespace

SCInst* SCExpander::WidenHalfSource(SCInst* inst, uint32_t slot, uint32_t opcode32) {
    if (FromUnsignedInteger(opcode32)) return nullptr;
    // The scaling's exponent is a signed 16-bit integer, not a half.
    const bool signedInteger = FromSignedInteger(opcode32) || (opcode32 == kLdexpF32 && slot == 1);
    SCInst* wide = NewVectorInst(signedInteger ? kExtractSigned : kHalfToFloat);
    wide->CopySrcFrom(0, slot, inst, *compiler);
    if (wide->opcode == kExtractSigned) {
        wide->SetSrcImmed(1, 0);
        wide->SetSrcImmed(2, 16);
    }
    InsertBefore(inst, wide);
    return wide;
}

SCInst* SCExpander::SingleFormOfHalf(SCInst* inst, uint32_t opcode32, uint32_t sources) {
    SCInst* wide[3] = {};
    for (uint32_t slot = 0; slot < sources && slot < 3; ++slot) wide[slot] = WidenHalfSource(inst, slot, opcode32);
    SCInst* single = NewVectorInst(opcode32);
    for (uint32_t slot = 0; slot < sources && slot < 3; ++slot) {
        if (wide[slot] != nullptr)
            SetSrcFromInst(single, slot, wide[slot]);
        else
            single->CopySrcFrom(slot, slot, inst, *compiler);
    }
    const SCInstVectorAlu* from = inst->AsVectorAlu();
    if (SCInstVectorAlu* to = single->AsVectorAlu(); to != nullptr && from != nullptr) {
        to->negMask = from->negMask;
        to->absMask = from->absMask;
        to->SetClamp(from->Clamp());
        to->omod = from->omod;
        to->fpRoundMode = from->fpRoundMode;
        to->ieeeMode = from->ieeeMode;
        to->denormMode = kKeepDenormals;
    }
    InsertBefore(inst, single);
    return single;
}

bool SCExpander::ExpandHalfViaFloat(SCInst* inst, uint32_t opcode32) {
    const uint32_t sources = inst->SrcSlotCount();
    SCInst* single = SingleFormOfHalf(inst, opcode32, sources);
    const uint32_t back = ResultConversion(opcode32);
    SCInst* narrow = Last(inst, back);
    SetSrcFromInst(narrow, 0, single);
    if (back != kFloatToHalf) {
        narrow->SetSrcImmed(1, 0);
        narrow->SetSrcImmed(2, 16);
    }
    Complete(inst, narrow);
    if (opcode32 == kFractF32) ExpandFract(single, true);
    return true;
}

bool SCExpander::ExpandHalfViaFloatAndRevisit(SCInst* inst, uint32_t opcode32) {
    SCInst* single = SingleFormOfHalf(inst, opcode32, opcode32 == 564 ? 2 : 1);
    SCInst* narrow = Last(inst, kFloatToHalf);
    SetSrcFromInst(narrow, 0, single);
    Complete(inst, narrow);
    single->Accept(*this);
    return true;
}

bool SCExpander::WidenHalfCompare(SCInst* compare) {
    uint32_t wide = 0;
    switch (compare->opcode) {
    case 585: wide = 586; break;
    case 588: wide = 589; break;
    case 597: wide = 598; break;
    case 600: wide = 601; break;
    default: return false;
    }
    if (target->IsOpcodeNative(compare->opcode, false)) return false;
    // A class test's second source is its class mask, not a value.
    const uint32_t values = compare->opcode == 597 ? 1 : 2;
    for (uint32_t slot = 0; slot < values && slot < compare->SrcSlotCount(); ++slot) {
        SCInst* single = WidenHalfSource(compare, slot, wide);
        SetSrcFromInst(compare, slot, single);
    }
    compare->opcode = wide;
    return true;
}

} // namespace sc
