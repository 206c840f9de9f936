// Direct path: a domain shader's reads of its patch's control points
// (vicp[i][j]) and patch constants (vpc[j]), which the hull stage left where
// its outputs went: in the off-chip buffer (either off-chip mode), else in
// the local data share. The addresses are the hull stage's, made once in
// the entry block from the driver's tessellation layout (buffer 4103):
//
//   patch.x = the wave's relative patch (the vector input the entry
//             interface gives: v2 as the hardware vertex stage)
//             & 0x7fffffff off-chip
//   L0 = layout element 0: w the control points' region base
//   L1 = layout element 1: x the bytes of a patch's control points,
//        y the patch constants' base, z a control point's stride, w the
//        bytes of a patch's constants
//   inputPatchBase.x = L0.w + patch * L1.x
//   patchConstBase.x = L1.y + patch * L1.w
//
// Control point i, attribute j is at i * L1.z + 16 j + inputPatchBase,
// patch constant j at 16 j + patchConstBase. Off-chip one typed load of
// the four components from the buffer (descriptor at dword 40 of the global
// table, the wave's offset in the buffer after the user data, marked slot
// 4); on-chip four data-share loads.
#include "ExpansionInfo.h"

#include "DomainLocation.h"

#include "frontend/VRegInfo.h"
#include "ir/MachineSession.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstHsaMem.h"
#include "ir/SCTargetInfo.h"

namespace sc {

namespace {

constexpr int32_t kOpcodeAddInt = 144;
constexpr int32_t kOpcodeAndInt = 140;
constexpr int32_t kOpcodeMulInt24 = 431;
constexpr uint32_t kOpcodeTypedLoad4 = 519;
constexpr int32_t kLayoutBuffer = 4103;
constexpr uint32_t kOffchipBufferEntry = 40;
// The hardware stages a domain stage runs as.
constexpr uint32_t kHwStageExport = 2, kHwStageVertex = 4;
constexpr uint32_t kPatchMask = 0x7FFFFFFFu;
constexpr uint32_t kMaxControlPoints = 32;
constexpr uint32_t kMaxAttributes = 32;
constexpr uint64_t kSelectX = 0x00000000u;
constexpr uint64_t Broadcast(uint32_t component) { return component * 0x01010101u; }

} // namespace

void ExpansionInfo::SetupDomainPatchAddresses() {
    if (domain_.inputPatchBase) return;
    SCBlock* at = scCurBlock_;
    scCurBlock_ = scEntryBlock_;
    SCInst* relative = RelativePatchInput(InputDefinitions());
    if (!relative) NotSupported();
    VRegInfo* patch = CombineEntryInput(relative, 0x1);
    if (HullTessellationMode() != 0) patch = Op2(kOpcodeAndInt, ValueSource(patch, kSelectX), Immediate(kPatchMask));
    VRegInfo* layout0 = LoadBufferElement(kLayoutBuffer, 0);
    VRegInfo* layout1 = LoadBufferElement(kLayoutBuffer, 1);
    VRegInfo* points = Op2(kOpcodeMulInt24, ValueSource(patch, kSelectX), ValueSource(layout1, Broadcast(0)));
    domain_.inputPatchBase = Op2(kOpcodeAddInt, ValueSource(layout0, Broadcast(3)), ValueSource(points, kSelectX));
    VRegInfo* constants = Op2(kOpcodeMulInt24, ValueSource(patch, kSelectX), ValueSource(layout1, Broadcast(3)));
    domain_.patchConstBase = Op2(kOpcodeAddInt, ValueSource(layout1, Broadcast(1)), ValueSource(constants, kSelectX));
    domain_.layout1 = layout1;
    scCurBlock_ = at;
}

VRegInfo* ExpansionInfo::DomainPatchValue(const Operand& operand) {
    // On the newest family the domain stage runs as the hardware vertex
    // stage or as the first half of a merged program before a geometry
    // stage; no other entry places its off-chip offset.
    const SCTargetInfo* target = compiler_->TargetInfo();
    if (target && target->HasMergedStages() && target->CurrentEntryStage().hwStage != kHwStageVertex &&
        target->CurrentEntryStage().hwStage != kHwStageExport)
        NotSupported();
    if (operand.index || operand.loopRelative) NotSupported();
    const bool point = operand.attribute >= 0;
    if (operand.number < 0 || static_cast<uint32_t>(operand.number) >= (point ? kMaxControlPoints : kMaxAttributes))
        Malformed();
    const uint32_t attribute = point ? static_cast<uint32_t>(operand.attribute) : static_cast<uint32_t>(operand.number);
    if (VRegInfo* earlier = EarlierMemoryRead(operand.ilType, operand.number, attribute)) return earlier;
    SetupDomainPatchAddresses();
    VRegInfo* address = nullptr;
    if (point) {
        VRegInfo* at = Op2(kOpcodeMulInt24, Immediate(static_cast<uint32_t>(operand.number)),
                           ValueSource(domain_.layout1, Broadcast(2)));
        VRegInfo* element = Op2(kOpcodeAddInt, ValueSource(at, kSelectX), Immediate(16 * attribute));
        address = Op2(kOpcodeAddInt, ValueSource(element, kSelectX), ValueSource(domain_.inputPatchBase, kSelectX));
    } else {
        address = Op2(kOpcodeAddInt, ValueSource(domain_.patchConstBase, kSelectX), Immediate(16 * attribute));
    }
    VRegInfo* value = HullTessellationMode() != 0 ? DomainOffchipRead(address) : HullDataShareRead(address);
    return NoteMemoryRead(operand.ilType, operand.number, attribute, value);
}

VRegInfo* ExpansionInfo::DomainOffchipRead(VRegInfo* address) {
    SCOperand* descriptor = HullTableDescriptor(kOffchipBufferEntry, &hull_.offchipDescriptor);
    SCInst* offset = HullEntryValue(SCCFG::kSlotHullOffchipOffset, &hull_.offchipOffset);
    SCInstMemBuf* load = NewBufferAccess(kOpcodeTypedLoad4);
    load->SetSrcValue(0, address);
    load->SetSrcSwizzle(0, static_cast<uint32_t>(kSelectX));
    load->SetSrcOperand(1, offset->GetDst(0));
    load->SetSrcOperand(2, descriptor);
    load->glc = 1;
    VRegInfo* value = NewTempValue();
    load->SetDstValue(0, value);
    PlaceMachineInst(load, scCurBlock_);
    return value;
}

} // namespace sc
