// Direct path: a pass-through hull shader (the prescan found that its
// control-point phase only copies each input control point to the output
// control point of its own index). Its control-point phase stores nothing;
// in the second off-chip mode the patch's input control points, which the
// stage before left in the data share, are copied to the off-chip buffer
// at the same bytes at the end, 16 bytes at a time. The client's options
// choose the order:
//
//   none:       for k = elements - 1 down to 0:  for each input point i:  copy i * stride + 16k
//   option 84:  for n = patch size / 16 - 1 down to 0:  copy input patch base + 16n
//   option 85:  for n = elements - 1 down to 0:  copy (n * points * 16 + input patch base) once per point
//
// with `stride` the bytes of one input control point (x of the layout's
// element 0) and `elements` its 16-byte elements.
#include "ExpansionInfo.h"

#include "frontend/CFG.h"
#include "frontend/StageDeclarations.h"
#include "frontend/VRegInfo.h"
#include "ir/MachineSession.h"

namespace sc {

namespace {

constexpr int32_t kOpcodeMovFloat = 40;
constexpr int32_t kOpcodeAddInt = 144;
constexpr int32_t kOpcodeSetGTInt = 153;
constexpr int32_t kOpcodeShiftRight = 194;
constexpr int32_t kOpcodeShiftLeft = 195;
constexpr int32_t kOpcodeMulInt24 = 431;
constexpr uint32_t kOptionCopyInterleaved = 83;
constexpr uint32_t kOptionCopyByElement = 84;
constexpr uint32_t kOptionCopyByMultiElements = 85;
constexpr uint32_t kOptionCopyFullWave = 86;
constexpr uint32_t kOptionCopyAllAtEnd = 87;
constexpr uint64_t kSelectX = 0x00000000u;
constexpr uint64_t kWriteX = 0x44444477u;
constexpr uint64_t kWriteAll = 0x77777777u;

} // namespace

bool ExpansionInfo::HullPassThrough() const { return cfg_->Declarations().hullPassThrough; }

bool ExpansionInfo::CopyPassThroughInputsOffchip() {
    if (!HullPassThrough() || HullTessellationMode() == 0) return false;
    // The strategies that count the group's work in the data share (the
    // factor sums, option 87), the full-wave copy and the interleaved one
    // need values the prologue does not make yet.
    if (HullTessellationMode() == 1 || compiler_->TestOption(kOptionCopyAllAtEnd) ||
        compiler_->TestOption(kOptionCopyFullWave) || compiler_->TestOption(kOptionCopyInterleaved))
        NotSupported();
    SetupHullShaderAddresses();
    if (compiler_->TestOption(kOptionCopyByElement))
        CopyInputsByElement();
    else if (compiler_->TestOption(kOptionCopyByMultiElements))
        CopyInputsByMultiElements();
    else
        CopyInputsPerPoint();
    return true;
}

void ExpansionInfo::CopyOneInputElement(VRegInfo* address) {
    VRegInfo* at = HullMove(ValueSource(address, kSelectX));
    EmitOffchipStore(HullDataShareRead(at), at, kWriteAll);
    const Source step[2] = {ValueSource(address, kSelectX), Immediate(16)};
    EmitMachine(kOpcodeAddInt, address, kWriteX, step, 2, false);
}

VRegInfo* ExpansionInfo::OpenCountDownLoop(const Source& count) {
    VRegInfo* n = NewTempValue();
    EmitMachine(kOpcodeMovFloat, n, kWriteX, &count, 1, false);
    OpenMachineLoop();
    const Source down[2] = {ValueSource(n, kSelectX), Immediate(static_cast<uint32_t>(-1))};
    EmitMachine(kOpcodeAddInt, n, kWriteX, down, 2, false);
    // Leave once the count is below zero.
    OpenMachineIfOn(Op2(kOpcodeSetGTInt, Immediate(0), ValueSource(n, kSelectX)), kSelectX, false);
    MachineBreak();
    EndIf();
    return n;
}

void ExpansionInfo::CopyInputsPerPoint() {
    const uint32_t points = cfg_->Declarations().inputControlPoints;
    VRegInfo* k = OpenCountDownLoop(
        ValueSource(Op2(kOpcodeShiftRight, ValueSource(hull_.layout0, kSelectX), Immediate(4)), kSelectX));
    VRegInfo* element = Op2(kOpcodeShiftLeft, ValueSource(k, kSelectX), Immediate(4));
    for (uint32_t i = 0; i < points; ++i) {
        VRegInfo* point = Op2(kOpcodeMulInt24, ValueSource(hull_.layout0, kSelectX), Immediate(i));
        VRegInfo* start = Op2(kOpcodeAddInt, ValueSource(hull_.inputPatchBase, kSelectX), ValueSource(point, kSelectX));
        VRegInfo* address = Op2(kOpcodeAddInt, ValueSource(start, kSelectX), ValueSource(element, kSelectX));
        VRegInfo* at = HullMove(ValueSource(address, kSelectX));
        EmitOffchipStore(HullDataShareRead(address), at, kWriteAll);
    }
    EndLoop();
}

void ExpansionInfo::CopyInputsByElement() {
    const uint32_t points = cfg_->Declarations().inputControlPoints;
    VRegInfo* patchBytes = Op2(kOpcodeMulInt24, ValueSource(hull_.layout0, kSelectX), Immediate(points));
    VRegInfo* address = HullMove(ValueSource(hull_.inputPatchBase, kSelectX));
    OpenCountDownLoop(ValueSource(Op2(kOpcodeShiftRight, ValueSource(patchBytes, kSelectX), Immediate(4)), kSelectX));
    CopyOneInputElement(address);
    EndLoop();
}

void ExpansionInfo::CopyInputsByMultiElements() {
    const uint32_t points = cfg_->Declarations().inputControlPoints;
    VRegInfo* n = OpenCountDownLoop(
        ValueSource(Op2(kOpcodeShiftRight, ValueSource(hull_.layout0, kSelectX), Immediate(4)), kSelectX));
    VRegInfo* row = Op2(kOpcodeMulInt24, ValueSource(n, kSelectX), Immediate(points * 16));
    VRegInfo* address = HullMove(ValueSource(
        Op2(kOpcodeAddInt, ValueSource(row, kSelectX), ValueSource(hull_.inputPatchBase, kSelectX)), kSelectX));
    for (uint32_t i = 0; i < points; ++i) CopyOneInputElement(address);
    EndLoop();
}

} // namespace sc
