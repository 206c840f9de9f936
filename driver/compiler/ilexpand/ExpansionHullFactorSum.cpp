// Direct path: the first off-chip tessellation mode. A hull shader's outputs
// stay in the data share while its phases run; each thread sums the
// tessellation factors it writes, the group adds the sums up in the data
// share, and only a group whose factors come to more than the driver's
// comparison value copies its outputs to the off-chip buffer (a group whose
// patches all have zero factors is culled, and nothing reads its data).
// The word before the patch's factors tells the tessellator which:
//
//   first fork or join phase:  if (patch | ocp) == 0: lds[counter] = 0;  barrier
//   each factor write:         sum += factor
//   end:  lds[counter] += uint(round(sum));  barrier
//         if !(L1.w >= float(lds[counter])):
//             if (patch | ocp) == 0: factors[0] = 0x80000000
//             copy the outputs (each thread its control point, the first one the patch constants)
//         else:
//             if (patch | ocp) == 0: factors[0] = 0
//
// with `counter` the data-share word after every patch's constants
// (patch-constant size x patches + the layout's patch-constant base).
#include "ExpansionInfo.h"

#include "frontend/VRegInfo.h"
#include "ir/MachineSession.h"
#include "ir/SCInst.h"
#include "ir/SCInstHsaMem.h"
#include "session/CompilerInterface.h"

namespace sc {

namespace {

constexpr int32_t kOpcodeRoundNearestEven = 138;
constexpr int32_t kOpcodeFloatToUint = 244;
constexpr int32_t kOpcodeUintToFloat = 192;
constexpr int32_t kOpcodeSetGEDx10 = 135;
constexpr int32_t kOpcodeOrInt = 141;
constexpr int32_t kOpcodeSetEInt = 152;
// The data share's unsigned atomic add without a returned value.
constexpr uint32_t kOpcodeDataShareAdd = 83;
constexpr uint32_t kAtomicAdd = 3;
constexpr uint32_t kKindDataShareMemory = 19;
constexpr uint32_t kCopyFlag = 0x80000000u;
constexpr uint64_t kSelectX = 0x00000000u;
constexpr uint64_t kSelectW = 0x03030303u;

} // namespace

// The group's first thread: patch 0, control point 0.
VRegInfo* ExpansionInfo::FirstThreadOfGroup() {
    VRegInfo* either =
        Op2(kOpcodeOrInt, ValueSource(LocalPatchIndex(), kSelectX), ValueSource(OutputControlPointIndex(), kSelectX));
    return Op2(kOpcodeSetEInt, ValueSource(either, kSelectX), Immediate(0));
}

void ExpansionInfo::WriteCopyFlagOnFirstInvocation(uint32_t flag) {
    OpenMachineIfOn(FirstThreadOfGroup(), kSelectX, false);
    StoreTessFactor(HullMove(Immediate(0)), ValueSource(HullMove(Immediate(flag)), kSelectX));
    EndIf();
}

void ExpansionInfo::ClearPatchFlagOnFirstInvocation() {
    OpenMachineIfOn(FirstThreadOfGroup(), kSelectX, false);
    EmitDataShareStore(hull_.counterAddress, ValueSource(HullMove(Immediate(0)), kSelectX));
    EndIf();
    // No thread adds its sum before the word is zero.
    EmitDataShareFence(true, false);
    hull_.counterCleared = true;
}

void ExpansionInfo::CopyHullOutputsByFactorSum() {
    // The word is zeroed where the first patch-constant phase begins; a
    // hull shader without one writes no factors to decide by.
    if (!hull_.counterCleared) NotSupported();
    VRegInfo* rounded = Op2(kOpcodeRoundNearestEven, ValueSource(hull_.factorSum, kSelectX), Immediate(0), 1);
    VRegInfo* whole = Op2(kOpcodeFloatToUint, ValueSource(rounded, kSelectX), Immediate(0), 1);

    SCInst* add = SCInst::Create(*compiler_, kOpcodeDataShareAdd);
    if (!add) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeDataShareAdd);
    static_cast<SCInstDataShare*>(add)->atomicOp = kAtomicAdd;
    add->SetSrcValue(0, hull_.counterAddress);
    add->SetSrcSwizzle(0, static_cast<uint32_t>(kSelectX));
    add->SetSrcValue(1, whole);
    add->SetSrcSwizzle(1, static_cast<uint32_t>(kSelectX));
    if (SCInst* limit = DataShareLimit())
        add->SetSrcOperand(2, limit->GetDst(0));
    else
        add->SetSrcImmed(2, 0);
    DataShareMemory();
    add->SetDst(0, kKindDataShareMemory, 0, 4);
    PlaceMachineInst(add, scCurBlock_);
    // Every thread's sum is in before any reads the total.
    EmitDataShareFence(true, false);

    VRegInfo* total = HullDataShareDword(hull_.counterAddress);
    VRegInfo* sum = Op2(kOpcodeUintToFloat, ValueSource(total, kSelectX), Immediate(0), 1);
    VRegInfo* below = Op2(kOpcodeSetGEDx10, ValueSource(hull_.layout1, kSelectW), ValueSource(sum, kSelectX));
    OpenMachineIfOn(below, kSelectX, true);
    WriteCopyFlagOnFirstInvocation(kCopyFlag);
    CopyHullOutputsOffchip(false);
    Else();
    WriteCopyFlagOnFirstInvocation(0);
    EndIf();
}

} // namespace sc
