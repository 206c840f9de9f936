// Front-end path: the hull stage's set-up where its patch data is off-chip,
// made once where the first fork or join phase begins, and the fences the
// phases meet at. The layout values (buffer 4103) at the program's start:
//
//   layout0 = L0                           (the input control points' too)
//   patchCount.x = L0.z; outputRegionBase.x = L0.w; patchConstSize.x = 0
//   offchipZero.x = 0
//   counterAddress.x = patchConstSize * patchCount + L1.y
//                                          (unless mode 2 under 87 and 86
//                                           without 95)
//   factorSum.x = 0                        mode 1
//   factorMin.x = 1.0                      mode 2 under 95 with 87
//   factorClass.x = 0                      option 168
//
// The patch's factor base is 4 bytes further on the older families, whose
// buffer keeps a word before the factors. Where a factor sum or minimum is
// kept, the group's first thread clears the counter word and the group meets
// at a barrier before any thread adds to it.
#include "ExpansionInfo.h"

#include "frontend/Block.h"
#include "frontend/CFG.h"
#include "frontend/ILReader.h"
#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "frontend/StageDeclarations.h"
#include "frontend/VRegInfo.h"
#include "ir/MachineSession.h"
#include "ir/SCTargetInfo.h"

namespace sc {

namespace {

constexpr int32_t kTypeOutputControlPoint = 101; // OCP_ID
constexpr int32_t kTypeFenceToken = 84;
constexpr int32_t kTypeDataShare = 85;
constexpr int32_t kTypeOffchip = 77;
constexpr uint64_t kWriteX = 0x44444477u;
constexpr uint64_t kSelectX = 0x00000000u;
constexpr uint32_t kFloatOne = 0x3F800000u;
// The fence's markers of the memories it orders.
constexpr uint32_t kFenceDataShareWord = 1;
constexpr uint32_t kFenceMemoryWord = 3;
constexpr uint32_t kFirstMergedFamily = 7;
constexpr uint64_t Broadcast(uint32_t component) { return component * 0x01010101u; }

} // namespace

Block* ExpansionInfo::FrontEndProgramStart() {
    Block* entry = cfg_->EntryBlock();
    return entry->SuccessorCount() ? entry->Successor(0) : entry;
}

void ExpansionInfo::FrontEndPhaseBarrier(bool dataShare, bool offchip) {
    IRInst* fence = IRInst::Create(IrFence, compiler_, false);
    VRegInfo* token = cfg_->FindOrCreateVReg(kTypeFenceToken, 0, 0);
    fence->SetOperandVReg(0, token, compiler_);
    fence->SetOperandCount(0);
    fence->SetILPosition(static_cast<int32_t>(reader_->CurrentPosition()));
    Block* barrier = Block::CreateSyncBarrier(cfg_, compiler_, fence);
    barrier->SetLoopDepth(current_->LoopDepth());
    cfg_->InsertBlockAfter(current_, barrier);
    current_->AddSuccessor(barrier);
    current_ = barrier;
    // The fence uses and redefines each memory it orders: nothing that
    // reads or writes one moves across it.
    auto order = [&](int32_t type, uint32_t marker) {
        VRegInfo* memory = cfg_->FindOrCreateVReg(type, 0, 0);
        fence->AppendSrcVReg(memory, compiler_);
        fence->KindData(marker) = 1;
        IRInst* projection = IRInst::Create(IrProjection, compiler_, false);
        projection->SetOperandVReg(0, memory, compiler_);
        projection->SetOperandSwizzle(0, IRInst::kWriteAll);
        projection->SetOperandVReg(1, token, compiler_);
        projection->SetOperandSwizzle(1, IRInst::kIdentitySwizzle);
        projection->SetOperandCount(1);
        projection->SetILPosition(static_cast<int32_t>(reader_->CurrentPosition()));
        cfg_->AppendInst(projection, barrier);
    };
    if (dataShare) order(kTypeDataShare, kFenceDataShareWord);
    if (offchip) order(kTypeOffchip, kFenceMemoryWord);
    cfg_->RegisterInstOperands(fence);
    StartBlock(true);
}

void ExpansionInfo::FrontEndPhaseHandOver() {
    // Mode 0 hands the data share over; the first mode both memories; the
    // second the buffer, and the data share too where option 87 keeps the
    // outputs there until the end.
    const uint32_t mode = HullTessellationMode();
    if (mode == 0)
        FrontEndPhaseBarrier(true, false);
    else if (mode == 1)
        FrontEndPhaseBarrier(true, true);
    else
        FrontEndPhaseBarrier(compiler_->TestOption(87), true);
}

void ExpansionInfo::SetupFrontEndHullAddresses() {
    HullSetupState& setup = patchReads_.hullSetup;
    if (setup.layout0) return;
    // The input control points' addresses load element 0 and the patch's
    // input base; the rest is made beside them.
    SetupFrontEndPatchAddresses();
    setup.layout0 = patchReads_.stride;
    Block* at = current_;
    current_ = FrontEndProgramStart();
    const uint32_t mode = HullTessellationMode();
    setup.patchCount =
        FrontEndEmit(IrMovFloat, nullptr, kWriteX, {{FrontEndLayoutElement(0), Broadcast(2)}})->GetDstValue();
    setup.outputRegionBase =
        FrontEndEmit(IrMovFloat, nullptr, kWriteX, {{FrontEndLayoutElement(0), Broadcast(3)}})->GetDstValue();
    setup.patchConstSize = FrontEndEmit(IrMovFloat, nullptr, kWriteX, {FrontEndInteger(0)})->GetDstValue();
    if (mode != 0) {
        setup.offchipZero = FrontEndEmit(IrMovFloat, nullptr, kWriteX, {FrontEndInteger(0)})->GetDstValue();
        const bool copiesAtEnd = compiler_->TestOption(87) && compiler_->TestOption(86);
        if (!(mode == 2 && copiesAtEnd && !compiler_->TestOption(95))) {
            setup.layout1 = FrontEndLayoutElement(1);
            setup.counterAddress =
                FrontEndEmit(
                    IrMulAddUint24, nullptr, kWriteX,
                    {{setup.patchConstSize, kSelectX}, {setup.patchCount, kSelectX}, {setup.layout1, Broadcast(1)}})
                    ->GetDstValue();
        }
        if (mode == 1)
            setup.factorSum = FrontEndEmit(IrMovFloat, nullptr, kWriteX, {FrontEndInteger(0)})->GetDstValue();
        if (mode == 2 && compiler_->TestOption(95) && compiler_->TestOption(87))
            setup.factorMin = FrontEndEmit(IrMovFloat, nullptr, kWriteX, {FrontEndInteger(kFloatOne)})->GetDstValue();
    }
    if (compiler_->TestOption(168))
        setup.factorClass = FrontEndEmit(IrMovFloat, nullptr, kWriteX, {FrontEndInteger(0)})->GetDstValue();
    current_ = at;
}

bool ExpansionInfo::FrontEndFactorWordBefore() const {
    if (HullTessellationMode() == 0) return false;
    const SCTargetInfo* target = compiler_->TargetInfo();
    return !(target ? target->HasMergedStages() : compiler_->Family() >= kFirstMergedFamily);
}

void ExpansionInfo::ClearFrontEndPatchFlag() {
    const HullSetupState& setup = patchReads_.hullSetup;
    // Without the counter word nothing adds a sum there.
    if (!setup.counterAddress) return;
    uint64_t swizzle = 0;
    VRegInfo* patch = FrontEndLocalPatchIndex(&swizzle);
    VRegInfo* either =
        FrontEndEmit(IrOrInt, nullptr, kWriteX,
                     {{patch, swizzle}, {cfg_->FindOrCreateVReg(kTypeOutputControlPoint, 0, 0), kSelectX}})
            ->GetDstValue();
    IRInst* first = FrontEndEmit(IrSetEInt, nullptr, kWriteX, {{either, kSelectX}, FrontEndInteger(0)});
    OpenFrontEndIf(ZeroTest(first, 0, false), nullptr);
    FrontEndEmit(IrLDSWrite, cfg_->FindOrCreateVReg(kTypeDataShare, 0, 0), IRInst::kWriteAll,
                 {{setup.counterAddress, kSelectX}, FrontEndInteger(0)});
    EndIf();
    FrontEndPhaseBarrier(true, false);
}

} // namespace sc
