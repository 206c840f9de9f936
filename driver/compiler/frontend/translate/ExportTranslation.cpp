#include "IRTranslator.h"

#include "frontend/CFG.h"
#include "frontend/FrontEndSession.h"
#include "frontend/HwLimits.h"
#include "frontend/IRInst.h"
#include "frontend/VRegInfo.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInstExportBase.h"
#include "ir/SCShaderInfoPS.h"

#include <bit>
#include <climits>

namespace sc {

namespace {

constexpr uint32_t kMachineExport = 277;
constexpr uint32_t kColorExportKind = 17;
constexpr uint32_t kParameterExportKind = 18;
// The channel kind of a colour export's channels.
constexpr uint32_t kColorChannelKind = 6;
// The output register type of the colour targets.
constexpr int32_t kTypeColour = 10;
// The class a vertex stage's output registers read as.
constexpr int32_t kTypeVertexOutput = 41;

} // namespace

SCInstExport* IRTranslator::NewMachineExport(uint32_t kind, uint32_t channelKind) {
    auto* exp = static_cast<SCInstExport*>(SCInst::Create(*Machine(), kMachineExport));
    if (!exp) Compiler()->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(kMachineExport));
    exp->SetDst(0, kind, 0, 16);
    for (uint32_t c = 0; c < 4; ++c) exp->channelType[c] = channelKind;
    return exp;
}

void IRTranslator::PlaceExport(SCInstExport* exp) {
    // The exports go at the end of the program, where the direct path puts
    // them.
    SCCFG* cfg = Machine()->MachineCFG();
    cfg->LastBlock()->Append(exp);
    cfg->FindOrAddInstById(exp);
}

void IRTranslator::DropExport(SCInstExport*& slot) {
    for (int32_t i = 0; i < madeCount_; ++i)
        if (made_[i].exp == slot) made_[i].exp = nullptr;
    slot = nullptr;
}

void IRTranslator::PlaceExportsInOrder() {
    // The front-end exports are made at an output's first write or read;
    // their numbers keep that order whatever order the exit block holds
    // them in.
    for (int32_t i = 1; i < madeCount_; ++i) {
        const MadeExport next = made_[i];
        int32_t j = i;
        for (; j > 0 && made_[j - 1].order > next.order; --j) made_[j] = made_[j - 1];
        made_[j] = next;
    }
    for (int32_t i = 0; i < madeCount_; ++i)
        if (made_[i].exp) PlaceExport(made_[i].exp);
    madeCount_ = 0;
}

SCInstExport** IRTranslator::ExportSlotOf(IRInst* inst, uint32_t* kind, uint32_t* channelKind) {
    const uint32_t stage = Machine()->CurrentStage();
    const auto type = static_cast<int32_t>(inst->KindData(4));
    VRegInfo* output = inst->GetOperand(0)->vreg;
    const int32_t number = output ? output->RegNum() : -1;
    if (stage == kStagePixel && type == kTypeColour && number >= 0 && number < kColorTargets) {
        // Once the front end has compacted the colour exports their numbers
        // are dense, and the hardware object keeps the target of each.
        HwLimits* hw = Compiler()->HardwareObject();
        const uint32_t n = static_cast<uint32_t>(number);
        const uint32_t target = hw && hw->ColourExportCount() > n ? hw->RenderTargetOf(n) : n;
        if (target >= static_cast<uint32_t>(kColorTargets)) return nullptr;
        *kind = kColorExportKind;
        *channelKind = kColorChannelKind;
        return &colorExports_[target];
    }
    if (ExportsAsHardwareVertexStage()) return VertexExportSlotOf(output, kind, channelKind);
    return nullptr;
}

// An export carries the value its output register held at the end: the
// machine value of its source's definition, read channel by channel through
// the source's swizzle, with the channels the program wrote enabled.
void IRTranslator::EmitExport(IRInst* inst, Block*, FrontEndSession*) {
    const int32_t opcode = inst->Opcode();
    if (!CurrentBlock() || inst->OperandCount() < 1 || madeCount_ == kMaxExports) Unsupported(opcode);
    uint32_t kind = 0;
    uint32_t channelKind = 0;
    const bool depth =
        Machine()->CurrentStage() == kStagePixel && IsDepthOutput(static_cast<int32_t>(inst->KindData(4)));
    SCInstExport** slot = depth ? &depthExport_ : ExportSlotOf(inst, &kind, &channelKind);
    if (!slot || *slot) Unsupported(opcode);
    VRegInfo* value = MachineValueOf(inst->GetOperandDef(1));
    if (!value) value = ReadPixelSystemInput(inst->GetOperandDef(1));
    if (!value) Unsupported(opcode);
    if (depth) {
        EmitDepthExport(inst, value);
        return;
    }
    if (slot == &miscExport_) {
        EmitMiscExport(inst, value);
        MarkHandled();
        return;
    }
    // A distance goes to the pixel stage too: a parameter of its register
    // with its channels, made first as the direct path makes it.
    if (slot >= distanceExports_ && slot < distanceExports_ + kVertexOutputs) {
        const auto number = static_cast<uint32_t>(slot - distanceExports_);
        if (parameterExports_[number] || madeCount_ + 1 == kMaxExports) Unsupported(opcode);
        parameterExports_[number] = MakeExportOf(inst, value, kParameterExportKind, channelKind);
        distanceCopies_ |= 1u << number;
    }
    *slot = MakeExportOf(inst, value, kind, channelKind);
    MarkHandled();
}

SCInstExport* IRTranslator::MakeExportOf(IRInst* inst, VRegInfo* value, uint32_t kind, uint32_t channelKind) {
    SCInstExport* exp = NewMachineExport(kind, channelKind);
    const uint64_t written = inst->GetOperand(0)->component;
    const uint64_t swizzle = inst->GetOperand(1)->component;
    for (uint32_t c = 0; c < 4; ++c) {
        uint32_t component = ComponentByte(swizzle, c);
        if (component > 3) component = c;
        exp->SetSrcValue(c, value);
        exp->SetSrcSwizzle(c, component * 0x01010101u);
        if (ComponentByte(written, c) == kWrittenLetter) exp->channelEnable[c] = 1;
    }
    made_[madeCount_++] = MadeExport{exp, inst->Number()};
    return exp;
}

void IRTranslator::FinishExports() {
    const uint32_t stage = Machine()->CurrentStage();
    if (stage == kStageGeometry) return FinishGeometryMessages();
    // Every output register the program declares leaves through an export
    // built here; one that reaches the end without one (an output the
    // graph sends some other way) is not carried yet, and a program without
    // it would be wrong.
    uint32_t built = 0;
    for (SCInstExport* exp : colorExports_) built += exp ? 1 : 0;
    for (SCInstExport* exp : parameterExports_) built += exp ? 1 : 0;
    for (SCInstExport* exp : distanceExports_) built += exp ? 1 : 0;
    built += positionExport_ ? 1 : 0;
    built += miscExport_ ? 1 : 0;
    // A distance's copy among the parameters carries no register of its own.
    built -= static_cast<uint32_t>(std::popcount(distanceCopies_));
    // One depth export carries the depth, stencil and sample-mask
    // registers the program names.
    if (depthExport_) built += DepthRegistersCarried();
    uint32_t declared = 0;
    CFG* graph = Compiler()->GetFrontEndCFG();
    HwLimits* hw = Compiler()->HardwareObject();
    // The colour registers are counted by the exports the hardware object
    // keeps for their targets: compaction renumbers them and drops those
    // whose value nothing wrote.
    for (uint32_t target = 0; hw && target < static_cast<uint32_t>(kColorTargets); ++target)
        declared += hw->OutputByIndex(target) ? 1 : 0;
    bool unexported = false;
    for (uint32_t i = 0; graph && i < graph->VRegCount(); ++i) {
        VRegInfo* reg = graph->VRegAt(i);
        if (!reg || (reg->IsExport() && reg->RegType() == kTypeColour)) continue;
        if (reg->IsExport() || graph->ExportedVertexOutput(reg) == reg) ++declared;
        // A vertex stage's output register no export carries (one the
        // program never declared) has no machine form.
        else if (ExportsAsHardwareVertexStage() && reg->RegType() == kTypeVertexOutput &&
                 !graph->ExportedVertexOutput(reg))
            unexported = true;
    }
    // Of the stages that send outputs the pixel stage's colours and the
    // vertex stage's positions and parameters are carried; a compute stage
    // has none.
    const bool otherOutputs = graph && (graph->Declarations().otherOutputs & ~graph->Declarations().clipOutputs &
                                        ~graph->Declarations().cullOutputs) != 0;
    // A hull stage's outputs went to the data share; it exports nothing.
    if (stage == kStageHull && declared == 0 && built == 0 && !otherOutputs && !unexported) return FinishHullStage();
    if (declared != built || otherOutputs || unexported ||
        (stage != kStagePixel && stage != kStageCompute && !ExportsAsHardwareVertexStage()))
        Unsupported(hw ? hw->ExportOpcode() : -1);
    if (stage == kStagePixel) FinishColorExports();
    if (ExportsAsHardwareVertexStage()) FinishVertexExports();
    PlaceExportsInOrder();
}

// The targets written are numbered in order, with the target each one
// carries in the pixel record; an export with no channel written sends
// nothing and goes. The hardware needs one export from every pixel shader:
// without a colour or a depth it writes zeros to target 0.
void IRTranslator::FinishColorExports() {
    auto* info = static_cast<SCShaderInfoPS*>(Machine()->ShaderInfo());
    uint32_t kept = 0;
    for (uint32_t target = 0; target < kColorTargets; ++target) {
        SCInstExport*& exp = colorExports_[target];
        if (!exp) continue;
        bool enabled = false;
        for (uint32_t c = 0; c < 4; ++c) enabled = enabled || exp->channelEnable[c] != 0;
        if (!enabled) {
            DropExport(exp);
            continue;
        }
        exp->SetDst(0, kColorExportKind, static_cast<int32_t>(kept), 16);
        if (info) info->renderTargetMap[kept] = static_cast<uint8_t>(target);
        ++kept;
    }
    if (kept == 0 && !depthExport_) {
        SCInstExport* exp = NewMachineExport(kColorExportKind, kColorChannelKind);
        for (uint32_t c = 0; c < 4; ++c) {
            exp->SetSrcImmed(c, 0);
            exp->channelEnable[c] = 1;
        }
        made_[madeCount_++] = MadeExport{exp, INT32_MAX};
        colorExports_[0] = exp;
        kept = 1;
    }
    if (info) info->colorExportCount = kept;
}

} // namespace sc
