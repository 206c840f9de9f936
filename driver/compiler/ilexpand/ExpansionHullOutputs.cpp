// Direct path: where a hull shader's outputs go. They are not registers: the
// output control points and patch constants live in the local data share
// (on-chip tessellation), where the domain stage reads them, or in the
// off-chip buffer. Every access is addressed from a few per-invocation
// values made once in the entry block:
//
//   in  = op320 v1                     patch index (bits 0-7), control point (8-12)
//   ocp.x = bfe(in, 8, 5);  patch.x = bfe(in, 0, 8)
//   L0 = the driver's tessellation layout, element 0 (buffer 4103)
//   inputPatchBase.x = patch * (L0.x * input control points)
//   outputPatchBase.x = L0.w + patch * outputPatchSize
//   patchConstBase.x = L1.y + patch * patchConstSize
//
// outputPatchSize, the stride of a control point and patchConstSize are
// moves of 0 the end of the shader sets, once every output is known. A
// write of o[u] in the control-point phase then stores its components at
//   ocp * stride + 16 u + outputPatchBase + 4 c.
#include "ExpansionInfo.h"
#include "HullStageRecord.h"

#include "frontend/CFG.h"
#include "frontend/ILReader.h"
#include "frontend/StageDeclarations.h"
#include "frontend/VRegInfo.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstHsaMem.h"
#include "ir/SCInstInternal.h"
#include "ir/SCOperand.h"
#include "ir/SCShaderInfoHS.h"
#include "ir/SCTargetInfo.h"
#include "session/CompilerInterface.h"

#include <algorithm>

namespace sc {

namespace {

constexpr int32_t kOpcodeMovFloat = 40;
constexpr int32_t kOpcodeAddInt = 144;
constexpr int32_t kOpcodeMulInt24 = 431;
constexpr uint32_t kOpcodeBitExtract = 572;
constexpr uint32_t kOpcodeScalarMove = 447;
constexpr uint32_t kOpcodeDataShareStore = 135;
constexpr uint32_t kOpcodeValueDefinition = 297;
constexpr uint32_t kOpcodeFence = 279;
constexpr uint32_t kOpcodeBarrier = 344;
// Operand kinds of the data share's memory token and of a fence's result.
constexpr uint32_t kKindDataShareMemory = 19;
constexpr uint32_t kKindFenceToken = 30;
constexpr uint32_t kDefinitionSystem = 38;
// The register table type the hull stage's second vector input is keyed by
// (the output control point id's).
constexpr uint32_t kTypeControlPointId = 101;
// The driver's constant buffer with the tessellation layout.
constexpr int32_t kLayoutBuffer = 4103;
// Edge and inside factors of the domains 0-2 (isolines, triangles, quads).
constexpr uint32_t kFactorsPerDomain[3] = {2, 4, 6};
constexpr uint32_t kMaxOutputRegisters = 32;
constexpr uint32_t kILTypePatchConstant = 49;
constexpr uint32_t kOpcodeTypedStore1 = 528;
// The global table's dword of the off-chip buffer's descriptor.
constexpr uint32_t kOffchipBufferEntry = 40;
constexpr uint64_t kWriteX = 0x44444477u;
// The first family whose tessellation stages run merged with the next.
constexpr uint32_t kMergedStagesFamily = 7;
constexpr uint64_t kSelectX = 0x00000000u;
constexpr uint64_t Broadcast(uint32_t component) { return component * 0x01010101u; }

} // namespace

uint32_t ExpansionInfo::HullTessellationMode() const {
    // The newest generation always keeps patch data off-chip; the others do
    // when the draw asks for it.
    // The front-end path selects no target: the family tells it.
    const SCTargetInfo* target = compiler_->TargetInfo();
    if (target ? target->HasMergedStages() : compiler_->Family() >= kMergedStagesFamily) return 2;
    const ShaderInput* input = compiler_->CurrentInput();
    const uint32_t flags = input && input->params ? input->params->flags : 0;
    if (flags & 8u) return 1;
    if (flags & 0x1000u) return 2;
    return 0;
}

VRegInfo* ExpansionInfo::HullInputField(uint32_t firstBit, uint32_t bits) {
    if (!hull_.inputRegister) {
        hull_.inputRegister = NewInputDefinition(kDefinitionSystem, kTypeControlPointId, OPERAND_VECTOR_REG, 1, 4);
        hull_.inputWord = CombineEntryInput(hull_.inputRegister, 0x1);
    }
    SCBlock* at = scCurBlock_;
    scCurBlock_ = scEntryBlock_;
    VRegInfo* field = NewTempValue();
    const Source sources[3] = {ValueSource(hull_.inputWord, kSelectX), Immediate(firstBit), Immediate(bits)};
    EmitMachineOpcode(kOpcodeBitExtract, 0, field, kWriteX, sources, 3, false);
    scCurBlock_ = at;
    return field;
}

VRegInfo* ExpansionInfo::OutputControlPointIndex() {
    if (!hull_.controlPointIndex) hull_.controlPointIndex = HullInputField(8, 5);
    return hull_.controlPointIndex;
}

VRegInfo* ExpansionInfo::LocalPatchIndex() {
    if (!hull_.patchIndex) hull_.patchIndex = HullInputField(0, 8);
    return hull_.patchIndex;
}

VRegInfo* ExpansionInfo::HullMove(const Source& source, SCInst** move) {
    VRegInfo* value = NewTempValue();
    SCInst* inst = EmitMachine(kOpcodeMovFloat, value, kWriteX, &source, 1, false);
    if (move) *move = inst;
    return value;
}

// The layout values are computed once, in the entry block, so that every
// phase and every write reads the same ones.
void ExpansionInfo::SetupHullShaderAddresses() {
    if (hull_.layout0) return;
    SCBlock* at = scCurBlock_;
    scCurBlock_ = scEntryBlock_;
    const StageDeclarations& decl = cfg_->Declarations();
    hull_.layout0 = LoadBufferElement(kLayoutBuffer, 0);
    VRegInfo* inputPatchSize =
        Op2(kOpcodeMulInt24, ValueSource(hull_.layout0, Broadcast(0)), Immediate(decl.inputControlPoints));
    hull_.inputPatchBase =
        Op2(kOpcodeMulInt24, ValueSource(LocalPatchIndex(), kSelectX), ValueSource(inputPatchSize, kSelectX));
    hull_.patchCount = HullMove(ValueSource(hull_.layout0, Broadcast(2)));
    if (HullPassThrough()) {
        // No output control points of its own: the patch constants start
        // where the layout's element 1 says.
        if (!hull_.layout1) hull_.layout1 = LoadBufferElement(kLayoutBuffer, 1);
        hull_.outputRegionBase = HullMove(ValueSource(hull_.layout1, Broadcast(1)));
    } else {
        hull_.outputRegionBase = HullMove(ValueSource(hull_.layout0, Broadcast(3)));
    }
    hull_.patchConstSize = HullMove(Immediate(0), &hull_.patchConstSizeMove);
    hull_.stride = HullMove(Immediate(0), &hull_.strideMove);
    hull_.patchSize = HullMove(Immediate(0), &hull_.patchSizeMove);
    if (HullTessellationMode() == 1) {
        // The word after every patch's constants, where the group adds up
        // its threads' factor sums.
        if (!hull_.layout1) hull_.layout1 = LoadBufferElement(kLayoutBuffer, 1);
        VRegInfo* constants =
            Op2(kOpcodeMulInt24, ValueSource(hull_.patchConstSize, kSelectX), ValueSource(hull_.patchCount, kSelectX));
        hull_.counterAddress =
            Op2(kOpcodeAddInt, ValueSource(constants, kSelectX), ValueSource(hull_.layout1, Broadcast(1)));
        hull_.factorSum = HullMove(Immediate(0));
    }
    scCurBlock_ = at;
}

void ExpansionInfo::SetupOutputControlPointAddress() {
    if (hull_.patchConstBase) return;
    SetupHullShaderAddresses();
    SCBlock* at = scCurBlock_;
    scCurBlock_ = scEntryBlock_;
    VRegInfo* patch = LocalPatchIndex();
    VRegInfo* constOffset =
        Op2(kOpcodeMulInt24, ValueSource(patch, kSelectX), ValueSource(hull_.patchConstSize, kSelectX));
    if (HullPassThrough()) {
        hull_.patchConstBase =
            Op2(kOpcodeAddInt, ValueSource(hull_.outputRegionBase, kSelectX), ValueSource(constOffset, kSelectX));
        scCurBlock_ = at;
        return;
    }
    VRegInfo* patchOffset = Op2(kOpcodeMulInt24, ValueSource(patch, kSelectX), ValueSource(hull_.patchSize, kSelectX));
    hull_.outputPatchBase =
        Op2(kOpcodeAddInt, ValueSource(hull_.outputRegionBase, kSelectX), ValueSource(patchOffset, kSelectX));
    if (!hull_.layout1) hull_.layout1 = LoadBufferElement(kLayoutBuffer, 1);
    hull_.patchConstBase =
        Op2(kOpcodeAddInt, ValueSource(hull_.layout1, Broadcast(1)), ValueSource(constOffset, kSelectX));
    scCurBlock_ = at;
}

void ExpansionInfo::SetupTessFactorAddress() {
    const uint32_t domain = cfg_->Declarations().tessDomain;
    const uint32_t factors = domain < 3 ? kFactorsPerDomain[domain] : kFactorsPerDomain[2];
    SCBlock* at = scCurBlock_;
    scCurBlock_ = scEntryBlock_;
    hull_.tessFactorBase = Op2(kOpcodeMulInt24, ValueSource(LocalPatchIndex(), kSelectX), Immediate(factors * 4));
    // The older generations keep a word before the factors off-chip.
    const SCTargetInfo* target = compiler_->TargetInfo();
    if (HullTessellationMode() != 0 && !(target && target->HasMergedStages()))
        hull_.tessFactorBase = Op2(kOpcodeAddInt, ValueSource(hull_.tessFactorBase, kSelectX), Immediate(4));
    scCurBlock_ = at;
}

bool ExpansionInfo::HullOffchipSupported() const {
    // Off-chip, the direct path writes the outputs to the buffer as they
    // are made (also on the newest generation, which is always off-chip), or
    // under option 87 to the data share and copies them at the end; the
    // first off-chip mode keeps them in the data share and copies them when
    // the group's factors ask for it. Option 87 on the newest generation's
    // merged stage is not built.
    const SCTargetInfo* target = compiler_->TargetInfo();
    const uint32_t mode = HullTessellationMode();
    return mode != 2 || !(target && target->HasMergedStages() && compiler_->TestOption(87));
}

bool ExpansionInfo::HullOutputsInDataShare() const { return HullTessellationMode() != 2 || compiler_->TestOption(87); }

VRegInfo* ExpansionInfo::HullOutputDestination(const Operand& operand) {
    if (!HullOffchipSupported()) NotSupported();
    // Outside a phase an output has no place; written through an index it
    // has no fixed one yet.
    if (hull_.phase == 0 || !hull_.phaseOpen || operand.index || operand.loopRelative) NotSupported();
    // Outputs written in the fork and join phases, and vpc anywhere, are
    // patch constants, among them the tessellation factors.
    if (hull_.phase != 1 || operand.ilType == kILTypePatchConstant) {
        hull_.pendingAddress = PatchConstantAddress(operand);
        hull_.pendingValue = NewTempValue();
        hull_.pendingMask = operand.word;
        hull_.pendingRegister = operand.number;
        return hull_.pendingValue;
    }
    // A control point holds at most 32 output registers.
    if (operand.number < 0 || operand.number >= static_cast<int32_t>(kMaxOutputRegisters))
        MalformedNaming("a control point output past the 32 a control point holds");
    const uint32_t u = static_cast<uint32_t>(operand.number);
    hull_.maxOutputIndex = std::max(hull_.maxOutputIndex, operand.number);
    if (HullPassThrough()) {
        // The value goes nowhere: the input control points are the outputs.
        hull_.pendingAddress = nullptr;
        hull_.pendingValue = NewTempValue();
        hull_.pendingRegister = -1;
        return hull_.pendingValue;
    }
    SetupOutputControlPointAddress();
    VRegInfo* offset = HullMove(Immediate(16 * u));
    VRegInfo* point =
        Op2(kOpcodeMulInt24, ValueSource(OutputControlPointIndex(), kSelectX), ValueSource(hull_.stride, kSelectX));
    VRegInfo* local = Op2(kOpcodeAddInt, ValueSource(point, kSelectX), ValueSource(offset, kSelectX));
    hull_.pendingAddress =
        Op2(kOpcodeAddInt, ValueSource(local, kSelectX), ValueSource(hull_.outputPatchBase, kSelectX));
    hull_.pendingValue = NewTempValue();
    hull_.pendingMask = operand.word;
    hull_.pendingRegister = -1;
    return hull_.pendingValue;
}

void ExpansionInfo::FinishHullOutputWrite() {
    VRegInfo* value = hull_.pendingValue;
    VRegInfo* address = hull_.pendingAddress;
    const uint64_t mask = hull_.pendingMask;
    hull_.pendingValue = nullptr;
    if (address == nullptr) return;
    if (!HullOutputsInDataShare()) {
        EmitOffchipStore(value, HullMove(ValueSource(address, kSelectX)), mask);
    } else {
        for (uint32_t c = 0; c < 4; ++c) {
            if (((mask >> (8 * c)) & 0xFFu) != 'w') continue;
            VRegInfo* at = Op2(kOpcodeAddInt, ValueSource(address, kSelectX), Immediate(4 * c));
            EmitDataShareStore(at, ValueSource(value, Broadcast(c)));
        }
    }
    if (hull_.pendingRegister >= 0 && hull_.phase >= 2) EmitTessFactorWrites(hull_.pendingRegister, value, mask);
}

SCInst* ExpansionInfo::DataShareLimit() {
    const SCTargetInfo* target = compiler_->TargetInfo();
    if (target && !target->NeedsM0LdsLimit()) return nullptr;
    SCInst* limit = compiler_->MachineCFG()->MarkedSlot(SCCFG::kSlotDataShareLimit);
    if (limit) return limit;
    limit = SCInst::Create(*compiler_, kOpcodeScalarMove);
    if (!limit) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeScalarMove);
    limit->SetDst(0, OPERAND_KIND_12, static_cast<int32_t>(compiler_->RegisterCounter(OPERAND_SCALAR_TEMP)++), 4);
    limit->SetSrcImmed(0, target ? target->LocalDataShareSize() : 0x8000u);
    PlaceMachineInst(limit, scEntryBlock_);
    compiler_->MachineCFG()->SetMarkedSlot(SCCFG::kSlotDataShareLimit, limit);
    return limit;
}

void ExpansionInfo::EmitDataShareStore(VRegInfo* address, const Source& data) {
    // Before the newest generation a data-share access is bounded by the
    // limit in M0: the store reads it, so its write comes first.
    SCInst* limit = DataShareLimit();
    SCInst* store = SCInst::Create(*compiler_, kOpcodeDataShareStore);
    if (!store) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeDataShareStore);
    store->SetSrcValue(0, address);
    store->SetSrcSwizzle(0, static_cast<uint32_t>(kSelectX));
    store->SetSrcValue(1, data.value);
    store->SetSrcSwizzle(1, static_cast<uint32_t>(data.swizzle));
    if (limit)
        store->SetSrcOperand(2, limit->GetDst(0));
    else
        store->SetSrcImmed(2, 0);
    // The store writes the data share, so that no fence or barrier is
    // scheduled across it.
    DataShareMemory();
    store->SetDst(0, kKindDataShareMemory, 0, 4);
    PlaceMachineInst(store, scCurBlock_);
}

SCOperand* ExpansionInfo::MemoryToken(SCInst** token, uint32_t kind) {
    if (!*token) {
        *token = SCInst::Create(*compiler_, kOpcodeValueDefinition);
        if (!*token) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeValueDefinition);
        (*token)->SetDst(0, kind, 0, 4);
        PlaceMachineInst(*token, scEntryBlock_);
    }
    return (*token)->GetDst(0);
}

SCOperand* ExpansionInfo::DataShareMemory() { return MemoryToken(&hull_.dataShareToken, kKindDataShareMemory); }

void ExpansionInfo::EmitDataShareFence(bool barrier, bool atExit) {
    // The fence names the data share by its memory token, so the encoder
    // waits for the wave's outstanding data-share accesses there.
    SCInst* fence = SCInst::Create(*compiler_, kOpcodeFence);
    if (!fence) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeFence);
    fence->SetDst(0, kKindFenceToken, 0, 4);
    fence->SetSrcOperand(0, DataShareMemory());
    if (atExit) {
        PlaceMachineInst(fence, scExitBlock_);
        return;
    }
    if (!barrier) {
        PlaceMachineInst(fence, scCurBlock_);
        return;
    }
    // The wait and the barrier stand in a block of their own, which no
    // access of either side is scheduled across.
    if (scCurBlock_->SuccessorCount() == 0) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeBarrier);
    SCBlock* own = scCurBlock_->SplitEdgeTo(scCurBlock_->Successor(0), false);
    own->region = scCurBlock_->region;
    PlaceMachineInst(fence, own);
    SCInst* meet = SCInst::Create(*compiler_, kOpcodeBarrier);
    if (!meet) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeBarrier);
    // Once the blocks merge, the barrier follows the fence (which reads
    // the data share) and the accesses of the next phase follow the
    // barrier: it stands for the other threads' writes.
    meet->SetDst(0, kKindDataShareMemory, 0, 4);
    PlaceMachineInst(meet, own);
    SCBlock* after = own->SplitEdgeTo(own->Successor(0), false);
    after->region = own->region;
    scCurBlock_ = after;
}

void ExpansionInfo::EmitOffchipStore(VRegInfo* data, VRegInfo* address, uint64_t mask) {
    // Off-chip the outputs go to the buffer at the bytes they would take in
    // the data share: one dword store per written component, at the
    // component's immediate offset.
    SCOperand* descriptor = HullTableDescriptor(kOffchipBufferEntry, &hull_.offchipDescriptor);
    SCInst* offset = HullEntryValue(SCCFG::kSlotHullOffchipOffset, &hull_.offchipOffset);
    for (uint32_t c = 0; c < 4; ++c) {
        if (((mask >> (8 * c)) & 0xFFu) != 'w') continue;
        SCInstMemBuf* store = NewBufferAccess(kOpcodeTypedStore1);
        store->SetSrcValue(0, address);
        store->SetSrcSwizzle(0, static_cast<uint32_t>(kSelectX));
        store->SetSrcOperand(1, offset->GetDst(0));
        store->SetSrcValue(2, data);
        store->SetSrcSwizzle(2, static_cast<uint32_t>(Broadcast(c)));
        store->SetSrcOperand(3, descriptor);
        store->glc = 1;
        store->offset = 4 * c;
        // Where a later phase reads the buffer back, the store writes it, so
        // that the fence before the hand-over stays behind it.
        if (HullReadsOffchipOutputs()) store->SetDst(0, OffchipMemory()->kind, 0, 4);
        PlaceMachineInst(store, scCurBlock_);
    }
}

void ExpansionInfo::FinishHullShader() {
    // An endmain inside a phase ends the program with the phase open.
    if (hull_.phaseOpen)
        reader_->RefuseAt(CompileSession::kErrorMalformedIL, "a hull phase never closed", hull_.phaseOpenedAt,
                          static_cast<int32_t>(reader_->Opcode()));
    HullThreadsPerPatch();
    const StageDeclarations& decl = cfg_->Declarations();
    RecordHullStage(dynamic_cast<SCShaderInfoHS*>(compiler_->ShaderInfo()), decl, hull_.divisor);
    if (!hull_.patchConstSizeMove) return;
    // Each control point's outputs take 16 bytes per output register up to
    // the highest one written.
    const uint32_t outputs = static_cast<uint32_t>(hull_.maxOutputIndex + 1);
    uint32_t stride = HullPassThrough() ? 0 : outputs * 16;
    // A word more per control point spreads the points over the banks.
    if (stride != 0 && compiler_->TestOption(81) &&
        (HullTessellationMode() < 2 || (HullTessellationMode() == 2 && compiler_->TestOption(87))))
        stride += 4;
    const uint32_t points = decl.outputControlPoints;
    hull_.strideMove->SetSrcImmed(0, stride);
    if (auto* info = dynamic_cast<SCShaderInfoHS*>(compiler_->ShaderInfo())) info->cpStride = stride;
    hull_.patchSizeMove->SetSrcImmed(0, stride * points);
    FinishPatchConstants();
    if (!CopyPassThroughInputsOffchip()) {
        if (HullTessellationMode() == 1)
            CopyHullOutputsByFactorSum();
        else if (HullTessellationMode() == 2 && HullOutputsInDataShare())
            CopyHullOutputsOffchip(true);
    }
    // The outputs are in the data share before the wave ends.
    if (hull_.dataShareToken || HullTessellationMode() == 0) EmitDataShareFence(false, true);
    // Off-chip the wave receives the buffer's offset before the factors'
    // whether it writes there or not.
    if (HullTessellationMode() != 0) HullEntryValue(SCCFG::kSlotHullOffchipOffset, &hull_.offchipOffset);
}

} // namespace sc
