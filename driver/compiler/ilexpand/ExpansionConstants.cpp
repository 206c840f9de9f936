#include "ExpansionInfo.h"

#include "frontend/CFG.h"
#include "frontend/ILReader.h"
#include "frontend/ILToken.h"
#include "frontend/VRegInfo.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCInst.h"

#include <bit>

namespace sc {

namespace {

constexpr uint32_t kILTypeBool = 0;
constexpr uint32_t kILTypeFloat = 1;
constexpr uint32_t kILTypeInt = 2;
constexpr uint32_t kOpcodeCombine = 307;

} // namespace

void ExpansionInfo::DefineConstant() {
    if (reader_->DestinationCount() != 1) Malformed();
    const uint32_t* words = reader_->Destination(0);
    if (ILToken::Relative(words[0]) != 0 || ILToken::TwoDimensional(words[0])) Malformed();
    const uint32_t ilType = ILToken::RegisterType(words[0]);
    const int32_t number = ILToken::RegisterNumberPlain(words[0], ILToken::Extended(words[0]) ? words[1] : 0);
    const uint32_t count = static_cast<uint32_t>(reader_->TrailingCount());
    if (count == 0 || count > 4) Malformed();
    uint32_t values[4] = {};
    for (uint32_t c = 0; c < 4; ++c) {
        // A boolean constant holds its one value in every component.
        if (ilType == kILTypeBool)
            values[c] = DataToken(0);
        else if (c < count)
            values[c] = DataToken(c);
    }
    const uint32_t compared = ilType == kILTypeBool ? 4 : count;
    for (uint32_t i = 0; i < constants_.Size(); ++i) {
        DefinedConstant* known = constants_.At(i);
        if (known->ilType != ilType || known->number != number) continue;
        // A register defined again must say the same.
        for (uint32_t c = 0; c < compared; ++c) {
            if (known->values[c] != values[c]) compiler_->Fail(CompileSession::kErrorUnsupportedConstruct, number);
        }
        return;
    }
    AddConstant(ilType, number, values);
}

ExpansionInfo::DefinedConstant* ExpansionInfo::AddConstant(uint32_t ilType, int32_t number, const uint32_t values[4]) {
    auto* known = compiler_->EnsureArena(CompileSession::kArenaScratch)->New<DefinedConstant>();
    known->ilType = ilType;
    known->number = number;
    for (uint32_t c = 0; c < 4; ++c) known->values[c] = values[c];
    constants_.PushBack(known);
    if (!machineMode_ || (ilType != kILTypeBool && !HoldsLoadedConstant(ilType))) return known;
    // One value for the register, made in the entry block so that every read
    // is dominated by it.
    known->value = cfg_->FindOrCreateVReg(FrontEndType(ilType), number, 0);
    SCInst* combine = SCInst::Create(*compiler_, kOpcodeCombine);
    if (!combine) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeCombine);
    for (uint32_t c = 0; c < 4; ++c) combine->SetSrcImmed(c, values[c]);
    combine->SetDstValue(0, known->value);
    PlaceMachineInst(combine, scEntryBlock_);
    return known;
}

bool ExpansionInfo::HoldsLoadedConstant(uint32_t ilType) { return ilType == kILTypeFloat || ilType == kILTypeInt; }

VRegInfo* ExpansionInfo::ConstantValue(const Operand& operand) {
    DefinedConstant* known = KnownConstant(operand);
    if (!known) return nullptr;
    // The front end loads a constant where it is first read, as it loads a
    // literal: a definition nothing reads (a condition the reader folded)
    // loads nothing.
    if (!known->value && !machineMode_ && HoldsLoadedConstant(known->ilType)) {
        known->value = cfg_->FindOrCreateVReg(FrontEndType(known->ilType), known->number, 0);
        DeclareFrontEndConstant(known->value, known->values);
    }
    return known->value;
}

ExpansionInfo::DefinedConstant* ExpansionInfo::KnownConstant(const Operand& operand) {
    for (uint32_t i = 0; i < constants_.Size(); ++i) {
        DefinedConstant* known = constants_.At(i);
        if (known->ilType == operand.ilType && known->number == operand.number) return known;
    }
    return SuppliedConstant(operand);
}

ExpansionInfo::DefinedConstant* ExpansionInfo::SuppliedConstant(const Operand& operand) {
    if (!HoldsLoadedConstant(operand.ilType) || operand.number < 0) return nullptr;
    // The application's constants of the stage's shader class: the pixel and
    // compute stages have the second, the others the first.
    const ShaderInput* input = compiler_->CurrentInput();
    if (!input) return nullptr;
    const uint32_t stage = compiler_->CurrentStage();
    const uint32_t shaderClass = stage == kStagePixel || stage == kStageCompute ? 1 : 0;
    const auto number = static_cast<uint32_t>(operand.number);
    uint32_t values[4] = {};
    if (operand.ilType == kILTypeInt) {
        const StageIntConstant* supplied = input->intConstants[shaderClass];
        if (!supplied || number >= input->intConstantCount[shaderClass]) return nullptr;
        const StageIntConstant& c = supplied[number];
        values[0] = c.count;
        values[1] = c.loopStart;
        values[2] = c.loopStep;
        values[3] = c.extra;
    } else {
        // A float constant names its register in the upper half of its first
        // word; the table need not be dense or in order, and the first entry
        // for a register is the one that counts.
        const StageFloatConstant* supplied = input->floatConstants[shaderClass];
        const StageFloatConstant* found = nullptr;
        for (uint32_t i = 0; supplied && i < input->floatConstantCount[shaderClass] && !found; ++i) {
            if ((supplied[i].index >> 16) == number) found = &supplied[i];
        }
        if (!found) return nullptr;
        for (uint32_t c = 0; c < 4; ++c) values[c] = std::bit_cast<uint32_t>(found->value[c]);
    }
    return AddConstant(operand.ilType, operand.number, values);
}

} // namespace sc
