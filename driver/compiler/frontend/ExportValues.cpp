#include "CFG.h"

#include "Block.h"
#include "FrontEndSession.h"
#include "HwLimits.h"
#include "IRInst.h"
#include "VRegInfo.h"

namespace sc {

namespace {

constexpr int32_t kValueTempType = 0;
constexpr int32_t kVertexStage = 0;
constexpr int32_t kGeometryStage = 2;
constexpr int32_t kDomainStage = 5;
// The class a vertex stage's output registers read as.
constexpr int32_t kTypeInterpolatedOutput = 41;
constexpr uint64_t kNoComponents = 0x44444444u;
constexpr uint64_t kOnlyX = 0x44444477u;
constexpr uint64_t kOnlyY = 0x44447744u;
constexpr uint64_t kOnlyZ = 0x44774444u;
constexpr uint64_t kReadX = 0x00000000u;
constexpr uint64_t kReadY = 0x01010101u;
constexpr uint8_t kWrittenLetter = 'w';

// Output register types that export one fixed component; every write of
// theirs leaves the export as it was made.
enum OutputType : int32_t {
    kPosition = 6,
    kPointSize = 7,
    kDepth = 8,
    kStencil = 9,
    kColour = 10,
    kSampleMask = 76,
    kEdgeFlag = 105,
    kDepthLessEqual = 106,
    kDepthGreaterEqual = 107,
    kStencilOp = 115,
};

bool KeepsItsMask(int32_t type) {
    switch (type) {
    case kPointSize:
    case kDepth:
    case kStencil:
    case kSampleMask:
    case kEdgeFlag:
    case kDepthLessEqual:
    case kDepthGreaterEqual: return true;
    default: return false;
    }
}

} // namespace

VRegInfo* VRegInfo::Substitute(uint64_t mask, CFG* cfg) {
    if (!cfg) return nullptr;
    if (!IsExport()) {
        // A vertex stage's outputs share the interpolated-output class; the
        // declared ones are exported as the export registers are.
        VRegInfo* output = cfg->ExportedVertexOutput(this);
        if (!output) return nullptr;
        if (output != this) return output->Substitute(mask, cfg);
    }
    if (!exportInst_ && !cfg->CreateValueExport(this)) return nullptr;
    // A register its own export instruction writes has no value of its
    // own: what writes it completes that export.
    if (!valueTemp_) return nullptr;
    if (!KeepsItsMask(regType_)) {
        uint64_t exported = exportInst_->GetOperand(0)->component;
        for (int32_t c = 0; c < 4; ++c) {
            const int32_t shift = 8 * c;
            if (static_cast<uint8_t>(mask >> shift) != kWrittenLetter) continue;
            exported = (exported & ~(0xFFull << shift)) | (static_cast<uint64_t>(kWrittenLetter) << shift);
        }
        exportInst_->SetOperandSwizzle(0, exported);
    }
    return valueTemp_;
}

VRegInfo* CFG::ExportedVertexOutput(VRegInfo* reg) {
    if ((stageKind_ != kVertexStage && stageKind_ != kDomainStage) || !reg || reg->RegType() != kTypeInterpolatedOutput)
        return nullptr;
    // A stage whose outputs go to the geometry ring or the local data share
    // writes them there in its own phases.
    HwLimits* hw = compiler_->HardwareObject();
    if (!hw || hw->IsExportStageVertex() || hw->IsLocalStageVertex() ||
        (stageKind_ == kDomainStage && hw->IsExportStageDomain()))
        return nullptr;
    const int32_t number = reg->RegNum();
    if (number < 0 || number >= 32) return nullptr;
    if (number == aliases_[kPositionAlias]) return FindOrCreateVReg(kPosition, 0, 0);
    if (number == aliases_[kPointSizeAlias]) return FindOrCreateVReg(kPointSize, 0, 0);
    const uint32_t exported = declarations_.parameterOutputs | declarations_.clipOutputs | declarations_.cullOutputs;
    return (exported >> number) & 1u ? reg : nullptr;
}

IRInst* CFG::CreateValueExport(VRegInfo* reg) {
    // A geometry stage exports through its stream writes, and a graph that
    // has no exit yet has nowhere to put the export.
    if (!exitBlock_ || stageKind_ == kGeometryStage) return nullptr;
    HwLimits* hw = compiler_->HardwareObject();
    IRInst* exportInst = IRInst::Create(hw ? hw->ExportOpcode() : 39, compiler_, false);
    exportInst->SetFlags2(IRInst::kFlag2Destination);
    exportInst->SetOperandVReg(0, reg, compiler_);
    exportInst->SetOperandSwizzle(0, kNoComponents);
    const int32_t type = reg->RegType();
    const uint32_t number = static_cast<uint32_t>(reg->RegNum());
    exportInst->KindData(4) = static_cast<uint32_t>(type);
    exportInst->SetLocationWord(number);
    for (int32_t word = 0; word < 4; ++word)
        exportInst->KindData(word) = (exportInst->KindData(word) & 0xFFFF0000u) | (number & 0xFFFFu);

    VRegInfo* value = FindOrCreateVReg(kValueTempType, compiler_->NextDescendingId(), 0);
    exportInst->SetOperandVReg(1, value, compiler_);
    if (exportInst->OperandCount() < 1) exportInst->SetOperandCount(1);
    switch (type) {
    case kPointSize:
    case kEdgeFlag: exportInst->SetOperandSwizzle(0, kOnlyX); break;
    case kDepth:
    case kDepthLessEqual:
    case kDepthGreaterEqual:
        exportInst->SetOperandSwizzle(1, kReadX);
        exportInst->SetOperandSwizzle(0, kOnlyX);
        break;
    case kStencil:
        exportInst->SetOperandSwizzle(1, kReadX);
        exportInst->SetOperandSwizzle(0, kOnlyY);
        break;
    case kSampleMask:
        exportInst->SetOperandSwizzle(1, kReadX);
        exportInst->SetOperandSwizzle(0, kOnlyZ);
        break;
    case kStencilOp:
        exportInst->SetOperandSwizzle(1, kReadY);
        exportInst->SetOperandSwizzle(0, kOnlyY);
        break;
    default: break;
    }
    exitBlock_->InsertAtStart(exportInst);
    reg->AddDef(exportInst);
    value->AddUse(1, exportInst);
    reg->SetExportValue(exportInst, value);
    RecordExport(exportInst);
    if (type == kColour && hw) hw->RecordColorExport(exportInst);
    return exportInst;
}

} // namespace sc
