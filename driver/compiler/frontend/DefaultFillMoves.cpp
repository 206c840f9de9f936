// A move that writes into a buffer load's value exactly the constants the
// load's format fills its missing components with (0.0 or 1.0) changes
// nothing the load did not: it becomes a plain copy of the load.
#include "IRInst.h"

#include "CFG.h"
#include "Literals.h"
#include "OpcodeInfo.h"
#include "VRegInfo.h"

namespace sc {

namespace {

constexpr int32_t kTypeSMI = 62;
constexpr uint8_t kNotWritten = 'D';
// The fill codes of a component the format leaves out: 0.0 and 1.0.
constexpr uint32_t kFillZero = 5;
constexpr uint32_t kFillOne = 102;
constexpr uint32_t kFloatOne = 0x3F800000u;

bool Writes(const IRInst* inst, int32_t c) {
    return static_cast<uint8_t>(inst->GetOperand(0)->component >> (8 * c)) != kNotWritten;
}

bool IsLiteralLoad(const IRInst* inst) {
    const OpcodeInfo* info = inst ? inst->Info() : nullptr;
    return info && info->Flag(2, 3) && inst->HasDestination() && inst->GetOperand(0)->regType != kTypeSMI;
}

// Whether the literal word is the float the fill code puts there.
bool IsFill(uint64_t word, uint32_t fill) {
    if (Literals::Kind(word) != Literals::kFloat) return false;
    const uint32_t bits = Literals::Value(word);
    if ((bits & 0x7F800000u) == 0x7F800000u && (bits & 0x007FFFFFu) != 0) return false;
    if (fill == kFillZero) return (bits & 0x7FFFFFFFu) == 0;
    return fill == kFillOne && bits == kFloatOne;
}

} // namespace

bool IRInst::FoldDefaultFillMove(CFG* cfg) {
    const OpcodeInfo* info = Info();
    if (!info || !info->Flag(3, 6) || !(flags_ & kFlagExtraLastSource) || operandCount_ < 2) return false;
    IRInst* literal = GetOperandDef(1);
    IRInst* load = GetOperandDef(operandCount_);
    const OpcodeInfo* loadInfo = load ? load->Info() : nullptr;
    // A modifier on the literal would change the value it writes.
    if (!IsLiteralLoad(literal) || !loadInfo || !loadInfo->Flag(0, 3) || !load->HasDestination() || SrcHasNegate(1) ||
        SrcHasAbs(1))
        return false;
    uint64_t words[4];
    if (!Literals::SourceComponents(this, 1, words)) return false;
    for (int32_t c = 0; c < 4; ++c) {
        if (!Writes(this, c)) continue;
        if (!Writes(load, c) || !IsFill(words[c], load->FillCode(c))) return false;
    }
    FrontEndSession* compiler = cfg->GetCompiler();
    Operand* previous = GetOperand(operandCount_);
    if (block_ && previous->vreg) previous->vreg->RemoveUse(this);
    RemoveExtraLastSource(false, compiler);
    Operand* source = GetOperand(1);
    if (block_ && source->vreg) source->vreg->RemoveUse(this);
    SetOperandVReg(1, load->GetDstValue(), compiler);
    ReplaceOperandValue(1, load, false, compiler);
    if (block_ && load->GetDstValue()) load->GetDstValue()->AddUse(1, this);
    SetOperandSwizzle(1, kIdentitySwizzle);
    SetOperandSwizzle(0, kWriteAll);
    return true;
}

} // namespace sc
