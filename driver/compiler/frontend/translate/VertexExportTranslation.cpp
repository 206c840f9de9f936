#include "IRTranslator.h"

#include "frontend/CFG.h"
#include "frontend/FrontEndSession.h"
#include "frontend/HwLimits.h"
#include "frontend/IRInst.h"
#include "frontend/StageDeclarations.h"
#include "frontend/VRegInfo.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInstExportBase.h"
#include "ir/SCShaderInfo.h"
#include "ir/SCShaderInfoVS.h"

#include <climits>

namespace sc {

namespace {

constexpr uint32_t kPositionExportKind = 15;
constexpr uint32_t kParameterExportKind = 18;
// The channel kinds: what each channel of the export carries.
constexpr uint32_t kPositionCode = 0;
constexpr uint32_t kParameterCode = 6;
constexpr uint32_t kPointSizeCode = 1;
constexpr uint32_t kClipDistanceCode = 7;
constexpr uint32_t kCullDistanceCode = 8;
// The position exports after the position a stage can have: two
// clip-and-cull vectors.
constexpr uint32_t kDistanceVectors = 2;
// The register types a vertex stage's exports write: the position, and a
// parameter before and after the interface placement numbers it.
constexpr int32_t kTypePosition = 6;
constexpr int32_t kTypePointSize = 7;
constexpr int32_t kTypeParameter = 41;
constexpr int32_t kTypePlacedParameter = 5;
constexpr uint32_t kFloatOne = 0x3F800000u;

} // namespace

// A domain stage the hardware runs as its vertex stage exports as a vertex
// stage does; one whose outputs go to a ring does not.
bool IRTranslator::ExportsAsHardwareVertexStage() const {
    const uint32_t stage = Machine()->CurrentStage();
    HwLimits* hw = Compiler()->HardwareObject();
    return stage == kStageVertex || (stage == kStageDomain && hw && !hw->IsExportStageDomain());
}

SCInstExport** IRTranslator::VertexExportSlotOf(VRegInfo* output, uint32_t* kind, uint32_t* channelKind) {
    if (!output) return nullptr;
    const int32_t type = output->RegType();
    const int32_t number = output->RegNum();
    if (type == kTypePosition && number == 0) {
        *kind = kPositionExportKind;
        *channelKind = kPositionCode;
        return &positionExport_;
    }
    if (type == kTypePointSize && number == 0) {
        *kind = kPositionExportKind;
        *channelKind = kPointSizeCode;
        return &miscExport_;
    }
    if ((type == kTypeParameter || type == kTypePlacedParameter) && number >= 0 && number < kVertexOutputs) {
        const StageDeclarations& decl = Compiler()->GetFrontEndCFG()->Declarations();
        const uint32_t bit = 1u << static_cast<uint32_t>(number);
        if ((decl.clipOutputs | decl.cullOutputs) & bit) {
            *kind = kPositionExportKind;
            *channelKind = (decl.clipOutputs & bit) ? kClipDistanceCode : kCullDistanceCode;
            return &distanceExports_[number];
        }
        *kind = kParameterExportKind;
        *channelKind = kParameterCode;
        return &parameterExports_[number];
    }
    return nullptr;
}

// The point size goes in x of the miscellaneous vector, from the x of its
// value; the lanes no output writes send 0 (the edge flag's y always does).
void IRTranslator::EmitMiscExport(IRInst* inst, VRegInfo* value) {
    SCInstExport* exp = NewMachineExport(kPositionExportKind, 0);
    for (uint32_t c = 0; c < 4; ++c) {
        exp->SetSrcImmed(c, 0);
        exp->channelEnable[c] = 1;
    }
    const uint32_t component = static_cast<uint32_t>(inst->GetOperand(1)->component) & 0xFFu;
    exp->SetSrcValue(0, value);
    exp->SetSrcSwizzle(0, (component > 3 ? 0 : component) * 0x01010101u);
    exp->channelType[0] = kPointSizeCode;
    made_[madeCount_++] = MadeExport{exp, inst->Number()};
    miscExport_ = exp;
}

// The hardware needs a position from every vertex and at least one
// parameter: (0, 0, 0, 1) and (1, 1, 1, 1) at the start of the program when
// the program writes none. The position is export 0, the parameters follow
// in register order, and the stage's output table says which register each
// parameter carries, so the driver can link it to the pixel stage's inputs.
void IRTranslator::FinishVertexExports() {
    SCCFG* cfg = Machine()->MachineCFG();
    SCBlock* entry = cfg->FirstBlock();
    auto defaultExport = [&](uint32_t kind, uint32_t code, bool position) {
        SCInstExport* exp = NewMachineExport(kind, code);
        for (uint32_t c = 0; c < 4; ++c) {
            exp->SetSrcImmed(c, position ? (c == 3 ? kFloatOne : 0) : kFloatOne);
            exp->channelEnable[c] = 1;
        }
        entry->Prepend(exp);
        cfg->FindOrAddInstById(exp);
        return exp;
    };
    if (!positionExport_) positionExport_ = defaultExport(kPositionExportKind, kPositionCode, true);
    positionExport_->SetDst(0, kPositionExportKind, 0, 16);
    SCShaderInfo* info = Machine()->ShaderInfo();
    // The distances follow the position in register order; the clipper
    // takes each vector's channels from the stage's masks, the first
    // vector's in bits 0-3, the second's in 4-7.
    auto* vertexInfo = dynamic_cast<SCShaderInfoVS*>(info);
    // The miscellaneous vector is position export 1 when the program
    // writes one of its outputs.
    const uint32_t misc = miscExport_ ? 1 : 0;
    if (miscExport_) {
        miscExport_->SetDst(0, kPositionExportKind, 1, 16);
        if (vertexInfo) {
            vertexInfo->miscVectorExport = 1;
            vertexInfo->writesPointSize = miscExport_->channelType[0] == kPointSizeCode;
        }
    }
    uint32_t vector = 0;
    for (int32_t number = 0; number < kVertexOutputs; ++number) {
        SCInstExport* exp = distanceExports_[number];
        if (!exp) continue;
        if (vector == kDistanceVectors) Unsupported(Compiler()->HardwareObject()->ExportOpcode());
        exp->SetDst(0, kPositionExportKind, static_cast<int32_t>(1 + misc + vector), 16);
        uint32_t channels = 0;
        for (uint32_t c = 0; c < 4; ++c)
            if (exp->channelEnable[c]) channels |= 1u << c;
        const auto bits = static_cast<uint8_t>(channels << (4 * vector));
        if (vertexInfo)
            (exp->channelType[0] == kClipDistanceCode ? vertexInfo->clipDistanceMask : vertexInfo->cullDistanceMask) |=
                bits;
        ++vector;
    }
    uint32_t slot = 0;
    for (int32_t number = 0; number < kVertexOutputs; ++number) {
        SCInstExport* exp = parameterExports_[number];
        if (!exp) continue;
        exp->SetDst(0, kParameterExportKind, static_cast<int32_t>(slot), 16);
        uint32_t channels = 0;
        for (uint32_t c = 0; c < 4; ++c)
            if (exp->channelEnable[c]) channels |= 1u << c;
        uint32_t kind = 0;
        for (uint32_t c = 0; c < 4; ++c)
            if (exp->channelEnable[c]) kind = exp->channelType[c];
        const auto reg = static_cast<uint32_t>(number);
        if (channels != 0 && info) info->RecordShaderIo(slot, kind, reg, false, false, channels, 0, false, false, reg);
        ++slot;
    }
    if (slot == 0) {
        SCInstExport* exp = defaultExport(kParameterExportKind, kParameterCode, false);
        exp->SetDst(0, kParameterExportKind, 0, 16);
    }
}

} // namespace sc
