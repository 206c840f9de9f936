// Front-end path: the reads of a patch's control points (vicp[i][j]) and
// patch constants (vpc[j]) in the domain stage, and of the input control
// points in the hull stage. The addresses are the direct path's
// (ExpansionDomainInputs.cpp, ExpansionHullInputs.cpp), made once at the
// start of the program from the driver's tessellation layout (buffer 4103):
//
//   domain: patch.x = SI0.z (the wave's relative patch), & 0x7fffffff
//           off-chip; inputPatchBase.x = L0.w + patch * L1.x;
//           patchConstBase.x = L1.y + patch * L1.w; a point's stride L1.z
//   hull:   inputPatchBase.x = SI0.y (the wave's patch) * (L0.x * input
//           control points); a point's stride L0.x
//
// Control point i, attribute j is at i * stride + 16 j + inputPatchBase,
// patch constant j at 16 j + patchConstBase. Off-chip (domain stage) one
// scratch load of the four components from the off-chip buffer (G0); else
// four data-share reads, one per component. Each element is read once per
// block.
#include "ExpansionInfo.h"

#include "frontend/Block.h"
#include "frontend/CFG.h"
#include "frontend/ComponentMasks.h"
#include "frontend/Durnok.h"
#include "frontend/ILReader.h"
#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "frontend/StageDeclarations.h"
#include "frontend/VRegInfo.h"
#include "ir/MachineSession.h"

namespace sc {

namespace {

constexpr int32_t kTypeTemp = 0;
constexpr int32_t kTypeSystemInput = 34; // SI
constexpr int32_t kTypeOffchip = 77; // G
constexpr int32_t kTypeDataShare = 85; // LDS
constexpr uint32_t kILTypeConstBuffer = 31;
constexpr uint32_t kILTypePatchConstantRead = 49;
constexpr uint32_t kILTypeInputControlPoint = 48;
constexpr int32_t kLayoutBuffer = 4103;
constexpr uint32_t kPatchMask = 0x7FFFFFFFu;
constexpr uint32_t kMaxControlPoints = 32;
constexpr uint32_t kMaxAttributes = 32;
constexpr uint64_t kWriteX = 0x44444477u;
constexpr uint32_t kDomainPatchComponent = 2;
constexpr uint32_t kHullPatchComponent = 1;

using ComponentMasks::Replicate;

} // namespace

ExpansionInfo::FrontEndSource ExpansionInfo::FrontEndInteger(uint32_t value) {
    FrontEndSource source{nullptr, 0};
    source.integer = true;
    source.integerValue = value;
    return source;
}

// The wave's patch in its group: the first system input's y in the hull
// stage, its z in the others.
VRegInfo* ExpansionInfo::FrontEndLocalPatchIndex(uint64_t* swizzle) {
    *swizzle = Replicate(compiler_->CurrentStage() == kStageHull ? kHullPatchComponent : kDomainPatchComponent);
    return cfg_->FindOrCreateVReg(kTypeSystemInput, 0, 0);
}

bool ExpansionInfo::IsFrontEndPatchRead(const Operand& operand) const {
    if (machineMode_) return false;
    const uint32_t stage = compiler_->CurrentStage();
    if (stage == kStageDomain) return operand.attribute >= 0 || operand.ilType == kILTypePatchConstantRead;
    return stage == kStageHull && operand.attribute >= 0;
}

// The layout element `element` of the driver's tessellation buffer.
VRegInfo* ExpansionInfo::FrontEndLayoutElement(uint32_t element) {
    IRInst* load = IRInst::Create(IrCbLoad, compiler_, false);
    load->SetOperandRegister(0, compiler_->NextDescendingId(), kTypeTemp, compiler_);
    load->SetOperandSwizzle(0, IRInst::kWriteAll);
    load->SetOperandRegister(1, kLayoutBuffer, FrontEndType(kILTypeConstBuffer), compiler_);
    load->SetOperandSwizzle(1, IRInst::kIdentitySwizzle);
    load->SetOperandSwizzle(2, IRInst::kIdentitySwizzle);
    const uint32_t at[4] = {element, element, element, element};
    load->SetSrcLiteralInt4(cfg_, 2, at);
    load->SetOperandCount(2);
    load->SetILPosition(static_cast<int32_t>(reader_->CurrentPosition()));
    cfg_->AppendInst(load, current_);
    return load->GetDstValue();
}

void ExpansionInfo::SetupFrontEndPatchAddresses() {
    if (patchReads_.inputPatchBase) return;
    // At the start of the program, where every read is dominated.
    Block* at = current_;
    current_ = FrontEndProgramStart();
    if (compiler_->CurrentStage() == kStageDomain) {
        uint64_t index = 0;
        VRegInfo* input = FrontEndLocalPatchIndex(&index);
        VRegInfo* patch =
            HullTessellationMode() != 0
                ? FrontEndEmit(IrAndInt, nullptr, kWriteX, {{input, index}, FrontEndInteger(kPatchMask)})->GetDstValue()
                : FrontEndEmit(IrMovFloat, nullptr, kWriteX, {{input, index}})->GetDstValue();
        VRegInfo* layout0 = FrontEndLayoutElement(0);
        VRegInfo* layout1 = FrontEndLayoutElement(1);
        VRegInfo* points =
            FrontEndEmit(IrMulInt24, nullptr, kWriteX, {{patch, Replicate(0)}, {layout1, Replicate(0)}})->GetDstValue();
        patchReads_.inputPatchBase =
            FrontEndEmit(IrAddInt, nullptr, kWriteX, {{layout0, Replicate(3)}, {points, Replicate(0)}})->GetDstValue();
        VRegInfo* constants =
            FrontEndEmit(IrMulInt24, nullptr, kWriteX, {{patch, Replicate(0)}, {layout1, Replicate(3)}})->GetDstValue();
        patchReads_.patchConstBase =
            FrontEndEmit(IrAddInt, nullptr, kWriteX, {{layout1, Replicate(1)}, {constants, Replicate(0)}})
                ->GetDstValue();
        patchReads_.stride = layout1;
        patchReads_.strideComponent = 2;
    } else {
        uint64_t patch = 0;
        VRegInfo* input = FrontEndLocalPatchIndex(&patch);
        VRegInfo* layout0 = FrontEndLayoutElement(0);
        VRegInfo* size =
            FrontEndEmit(IrMulInt24, nullptr, kWriteX,
                         {{layout0, Replicate(0)}, FrontEndInteger(cfg_->Declarations().inputControlPoints)})
                ->GetDstValue();
        patchReads_.inputPatchBase =
            FrontEndEmit(IrMulInt24, nullptr, kWriteX, {{input, patch}, {size, Replicate(0)}})->GetDstValue();
        patchReads_.stride = layout0;
        patchReads_.strideComponent = 0;
    }
    current_ = at;
}

ExpansionInfo::Operand ExpansionInfo::FrontEndPatchRead(const Operand& operand) {
    // A hull shader's output control points and its own patch constants
    // are not read here yet. The newest generation's patch data is always
    // off-chip (its tessellation mode is 2).
    const bool domain = compiler_->CurrentStage() == kStageDomain;
    if (!domain && operand.ilType != kILTypeInputControlPoint) NotSupported();
    if (operand.index || operand.loopRelative || operand.memory) NotSupported();
    const bool point = operand.attribute >= 0;
    if (operand.number < 0 || static_cast<uint32_t>(operand.number) >= (point ? kMaxControlPoints : kMaxAttributes))
        Malformed();
    const uint32_t attribute = point ? static_cast<uint32_t>(operand.attribute) : static_cast<uint32_t>(operand.number);
    if (attribute >= kMaxAttributes) Malformed();
    if (VRegInfo* earlier =
            EarlierMemoryRead(operand.ilType, operand.number, attribute, operand.index, operand.loopRelative))
        return ReadingTemporary(operand, earlier);
    SetupFrontEndPatchAddresses();
    VRegInfo* address = nullptr;
    if (point) {
        VRegInfo* at = FrontEndEmit(IrMulInt24, nullptr, kWriteX,
                                    {FrontEndInteger(static_cast<uint32_t>(operand.number)),
                                     {patchReads_.stride, Replicate(patchReads_.strideComponent)}})
                           ->GetDstValue();
        VRegInfo* element =
            FrontEndEmit(IrAddInt, nullptr, kWriteX, {{at, Replicate(0)}, FrontEndInteger(16 * attribute)})
                ->GetDstValue();
        address = FrontEndEmit(IrAddInt, nullptr, kWriteX,
                               {{element, Replicate(0)}, {patchReads_.inputPatchBase, Replicate(0)}})
                      ->GetDstValue();
    } else {
        address = FrontEndEmit(IrAddInt, nullptr, kWriteX,
                               {{patchReads_.patchConstBase, Replicate(0)}, FrontEndInteger(16 * attribute)})
                      ->GetDstValue();
    }
    VRegInfo* value = nullptr;
    if (domain && HullTessellationMode() != 0) {
        // The address is copied just before the load: the domain stage's
        // finishing finds it there when it gives the body a data-share copy.
        VRegInfo* copy = FrontEndEmit(IrMovFloat, nullptr, kWriteX, {{address, Replicate(0)}})->GetDstValue();
        value =
            FrontEndEmit(IrScratchLoad, nullptr, IRInst::kWriteAll,
                         {{cfg_->FindOrCreateVReg(kTypeOffchip, 0, 0), IRInst::kIdentitySwizzle}, {copy, Replicate(0)}})
                ->GetDstValue();
    } else {
        VRegInfo* dataShare = cfg_->FindOrCreateVReg(kTypeDataShare, 0, 0);
        for (uint32_t c = 0; c < 4; ++c) {
            VRegInfo* at = FrontEndEmit(IrAddInt, nullptr, kWriteX, {{address, Replicate(0)}, FrontEndInteger(4 * c)})
                               ->GetDstValue();
            IRInst* load = FrontEndEmit(IrLDSRead, value, ComponentMasks::OneComponentMask(c),
                                        {{at, Replicate(0)}, {dataShare, IRInst::kIdentitySwizzle}});
            value = load->GetDstValue();
        }
    }
    NoteFrontEndRead(operand, attribute, value);
    return ReadingTemporary(operand, value);
}

} // namespace sc
