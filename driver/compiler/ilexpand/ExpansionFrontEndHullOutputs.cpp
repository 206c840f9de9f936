// Front-end path: a hull shader's control-point outputs where the patch data
// stays in the data share. A write of o[u] in the control-point phase writes
// a new value, whose written components the data share then receives, at
// the direct path's addresses (ExpansionHullOutputs.cpp):
//
//   stride.x = 0; patchSize.x = 0          moves the end of the shader sets
//   outputPatchBase.x = outputRegionBase + patch * patchSize
//   patchConstBase.x = L1.y + patch * patchConstSize
//   a.x = 16 u; m.x = ocp * stride + a; b.x = m + outputPatchBase
//   LDS[b + 4 c] = value.c                 for each written component c
//
// The end of the shader gives the stride (16 bytes per output register up
// to the highest written, 4 more under option 81) and the patch size, and
// fences the data share before the wave ends. Patch constants, outputs
// written through an index, a pass-through shader's and the off-chip modes'
// are not carried on this path yet: the translation refuses a stage with
// one.
#include "ExpansionInfo.h"

#include "frontend/Block.h"
#include "frontend/CFG.h"
#include "frontend/ILReader.h"
#include "frontend/ILToken.h"
#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "frontend/StageDeclarations.h"
#include "frontend/VRegInfo.h"
#include "ir/MachineSession.h"

#include <algorithm>

namespace sc {

namespace {

constexpr int32_t kTypeOutputControlPoint = 101; // OCP_ID
constexpr int32_t kTypeFenceToken = 84;
constexpr int32_t kTypeDataShare = 85;
constexpr uint32_t kILTypeOutput = 34;
constexpr uint32_t kILTypeOutputAlias = 25;
constexpr uint32_t kILTypePatchConstant = 49;
constexpr uint32_t kMaxOutputRegisters = 32;
constexpr uint32_t kFenceDataShareWord = 1;
constexpr uint32_t kOptionAvoidBankConflicts = 81;
constexpr uint64_t kWriteX = 0x44444477u;
constexpr uint64_t kSelectX = 0x00000000u;
constexpr uint64_t Broadcast(uint32_t component) { return component * 0x01010101u; }

} // namespace

bool ExpansionInfo::FrontEndHullOutput(IRInst* inst, const Operand& operand) {
    if (compiler_->CurrentStage() != kStageHull) return false;
    if (operand.ilType != kILTypeOutput && operand.ilType != kILTypeOutputAlias &&
        operand.ilType != kILTypePatchConstant)
        return false;
    // The rest keeps its register write, which reaches nothing: the
    // translation refuses the stage by it.
    if (HullTessellationMode() != 0 || HullPassThrough() || hull_.phase != 1 || !hull_.phaseOpen ||
        operand.ilType == kILTypePatchConstant || operand.index || operand.loopRelative) {
        cfg_->Declarations().hullOutputsUnplaced = true;
        return false;
    }
    if (operand.number < 0 || operand.number >= static_cast<int32_t>(kMaxOutputRegisters))
        MalformedNaming("a control point output past the 32 a control point holds");
    if (hullWrite_.value) Malformed();
    hull_.maxOutputIndex = std::max(hull_.maxOutputIndex, operand.number);
    SetupFrontEndOutputPointAddress();
    const HullSetupState& setup = patchReads_.hullSetup;
    VRegInfo* offset =
        FrontEndEmit(IrMovFloat, nullptr, kWriteX, {FrontEndInteger(16u * static_cast<uint32_t>(operand.number))})
            ->GetDstValue();
    VRegInfo* point =
        FrontEndEmit(IrMulInt24, nullptr, kWriteX,
                     {{cfg_->FindOrCreateVReg(kTypeOutputControlPoint, 0, 0), kSelectX}, {setup.stride, kSelectX}})
            ->GetDstValue();
    VRegInfo* local = FrontEndEmit(IrAddInt, nullptr, kWriteX, {{point, kSelectX}, {offset, kSelectX}})->GetDstValue();
    VRegInfo* address =
        FrontEndEmit(IrAddInt, nullptr, kWriteX, {{local, kSelectX}, {setup.outputPatchBase, kSelectX}})->GetDstValue();
    VRegInfo* value = cfg_->FindOrCreateVReg(0, compiler_->NextDescendingId(), 0);
    inst->SetOperandVReg(0, value, compiler_);
    inst->SetOperandSwizzle(0, operand.word);
    if (operand.clamp) inst->SetFlags(IRInst::kFlagClamp);
    hullWrite_ = {value, address, operand.word};
    return true;
}

// An output read back names a register no write reaches on this path: the
// data share holds it.
void ExpansionInfo::NoteFrontEndHullOutputRead(const Operand& operand) {
    if (compiler_->CurrentStage() == kStageHull &&
        (operand.ilType == kILTypeOutput || operand.ilType == kILTypeOutputAlias ||
         operand.ilType == kILTypePatchConstant))
        cfg_->Declarations().hullOutputsUnplaced = true;
}

// A patch constant declared (a fork or join phase's output, or vpc) sizes
// the patch's record, which this path does not lay out yet.
void ExpansionInfo::DeclareFrontEndHullOutput() {
    if (reader_->DestinationCount() != 1) Malformed();
    const uint32_t type = ILToken::RegisterType(reader_->Destination(0)[0]);
    if (type == kILTypePatchConstant || (type == kILTypeOutput && hull_.phase >= 2))
        cfg_->Declarations().hullOutputsUnplaced = true;
}

void ExpansionInfo::FinishFrontEndHullOutput() {
    const PendingHullWrite pending = hullWrite_;
    hullWrite_ = {};
    VRegInfo* memory = cfg_->FindOrCreateVReg(kTypeDataShare, 0, 0);
    for (uint32_t c = 0; c < 4; ++c) {
        if (((pending.mask >> (8 * c)) & 0xFFu) != 'w') continue;
        VRegInfo* at = FrontEndEmit(IrAddInt, nullptr, kWriteX, {{pending.address, kSelectX}, FrontEndInteger(4 * c)})
                           ->GetDstValue();
        FrontEndEmit(IrLDSWrite, memory, IRInst::kWriteAll, {{at, kSelectX}, {pending.value, Broadcast(c)}});
    }
}

void ExpansionInfo::SetupFrontEndOutputPointAddress() {
    HullSetupState& setup = patchReads_.hullSetup;
    if (setup.outputPatchBase) return;
    SetupFrontEndHullAddresses();
    Block* at = current_;
    current_ = FrontEndProgramStart();
    setup.strideMove = FrontEndEmit(IrMovFloat, nullptr, kWriteX, {FrontEndInteger(0)});
    setup.stride = setup.strideMove->GetDstValue();
    setup.patchSizeMove = FrontEndEmit(IrMovFloat, nullptr, kWriteX, {FrontEndInteger(0)});
    uint64_t swizzle = 0;
    VRegInfo* patch = FrontEndLocalPatchIndex(&swizzle);
    VRegInfo* constOffset =
        FrontEndEmit(IrMulInt24, nullptr, kWriteX, {{patch, swizzle}, {setup.patchConstSize, kSelectX}})->GetDstValue();
    VRegInfo* patchOffset =
        FrontEndEmit(IrMulInt24, nullptr, kWriteX, {{patch, swizzle}, {setup.patchSizeMove->GetDstValue(), kSelectX}})
            ->GetDstValue();
    setup.outputPatchBase =
        FrontEndEmit(IrAddInt, nullptr, kWriteX, {{setup.outputRegionBase, kSelectX}, {patchOffset, kSelectX}})
            ->GetDstValue();
    if (!setup.layout1) setup.layout1 = FrontEndLayoutElement(1);
    VRegInfo* constBase = FrontEndEmit(IrMovFloat, nullptr, kWriteX, {{setup.layout1, Broadcast(1)}})->GetDstValue();
    setup.patchConstBase =
        FrontEndEmit(IrAddInt, constBase, kWriteX, {{constBase, kSelectX}, {constOffset, kSelectX}})->GetDstValue();
    current_ = at;
}

void ExpansionInfo::FinishFrontEndHullShader() {
    HullThreadsPerPatch();
    cfg_->Declarations().hullThreadsPerPatch = hull_.divisor;
    if (HullTessellationMode() != 0) return;
    if (patchReads_.hullSetup.strideMove) PatchFrontEndOutputLayout();
    // The outputs are in the data share before the wave ends.
    EmitFrontEndExitFence();
}

void ExpansionInfo::PatchFrontEndOutputLayout() {
    const HullSetupState& setup = patchReads_.hullSetup;
    const uint32_t outputs = static_cast<uint32_t>(hull_.maxOutputIndex + 1);
    uint32_t stride = outputs * 16;
    if (stride != 0 && compiler_->TestOption(kOptionAvoidBankConflicts)) stride += 4;
    const uint32_t size = stride * cfg_->Declarations().outputControlPoints;
    const uint32_t strideWords[4] = {stride, stride, stride, stride};
    setup.strideMove->SetSrcLiteralInt4(cfg_, 1, strideWords);
    const uint32_t sizeWords[4] = {size, size, size, size};
    setup.patchSizeMove->SetSrcLiteralInt4(cfg_, 1, sizeWords);
    cfg_->Declarations().hullOutputStride = stride;
}

void ExpansionInfo::EmitFrontEndExitFence() {
    IRInst* fence = IRInst::Create(IrFence, compiler_, false);
    VRegInfo* token = cfg_->FindOrCreateVReg(kTypeFenceToken, 0, 0);
    fence->SetOperandVReg(0, token, compiler_);
    fence->SetOperandCount(0);
    fence->AppendSrcVReg(cfg_->FindOrCreateVReg(kTypeDataShare, 0, 0), compiler_);
    fence->KindData(kFenceDataShareWord) = 1;
    fence->SetILPosition(static_cast<int32_t>(reader_->CurrentPosition()));
    cfg_->AppendInst(fence, current_);
    cfg_->RegisterInstOperands(fence);
}

} // namespace sc
