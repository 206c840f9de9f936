// Direct path: a hull shader's reads of its input control points. The
// vertex shader before it left them in the local data share, one patch after
// the other: control point i, attribute j of the wave's patch is at
//   i * stride + 16 j + inputPatchBase + 4 c
// (the stride in x of the tessellation layout's element 0). Each component
// is one data-share load; the four form the value the instruction reads.
// The output control points (vocp) of the fork and join phases are read
// the same way from the patch's outputs at the output stride.
#include "ExpansionInfo.h"

#include "frontend/CFG.h"
#include "frontend/StageDeclarations.h"
#include "frontend/VRegInfo.h"
#include "ir/MachineSession.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCTargetInfo.h"
#include "session/CompilerInterface.h"

namespace sc {

namespace {

constexpr int32_t kOpcodeAddInt = 144;
constexpr int32_t kOpcodeMulInt24 = 431;
constexpr uint32_t kOpcodeDataShareLoad = 113;
constexpr uint32_t kOpcodeCombine = 307;
constexpr uint32_t kMaxControlPoints = 32;
constexpr uint32_t kMaxAttributes = 32;
constexpr uint32_t kILTypeOutputControlPoint = 51;
constexpr uint64_t kSelectX = 0x00000000u;

} // namespace

VRegInfo* ExpansionInfo::HullControlPointValue(const Operand& operand) {
    const bool output = operand.ilType == kILTypeOutputControlPoint;
    // Input control points stay in the data share off-chip too; the output
    // ones are read from the buffer there where they were written to it, or
    // from the data share where they stay there until the end.
    // A pass-through hull shader's output control points are its inputs,
    // which stay where the stage before put them.
    const bool outputArea = output && !HullPassThrough();
    if (outputArea ? !HullOutputsInDataShare() && !HullReadsOffchipOutputs() : !HullOffchipSupported()) NotSupported();
    if (operand.number < 0 || static_cast<uint32_t>(operand.number) >= kMaxControlPoints ||
        static_cast<uint32_t>(operand.attribute) >= kMaxAttributes)
        Malformed();
    // The point's key: its number (an indexed read's offset) and attribute.
    const uint32_t key = (static_cast<uint32_t>(operand.number) + operand.element) * kMaxAttributes +
                         static_cast<uint32_t>(operand.attribute);
    if (VRegInfo* earlier = EarlierMemoryRead(operand.ilType, operand.number, key, operand.index)) return earlier;
    // An output control point (vocp) is read from the patch's outputs, at
    // the outputs' stride; an input one from the patch's inputs.
    VRegInfo* stride = nullptr;
    VRegInfo* base = nullptr;
    if (outputArea) {
        SetupOutputControlPointAddress();
        stride = hull_.stride;
        base = hull_.outputPatchBase;
    } else {
        SetupHullShaderAddresses();
        stride = hull_.layout0;
        base = hull_.inputPatchBase;
    }
    Source which = Immediate(static_cast<uint32_t>(operand.number));
    if (operand.index) {
        // The index register's selected component, plus the offset.
        const Operand indexOperand = DecodeSource(operand.index);
        if (indexOperand.negate || indexOperand.absolute) NotSupported();
        which = MachineSource(indexOperand, -1);
        which.swizzle = (indexOperand.word & 0xFFu) * 0x01010101u;
        if (operand.element != 0) which = ValueSource(Op2(kOpcodeAddInt, which, Immediate(operand.element)), kSelectX);
    }
    VRegInfo* point = Op2(kOpcodeMulInt24, which, ValueSource(stride, kSelectX));
    VRegInfo* element =
        Op2(kOpcodeAddInt, ValueSource(point, kSelectX), Immediate(16 * static_cast<uint32_t>(operand.attribute)));
    VRegInfo* address = Op2(kOpcodeAddInt, ValueSource(element, kSelectX), ValueSource(base, kSelectX));
    VRegInfo* value = outputArea && HullReadsOffchipOutputs() ? HullOffchipRead(address) : HullDataShareRead(address);
    return NoteMemoryRead(operand.ilType, operand.number, key, value, operand.index);
}

// Four one-dword loads at address + 4c, combined into the value read.
VRegInfo* ExpansionInfo::HullDataShareRead(VRegInfo* address) {
    SCInst* combine = SCInst::Create(*compiler_, kOpcodeCombine);
    if (!combine) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeCombine);
    for (uint32_t c = 0; c < 4; ++c) {
        VRegInfo* at = Op2(kOpcodeAddInt, ValueSource(address, kSelectX), Immediate(4 * c));
        combine->SetSrcValue(c, HullDataShareDword(at));
        combine->SetSrcSwizzle(c, static_cast<uint32_t>(kSelectX));
    }
    VRegInfo* value = NewTempValue();
    combine->SetDstValue(0, value);
    PlaceMachineInst(combine, scCurBlock_);
    return value;
}

VRegInfo* ExpansionInfo::HullDataShareDword(VRegInfo* address) {
    VRegInfo* dword = NewTempValue();
    SCInst* load = SCInst::Create(*compiler_, kOpcodeDataShareLoad);
    if (!load) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeDataShareLoad);
    load->SetSrcValue(0, address);
    load->SetSrcSwizzle(0, static_cast<uint32_t>(kSelectX));
    if (SCInst* limit = DataShareLimit())
        load->SetSrcOperand(1, limit->GetDst(0));
    else
        load->SetSrcImmed(1, 0);
    // It reads the data share as the stores and barriers before it left it.
    load->SetSrcOperand(2, DataShareMemory());
    // A load fills its value whole: one dword.
    dword->SetByteSize(4);
    load->SetDstValue(0, dword);
    PlaceMachineInst(load, scCurBlock_);
    return dword;
}

} // namespace sc
