#include "ExpansionInfo.h"

#include "frontend/CFG.h"
#include "frontend/ILReader.h"
#include "frontend/VRegInfo.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstVectorAlu.h"

namespace sc {

namespace {

constexpr uint32_t kILTypeTemp = 4;
constexpr uint32_t kILTypeLiteral = 32;
constexpr uint32_t kILTypeOutput = 34;
constexpr uint32_t kILTypeColor = 25;
constexpr int32_t kTypeLiteral = 13;
constexpr uint32_t kOpcodeCombine = 307;

} // namespace

VRegInfo* ExpansionInfo::ValueOf(const Operand& operand) {
    if (operand.ilType == kILTypeLiteral) {
        uint32_t number = static_cast<uint32_t>(operand.number);
        if (operand.number < 0 || number >= literals_.Size() || !literals_.At(number))
            compiler_->Fail(CompileSession::kErrorUndeclaredLiteral, operand.number);
        return literals_.At(number);
    }
    return cfg_->FindOrCreateVReg(operand.type, operand.number, 0);
}

bool ExpansionInfo::IsColorOutput(const Operand& operand, uint32_t* target) const {
    if (compiler_->CurrentStage() != kStagePixel) return false;
    if (operand.ilType != kILTypeOutput && operand.ilType != kILTypeColor) return false;
    *target = static_cast<uint32_t>(operand.number);
    return true;
}

void ExpansionInfo::PlaceMachineInst(SCInst* inst, SCBlock* block) {
    block->Append(inst);
    compiler_->MachineCFG()->FindOrAddInstById(inst);
}

void ExpansionInfo::ExpandMachine(int32_t frontEndOpcode, int32_t machineOpcode) {
    if (reader_->DestinationCount() != 1) Malformed();
    Operand destination = DecodeDestination(reader_->Destination(0));
    uint32_t target = 0;
    bool color = IsColorOutput(destination, &target);
    // Outputs of the other stages, inputs and system values go through
    // expansions the direct path does not have yet.
    if (!color && destination.ilType != kILTypeTemp) RequireFrontEndMode(frontEndOpcode);
    if (color && target >= kColorTargets) RequireFrontEndMode(frontEndOpcode);

    SCInst* inst = SCInst::Create(*compiler_, static_cast<uint32_t>(machineOpcode));
    // Every opcode of the machine opcode map has a class; a missing one is a
    // fault of the compiler, never an empty expansion.
    if (!inst) compiler_->Fail(CompileSession::kErrorGeneric, machineOpcode);
    if (static_cast<uint32_t>(inst->GetNumSrcs()) != reader_->SourceCount()) Malformed();
    for (uint32_t i = 0; i < reader_->SourceCount(); ++i) {
        Operand source = DecodeSource(reader_->Source(i));
        if (source.ilType != kILTypeTemp && source.ilType != kILTypeLiteral) RequireFrontEndMode(frontEndOpcode);
        inst->SetSrcValue(i, ValueOf(source));
        inst->SetSrcSwizzle(i, static_cast<uint32_t>(source.word));
        if (source.negate || source.absolute) {
            SCInstVectorAlu* alu = inst->AsVectorAlu();
            if (!alu) RequireFrontEndMode(frontEndOpcode);
            if (source.negate) alu->negMask |= static_cast<uint8_t>(1u << i);
            if (source.absolute) alu->absMask |= static_cast<uint8_t>(1u << i);
        }
    }
    VRegInfo* value = ValueOf(destination);
    inst->SetDstValue(0, value);
    *inst->GetDstRegNumRef(0) = static_cast<int32_t>(destination.word);
    PlaceMachineInst(inst, scCurBlock_);
    if (color) RecordColorWrite(target, value, destination.word);
}

void ExpansionInfo::DeclareMachineLiteral(int32_t number, const uint32_t* values) {
    VRegInfo* reg = cfg_->FindOrCreateVReg(kTypeLiteral, number, 0);
    literals_[static_cast<uint32_t>(number)] = reg;
    // The four words become one value: a combine of four immediates in the
    // entry block, so every use is dominated by it.
    SCInst* combine = SCInst::Create(*compiler_, kOpcodeCombine);
    if (!combine) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeCombine);
    for (uint32_t c = 0; c < 4; ++c) combine->SetSrcImmed(c, values[c]);
    combine->SetDstValue(0, reg);
    PlaceMachineInst(combine, scEntryBlock_);
}

} // namespace sc
