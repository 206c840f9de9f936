#include "BufferAccess.h"
#include "ExpansionInfo.h"

#include "MachineOpcodeMap.h"

#include "frontend/CFG.h"
#include "frontend/DbgMap.h"
#include "frontend/ILReader.h"
#include "frontend/VRegInfo.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstHsaMem.h"
#include "ir/SCInstVectorAlu.h"
#include "ir/SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kILTypeTemp = 4;
constexpr uint32_t kILTypeIndexedTemp = 30;
constexpr uint32_t kILTypeLiteral = 32;
constexpr uint32_t kILTypeConstBuffer = 31;
constexpr uint32_t kILTypeImmediateConstBuffer = 35;
constexpr uint32_t kILTypeInput = 33;
constexpr uint32_t kILTypeOutput = 34;
constexpr uint32_t kILTypeColor = 25;
constexpr uint32_t kILTypeControlPointId = 52;
constexpr uint32_t kILTypePatchConstant = 49;
constexpr int32_t kTypeLiteral = 13;
constexpr uint32_t kOpcodeCombine = 307;
constexpr uint32_t kOpcodeScalarBufferLoad = 371;
constexpr int32_t kTypeTemp = 0;
constexpr uint32_t kOpcodeMove = 824;
constexpr uint32_t kOpcodeAnd = 553;
constexpr uint32_t kOpcodeCountBits = 567;
constexpr uint32_t kFloatOne = 0x3F800000u;
constexpr int32_t kFrontEndLanesBelow = 172;
constexpr uint32_t kOpcodeLanesBelowHigh = 791, kOpcodeLanesBelowLow = 792;

// The select of component `c` of a swizzle, in every component.
uint64_t Replicated(uint64_t swizzle, uint32_t c) { return ((swizzle >> (8 * c)) & 0xFFu) * 0x01010101u; }

} // namespace

VRegInfo* ExpansionInfo::ValueOf(const Operand& operand) {
    if (operand.ilType == kILTypeLiteral) {
        uint32_t number = static_cast<uint32_t>(operand.number);
        if (operand.number < 0 || number >= literals_.Size() || !literals_.At(number))
            reader_->RefuseDelivered(CompileSession::kErrorUndeclaredLiteral, ILReader::kUndeclaredLiteral,
                                     operand.number);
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

SCInstMemBuf* ExpansionInfo::NewBufferAccess(uint32_t opcode, bool indexed) {
    return sc::NewBufferAccess(compiler_, opcode, indexed);
}

void ExpansionInfo::PlaceMachineInst(SCInst* inst, SCBlock* block) {
    block->Append(inst);
    // The IL instruction it came from, which the debug line table names.
    if (inst->sourceLocation[0] == -1 && reader_)
        inst->sourceLocation[0] = static_cast<int32_t>(reader_->CurrentPosition());
    // Registered instructions are the ones the back end keeps whatever
    // reads them; values are kept only while something reads them. A
    // constant load has no effect beside its value.
    if (!inst->IsAlu() && inst->opcode != kOpcodeCombine && inst->opcode != kOpcodeScalarBufferLoad)
        compiler_->MachineCFG()->FindOrAddInstById(inst);
    // As the front-end append does: which IL temporary components the
    // instruction writes, for the debug information.
    DbgMap* map = cfg_->GetDbgMap();
    if (!map || !map->Enabled() || inst->GetDstCount() == 0) return;
    const SCOperand* dst = inst->GetDst(0);
    if (!dst || dst->kind != OPERAND_VALUE_REF) return;
    const auto* value = reinterpret_cast<const VRegInfo*>(dst->payload);
    if (value->RegType() != kTypeTemp || value->RegNum() < 0) return;
    const auto mask = static_cast<uint32_t>(dst->number);
    for (int32_t c = 0; c < 4; ++c) {
        if (((mask >> (8 * c)) & 0xFFu) == 'w')
            map->AddComponentEntry(inst->id, value->RegNum(), c, static_cast<int32_t>(reader_->CurrentPosition()) * 4);
    }
}

VRegInfo* ExpansionInfo::NewTempValue() {
    // A machine instruction holds its values themselves, so a fresh
    // temporary of the direct path needs no entry in the graph's lookup
    // table (on a large program the lookups were a third of the expansion).
    const int32_t number = compiler_->NextDescendingId();
    if (machineMode_) return cfg_->NewFreshVReg(kTypeTemp, number);
    return cfg_->FindOrCreateVReg(kTypeTemp, number, 0);
}

VRegInfo* ExpansionInfo::MachineDestination(const Operand& operand, int32_t frontEndOpcode, int32_t* slot) {
    uint32_t color = 0;
    *slot = -1;
    if (IsColorOutput(operand, &color)) {
        if (color >= kColorTargets) RequireFrontEndMode(frontEndOpcode);
        *slot = static_cast<int32_t>(kColorSlot + color);
    } else if (compiler_->CurrentStage() == kStagePixel && DepthChannelOf(operand.type) >= 0) {
        *slot = static_cast<int32_t>(kDepthChannelSlot) + DepthChannelOf(operand.type);
    } else if ((operand.ilType == kILTypeOutput || operand.ilType == kILTypePatchConstant) &&
               compiler_->CurrentStage() == kStageHull) {
        return HullOutputDestination(operand);
    } else if (operand.ilType == kILTypeOutput && compiler_->CurrentStage() == kStageGeometry) {
        *slot = GeometryOutputSlot(operand);
        if (*slot < 0) RequireFrontEndMode(frontEndOpcode);
    } else if (operand.ilType == kILTypeOutput && compiler_->CurrentStage() != kStagePixel) {
        *slot = VertexOutputSlot(operand);
        if (*slot < 0) RequireFrontEndMode(frontEndOpcode);
    } else if (operand.ilType == kILTypeIndexedTemp) {
        // The instruction computes into a new value; the element's dwords
        // are stored from it when the write is recorded.
        pendingArrayWrite_ = operand;
        *slot = static_cast<int32_t>(kIndexedArraySlot);
        return NewTempValue();
    } else if (operand.ilType != kILTypeTemp) {
        // Outputs of the other stages, inputs and system values go through
        // expansions the direct path does not have yet.
        RequireFrontEndMode(frontEndOpcode);
    }
    return ValueOf(operand);
}

ExpansionInfo::Source ExpansionInfo::MachineSource(const Operand& operand, int32_t frontEndOpcode) {
    Source source;
    if (compiler_->CurrentStage() == kStageDomain &&
        (operand.attribute >= 0 || operand.ilType == kILTypePatchConstant)) {
        source.value = DomainPatchValue(operand);
    } else if (operand.attribute >= 0 && compiler_->CurrentStage() == kStageHull) {
        source.value = HullControlPointValue(operand);
    } else if (operand.ilType == kILTypePatchConstant && compiler_->CurrentStage() == kStageHull) {
        source.value = HullPatchConstantValue(operand);
    } else if (operand.attribute >= 0) {
        source.value = GeometryInputValue(operand);
    } else if (operand.ilType == kILTypeInput) {
        source.value = InputValue(operand, frontEndOpcode);
    } else if (operand.ilType == kILTypeImmediateConstBuffer || operand.ilType == kILTypeConstBuffer) {
        source.value = MemoryOperandValue(operand, frontEndOpcode);
    } else if (operand.ilType == kILTypeIndexedTemp) {
        source.value = IndexedArrayValue(operand, frontEndOpcode);
    } else if (VRegInfo* constant = ConstantValue(operand)) {
        source.value = constant;
    } else if (operand.ilType == kILTypeControlPointId && compiler_->CurrentStage() == kStageHull) {
        source.value = OutputControlPointIndex();
    } else if (VRegInfo* system = SystemValue(operand)) {
        source.value = system;
    } else {
        if (operand.ilType != kILTypeTemp && operand.ilType != kILTypeLiteral) RequireFrontEndMode(frontEndOpcode);
        source.value = ValueOf(operand);
    }
    source.swizzle = operand.word;
    // The front face and the coverage mask are one value each, in x: every
    // component a program reads of them is that value (as the front-end path
    // reads them).
    const SystemValueSlot slot = SystemValueSlotOf(operand.type);
    if (slot == SystemValueSlot::kFrontFace || slot == SystemValueSlot::kCoverage) source.swizzle = 0;
    source.negate = operand.negate;
    source.absolute = operand.absolute;
    return source;
}

VRegInfo* ExpansionInfo::MemoryOperandValue(const Operand& operand, int32_t frontEndOpcode) {
    if (VRegInfo* earlier =
            EarlierMemoryRead(operand.ilType, operand.number, operand.element, operand.index, operand.loopRelative))
        return earlier;
    VRegInfo* value = nullptr;
    if (operand.ilType == kILTypeImmediateConstBuffer && !operand.index && !operand.loopRelative)
        value = ImmediateConstantElement(operand.element);
    else if (operand.ilType == kILTypeImmediateConstBuffer)
        value = LoadIndexedConstantElement(operand, ImmediateConstantBufferId(), frontEndOpcode);
    else if (operand.index || operand.loopRelative)
        value = LoadIndexedConstantElement(operand, operand.number, frontEndOpcode);
    else
        value = LoadConstantElement(operand.number, operand.element);
    return NoteMemoryRead(operand.ilType, operand.number, operand.element, value, operand.index, operand.loopRelative);
}

SCInst* ExpansionInfo::EmitMachine(int32_t frontEndOpcode, VRegInfo* dst, uint64_t mask, const Source* sources,
                                   uint32_t count, bool clamp) {
    if (IsKillOpcode(frontEndOpcode)) return EmitMachineKill(frontEndOpcode, sources, count);
    if (frontEndOpcode == kFrontEndLanesBelow && count == 1 && !sources[0].immediate) {
        // The 64-bit mask is the source's first two selects, low dword first.
        Source low = sources[0], high = sources[0];
        low.swizzle = Replicated(sources[0].swizzle, 0);
        high.swizzle = Replicated(sources[0].swizzle, 1);
        return EmitLanesBelow(frontEndOpcode, dst, mask, low, high, clamp);
    }
    uint32_t condition = 0;
    int32_t machineOpcode = MachineOpcodeOf(frontEndOpcode, &condition);
    // Never an instruction of some other opcode in its place.
    if (machineOpcode < 0) RequireFrontEndMode(frontEndOpcode);
    const int32_t alternate = AlternateMachineOpcodeOf(frontEndOpcode);
    const SCTargetInfo* target = compiler_->TargetInfo();
    if (alternate >= 0 && target && target->IsOpcodeSupported(static_cast<uint32_t>(alternate)))
        machineOpcode = alternate;
    if (IsInteger64Compare(static_cast<uint32_t>(machineOpcode)) && count == 2 &&
        (sources[0].negate || sources[0].absolute || sources[1].negate || sources[1].absolute)) {
        const Source plain[2] = {Integer64WithModifiers(sources[0]), Integer64WithModifiers(sources[1])};
        return EmitMachine(frontEndOpcode, dst, mask, plain, 2, clamp);
    }
    if (machineOpcode == kOpcodeMove && count == 1 && (sources[0].negate || sources[0].absolute))
        return EmitModifiedMove(frontEndOpcode, dst, mask, sources[0], clamp);
    if (machineOpcode == kOpcodeCountBits && count == 1) {
        // The count instruction adds its second source to the count.
        Source counted[2] = {sources[0], Source{}};
        counted[1].immediate = true;
        return EmitMachineOpcode(kOpcodeCountBits, frontEndOpcode, dst, mask, counted, 2, clamp);
    }
    if (GivesFloatTruth(frontEndOpcode)) {
        // The compare's all ones or zero, and'ed with the bits of 1.0; a
        // clamp leaves 1.0 and 0.0 as they are.
        VRegInfo* truth = NewTempValue();
        SCInst* compare =
            EmitMachineOpcode(static_cast<uint32_t>(machineOpcode), frontEndOpcode, truth, mask, sources, count, false);
        if (!compare->IsCompare()) compiler_->Fail(CompileSession::kErrorGeneric, machineOpcode);
        static_cast<SCInstVectorOpc*>(compare)->compareCondition = condition;
        Source bits[2];
        bits[0].value = truth;
        bits[1].immediate = true;
        bits[1].bits = kFloatOne;
        return EmitMachineOpcode(kOpcodeAnd, frontEndOpcode, dst, mask, bits, 2, false);
    }
    SCInst* inst =
        EmitMachineOpcode(static_cast<uint32_t>(machineOpcode), frontEndOpcode, dst, mask, sources, count, clamp);
    if (condition != 0) {
        if (!inst->IsCompare()) compiler_->Fail(CompileSession::kErrorGeneric, machineOpcode);
        static_cast<SCInstVectorOpc*>(inst)->compareCondition = condition;
    }
    return inst;
}

// The high dword's count over lanes 32-63, then the low dword's over lanes
// 0-31 added to it. Both read the lanes that run, so nothing may move them
// across a change of the live lanes.
SCInst* ExpansionInfo::EmitLanesBelow(int32_t frontEndOpcode, VRegInfo* dst, uint64_t mask, const Source& low,
                                      const Source& high, bool clamp) {
    Source highCount[2] = {high, Immediate(0)};
    VRegInfo* above = NewTempValue();
    SCInst* first = EmitMachineOpcode(kOpcodeLanesBelowHigh, frontEndOpcode, above, mask, highCount, 2, false);
    Source lowCount[2] = {low, ValueSource(above, 0x03020100u)};
    SCInst* second = EmitMachineOpcode(kOpcodeLanesBelowLow, frontEndOpcode, dst, mask, lowCount, 2, clamp);
    first->flags |= SCInst::FlagExecDependent;
    second->flags |= SCInst::FlagExecDependent;
    return second;
}

SCInst* ExpansionInfo::EmitMachineOpcode(uint32_t machineOpcode, int32_t frontEndOpcode, VRegInfo* dst, uint64_t mask,
                                         const Source* sources, uint32_t count, bool clamp) {
    SCInst* inst = SCInst::Create(*compiler_, machineOpcode);
    // Every opcode of the machine opcode map has a class; a missing one is a
    // fault of the compiler, never an empty expansion.
    if (!inst) compiler_->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(machineOpcode));
    if (static_cast<uint32_t>(inst->GetNumSrcs()) != count) Malformed();
    SCInstVectorAlu* alu = inst->AsVectorAlu();
    for (uint32_t i = 0; i < count; ++i) {
        const Source& source = sources[i];
        if (source.immediate) {
            inst->SetSrcImmed(i, source.bits);
        } else {
            inst->SetSrcValue(i, source.value);
            inst->SetSrcSwizzle(i, static_cast<uint32_t>(source.swizzle));
        }
        if (!source.negate && !source.absolute) continue;
        // Source modifiers exist on the vector ALU alone.
        if (!alu) RequireFrontEndMode(frontEndOpcode);
        if (source.negate) alu->negMask |= static_cast<uint8_t>(1u << i);
        if (source.absolute) alu->absMask |= static_cast<uint8_t>(1u << i);
    }
    if (clamp) {
        if (!alu) RequireFrontEndMode(frontEndOpcode);
        alu->SetClamp(true);
    }
    inst->SetDstValue(0, dst);
    *inst->GetDstRegNumRef(0) = static_cast<int32_t>(mask);
    PlaceMachineInst(inst, scCurBlock_);
    return inst;
}

// The bit operation of the modifiers (SignBitMoveOf) has no float clamp, so
// a saturated move follows it.
SCInst* ExpansionInfo::EmitModifiedMove(int32_t frontEndOpcode, VRegInfo* dst, uint64_t mask, const Source& source,
                                        bool clamp) {
    Source bits[2] = {source, Source{}};
    bits[0].negate = false;
    bits[0].absolute = false;
    bits[1].immediate = true;
    const SignBitMove form = SignBitMoveOf(source.negate, source.absolute);
    const uint32_t opcode = form.opcode;
    bits[1].bits = form.bits;
    if (!clamp) return EmitMachineOpcode(opcode, frontEndOpcode, dst, mask, bits, 2, false);
    VRegInfo* value = NewTempValue();
    EmitMachineOpcode(opcode, frontEndOpcode, value, mask, bits, 2, false);
    Source moved;
    moved.value = value;
    return EmitMachineOpcode(kOpcodeMove, frontEndOpcode, dst, mask, &moved, 1, true);
}

void ExpansionInfo::ExpandMachine(int32_t frontEndOpcode) {
    if (reader_->DestinationCount() != 1 || reader_->SourceCount() > 4) Malformed();
    Operand destination = DecodeDestination(reader_->Destination(0));
    const bool dropped = WritesNoComponent(destination);
    int32_t slot = -1;
    VRegInfo* value = dropped ? nullptr : MachineDestination(destination, frontEndOpcode, &slot);
    // The sources are read as by any operation, so a malformed one is
    // refused even where nothing is written (what they read goes unused).
    Source sources[4];
    for (uint32_t i = 0; i < reader_->SourceCount(); ++i)
        sources[i] = MachineSource(DecodeSource(reader_->Source(i)), frontEndOpcode);
    if (dropped) return;
    EmitMachine(frontEndOpcode, value, destination.word, sources, reader_->SourceCount(), destination.clamp);
    if (slot >= 0) RecordOutputWrite(static_cast<uint32_t>(slot), value, destination.word);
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
