#include "ExpansionInfo.h"

#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstExportBase.h"
#include "ir/SCShaderInfo.h"
#include "ir/SCShaderInfoPS.h"
#include "ir/SCShaderInfoVS.h"
#include "ir/SCTargetInfo.h"
#include "frontend/HwLimits.h"
#include "frontend/VRegInfo.h"

namespace sc {

namespace {

constexpr uint32_t kOpcodeExport = 277;
constexpr uint32_t kColorExportKind = 17;
constexpr uint32_t kPositionExportKind = 15;
constexpr uint32_t kParameterExportKind = 18;
// The channel kind of a colour export's channels.
constexpr uint32_t kColorChannelKind = 6;
constexpr uint32_t kPositionCode = 0;
constexpr uint32_t kParameterCode = 6;
constexpr uint32_t kClipDistanceCode = 7;
constexpr uint32_t kCullDistanceCode = 8;

constexpr uint32_t kPointSizeCode = 1;
constexpr uint32_t kRenderTargetIndexCode = 17;
constexpr uint32_t kViewportIndexCode = 18;
// Position exports after the position and the miscellaneous vector: the
// two clip-and-cull vectors.
constexpr uint32_t kDistanceVectors = 2;

bool IsDistanceCode(uint32_t code) { return code == kClipDistanceCode || code == kCullDistanceCode; }
bool IsMiscCode(uint32_t code) {
    return code == kPointSizeCode || code == kRenderTargetIndexCode || code == kViewportIndexCode;
}
constexpr uint32_t kFloatOne = 0x3F800000u;
// The integer operations of the packed viewport index (front-end opcodes).
constexpr int32_t kOpcodeAndInt = 140, kOpcodeOrInt = 141, kOpcodeSetGTUint = 155, kOpcodeLshlInt = 195;
// A viewport index of 16 or more is sent as 0.
constexpr uint32_t kOptionViewportIndexInRange = 193;
constexpr uint32_t kViewportBits = 0xF0000u;
constexpr uint32_t kDepthExportKind = 16;
// Register table types of the outputs the depth export carries.
constexpr int32_t kTypeDepth = 8;
constexpr int32_t kTypeStencil = 9;
constexpr int32_t kTypeSampleMask = 76;
constexpr int32_t kTypeDepthLessEqual = 106;
constexpr int32_t kTypeDepthGreaterEqual = 107;

SCInstExport* NewColorExport(MachineSession* compiler, uint32_t number) {
    auto* exp = static_cast<SCInstExport*>(SCInst::Create(*compiler, kOpcodeExport));
    if (!exp) compiler->Fail(CompileSession::kErrorGeneric, kOpcodeExport);
    exp->SetDst(0, kColorExportKind, static_cast<int32_t>(number), 16);
    for (uint32_t c = 0; c < 4; ++c) exp->channelType[c] = kColorChannelKind;
    return exp;
}

// A position or parameter export whose channels carry `code`; its
// destination is set when the exports are put in order.
SCInstExport* NewVertexExport(MachineSession* compiler, uint32_t code, bool position) {
    auto* exp = static_cast<SCInstExport*>(SCInst::Create(*compiler, kOpcodeExport));
    if (!exp) compiler->Fail(CompileSession::kErrorGeneric, kOpcodeExport);
    exp->SetDst(0, position ? kPositionExportKind : kParameterExportKind, 0, 16);
    for (uint32_t c = 0; c < 4; ++c) exp->channelType[c] = code;
    return exp;
}

} // namespace

int32_t ExpansionInfo::DepthChannelOf(int32_t type) {
    switch (type) {
    case kTypeDepth:
    case kTypeDepthLessEqual:
    case kTypeDepthGreaterEqual: return 0;
    case kTypeStencil: return 1;
    case kTypeSampleMask: return 2;
    default: return -1;
    }
}

// The depth export goes at the end of the shader with the colour exports;
// each of its outputs is read from the x of its register. The pixel record
// says what it carries, which picks its format.
void ExpansionInfo::RecordDepthWrite(uint32_t channel, int32_t type, VRegInfo* value, uint64_t mask) {
    SCInst*& slot = slots_[kDepthSlot];
    if (!slot) {
        auto* exp = static_cast<SCInstExport*>(SCInst::Create(*compiler_, kOpcodeExport));
        if (!exp) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeExport);
        exp->SetDst(0, kDepthExportKind, 0, 16);
        // A channel no output writes is not sent (its source is a zero).
        for (uint32_t c = 0; c < 4; ++c) exp->SetSrcImmed(c, 0);
        PlaceMachineInst(exp, scExitBlock_);
        slot = exp;
    }
    auto* exp = static_cast<SCInstExport*>(slot);
    // Only a write of x gives the output its value.
    if ((mask & 0xFFu) != 'w') return;
    if (!exp->channelEnable[channel]) {
        exp->SetSrcValue(channel, value);
        exp->SetSrcSwizzle(channel, 0);
        exp->channelEnable[channel] = 1;
        exp->channelType[channel] = kColorChannelKind;
    }
    auto* info = static_cast<SCShaderInfoPS*>(compiler_->ShaderInfo());
    if (!info) return;
    if (channel == 0) info->exportsDepth = true;
    if (channel == 1) info->exportsStencilValue = true;
    if (channel == 2) info->exportsSampleMask = true;
    if (type == kTypeDepthLessEqual) info->depthMode = 1;
    if (type == kTypeDepthGreaterEqual) info->depthMode = 2;
}

void ExpansionInfo::RecordOutputWrite(uint32_t index, VRegInfo* value, uint64_t mask) {
    if (index == kIndexedArraySlot) {
        StoreIndexedArrayElement(value, mask);
        return;
    }
    if (index >= kGeometrySlot) {
        EmitRingExport(index - kGeometrySlot, value, mask);
        return;
    }
    if (index >= kDepthChannelSlot) {
        const uint32_t channel = index - kDepthChannelSlot;
        static constexpr int32_t kTypes[3] = {kTypeDepth, kTypeStencil, kTypeSampleMask};
        // The conservative forms share the depth channel: the value's own
        // register type tells them apart.
        RecordDepthWrite(channel, channel == 0 ? value->RegType() : kTypes[channel], value, mask);
        return;
    }
    if (index >= kPositionSlot && index < kParameterSlot && IsMiscCode(outputCodes_[index - kPositionSlot])) {
        RecordMiscWrite(outputCodes_[index - kPositionSlot], value, mask);
        return;
    }
    // Clip and cull distances also go to a parameter, for the pixel stage
    // to read; the register's parameter slot is free, as it has one meaning.
    if (index >= kPositionSlot && index < kParameterSlot && IsDistanceCode(outputCodes_[index - kPositionSlot]))
        RecordSlotWrite(index + (kParameterSlot - kPositionSlot), value, mask);
    RecordSlotWrite(index, value, mask);
}

// One export for the three outputs, each from the x of its register; a
// lane no output writes sends 0 (the edge flag's y always does).
void ExpansionInfo::RecordMiscWrite(uint32_t code, VRegInfo* value, uint64_t mask) {
    if (!miscExport_) {
        SCInstExport* exp = NewVertexExport(compiler_, kPointSizeCode, true);
        for (uint32_t c = 0; c < 4; ++c) {
            exp->SetSrcImmed(c, 0);
            exp->channelEnable[c] = 1;
            exp->channelType[c] = 0;
        }
        PlaceMachineInst(exp, scExitBlock_);
        miscExport_ = exp;
    }
    if ((mask & 0xFFu) != 'w') return;
    auto* exp = static_cast<SCInstExport*>(miscExport_);
    const uint32_t lane = code == kPointSizeCode ? 0 : code == kRenderTargetIndexCode ? 2 : 3;
    exp->SetSrcValue(lane, value);
    exp->SetSrcSwizzle(lane, 0);
    exp->channelType[lane] = code;
}

void ExpansionInfo::PackMiscViewportIndex() {
    auto* exp = static_cast<SCInstExport*>(miscExport_);
    if (exp->channelType[3] != kViewportIndexCode) return;
    // The steps read the outputs' final values: they go at the end of the
    // export's block, and the export after them.
    SCBlock* saved = scCurBlock_;
    scCurBlock_ = exp->block;
    Source index = ValueSource(static_cast<VRegInfo*>(exp->GetSrcValue(3)), 0);
    if (compiler_->TestOption(kOptionViewportIndexInRange)) {
        VRegInfo* inRange = Op2(kOpcodeSetGTUint, Immediate(16), index);
        index = ValueSource(Op2(kOpcodeAndInt, ValueSource(inRange, 0), index), 0);
    }
    VRegInfo* packed = Op2(kOpcodeLshlInt, index, Immediate(16));
    if (exp->channelType[2] == kRenderTargetIndexCode) {
        const Source layer = ValueSource(static_cast<VRegInfo*>(exp->GetSrcValue(2)), 0);
        VRegInfo* viewportBits = Op2(kOpcodeAndInt, ValueSource(packed, 0), Immediate(kViewportBits));
        VRegInfo* layerBits = Op2(kOpcodeAndInt, layer, Immediate(~kViewportBits));
        packed = Op2(kOpcodeOrInt, ValueSource(viewportBits, 0), ValueSource(layerBits, 0));
    }
    scCurBlock_ = saved;
    exp->SetSrcValue(2, packed);
    exp->SetSrcSwizzle(2, 0);
    exp->SetSrcImmed(3, 0);
    SCBlock* block = exp->block;
    block->Unlink(exp);
    exp->flags &= ~SCInst::FlagRemoved;
    block->Append(exp);
}

void ExpansionInfo::RecordSlotWrite(uint32_t index, VRegInfo* value, uint64_t mask) {
    SCInst*& slot = slots_[index];
    if (!slot) {
        // One export per output at the end of the shader, reading the output
        // register channel by channel; what the program writes last reaches it.
        const uint32_t code = outputCodes_[(index - kPositionSlot) % kVertexOutputs];
        SCInstExport* exp = index < kPositionSlot ? NewColorExport(compiler_, index - kColorSlot)
                                                  : NewVertexExport(compiler_, code, index < kParameterSlot);
        for (uint32_t c = 0; c < 4; ++c) {
            exp->SetSrcValue(c, value);
            exp->SetSrcSwizzle(c, c * 0x01010101u);
        }
        PlaceMachineInst(exp, scExitBlock_);
        slot = exp;
    }
    auto* exp = static_cast<SCInstExport*>(slot);
    for (uint32_t c = 0; c < 4; ++c) {
        if (((mask >> (8 * c)) & 0xFFu) == 'w') exp->channelEnable[c] = 1;
    }
}

void ExpansionInfo::FinishColorExports() {
    auto* info = static_cast<SCShaderInfoPS*>(compiler_->ShaderInfo());
    SCCFG* graph = compiler_->MachineCFG();
    uint32_t kept = 0;
    for (uint32_t target = 0; target < kColorTargets; ++target) {
        SCInst*& slot = slots_[kColorSlot + target];
        if (!slot) continue;
        auto* exp = static_cast<SCInstExport*>(slot);
        bool enabled = false;
        for (uint32_t c = 0; c < 4; ++c) enabled = enabled || exp->channelEnable[c] != 0;
        if (!enabled) {
            exp->block->Unlink(exp);
            graph->RemoveInstById(exp);
            slot = nullptr;
            continue;
        }
        exp->SetDst(0, kColorExportKind, static_cast<int32_t>(kept), 16);
        if (info) info->renderTargetMap[kept] = static_cast<uint8_t>(target);
        ++kept;
    }
    // A depth export whose outputs were only written outside x sends
    // nothing: it is no export.
    if (auto* depth = static_cast<SCInstExport*>(slots_[kDepthSlot])) {
        bool enabled = false;
        for (uint32_t c = 0; c < 4; ++c) enabled = enabled || depth->channelEnable[c] != 0;
        if (!enabled) {
            depth->block->Unlink(depth);
            graph->RemoveInstById(depth);
            slots_[kDepthSlot] = nullptr;
        }
    }
    // The hardware needs one export from every pixel shader: without a
    // colour (or depth) output it writes zeros to target 0.
    if (kept == 0 && !slots_[kDepthSlot]) {
        SCInstExport* exp = NewColorExport(compiler_, 0);
        for (uint32_t c = 0; c < 4; ++c) {
            exp->SetSrcImmed(c, 0);
            exp->channelEnable[c] = 1;
        }
        PlaceMachineInst(exp, scExitBlock_);
        slots_[kColorSlot] = exp;
        kept = 1;
    }
    if (info) info->colorExportCount = kept;
}

} // namespace sc

namespace sc {

void ExpansionInfo::FinishVertexExports() {
    HwLimits* hw = compiler_->HardwareObject();
    // Outputs that go to the geometry stage's input ring are written there;
    // those of a local stage go to the local data share, which the
    // front-end path writes.
    if (hw->IsExportStageVertex() || hw->IsExportStageDomain()) {
        WriteExportStageRing();
        return;
    }
    if (hw->IsLocalStageVertex()) {
        // The newest family's local stage is the first half of one program
        // with the hull stage, and leaves them in the data share too.
        if (compiler_->TargetInfo() && compiler_->TargetInfo()->HasMergedStages()) {
            WriteMergedLocalStageOutputs();
            return;
        }
        RequireFrontEndMode(hw->ExportOpcode());
    }
    SCCFG* graph = compiler_->MachineCFG();
    SCInstExport* list[2 * kVertexOutputs + 2];
    // The output register each export sends, -1 for the defaults.
    int32_t registers[2 * kVertexOutputs + 2];
    uint32_t count = 0;
    auto takeSlot = [&](uint32_t index) {
        registers[count] = static_cast<int32_t>((index - kPositionSlot) % kVertexOutputs);
        list[count++] = static_cast<SCInstExport*>(slots_[index]);
        slots_[index] = nullptr;
    };
    for (uint32_t n = 0; n < kVertexOutputs && count == 0; ++n) {
        auto* exp = static_cast<SCInstExport*>(slots_[kPositionSlot + n]);
        if (exp && exp->channelType[0] == kPositionCode) takeSlot(kPositionSlot + n);
    }
    // The hardware needs a position from every vertex: (0, 0, 0, 1).
    if (count == 0) {
        SCInstExport* exp = NewVertexExport(compiler_, kPositionCode, true);
        for (uint32_t c = 0; c < 4; ++c) {
            exp->SetSrcImmed(c, c == 3 ? kFloatOne : 0);
            exp->channelEnable[c] = 1;
        }
        scEntryBlock_->Prepend(exp);
        graph->FindOrAddInstById(exp);
        registers[count] = -1;
        list[count++] = exp;
    }
    // The miscellaneous vector is position export 1, the distances follow.
    const bool misc = miscExport_ != nullptr;
    if (misc && compiler_->TargetInfo() && compiler_->TargetInfo()->PacksMiscVector()) PackMiscViewportIndex();
    if (misc) {
        registers[count] = -1;
        list[count++] = static_cast<SCInstExport*>(miscExport_);
        miscExport_ = nullptr;
    }
    for (uint32_t n = 0; n < kVertexOutputs; ++n) {
        if (slots_[kPositionSlot + n]) takeSlot(kPositionSlot + n);
    }
    const uint32_t positions = count;
    if (positions - 1 - (misc ? 1 : 0) > kDistanceVectors) RequireFrontEndMode(hw->ExportOpcode());
    for (uint32_t n = 0; n < kVertexOutputs; ++n) {
        if (slots_[kParameterSlot + n]) takeSlot(kParameterSlot + n);
    }
    // And at least one parameter: (1, 1, 1, 1).
    if (count == positions) {
        SCInstExport* exp = NewVertexExport(compiler_, kParameterCode, false);
        for (uint32_t c = 0; c < 4; ++c) {
            exp->SetSrcImmed(c, kFloatOne);
            exp->channelEnable[c] = 1;
        }
        scEntryBlock_->Prepend(exp);
        graph->FindOrAddInstById(exp);
        registers[count] = -1;
        list[count++] = exp;
    }
    SCShaderInfo* info = compiler_->ShaderInfo();
    auto* vertexInfo = dynamic_cast<SCShaderInfoVS*>(info);
    for (uint32_t v = 0; v < count; ++v) {
        if (v < positions) {
            list[v]->SetDst(0, kPositionExportKind, static_cast<int32_t>(v), 16);
            // The clipper takes each distance vector's channels from the
            // stage's masks: the first vector's in bits 0-3, the second's in
            // 4-7.
            const uint32_t code = list[v]->channelType[0];
            if (v == 0 || !vertexInfo) continue;
            if (misc && v == 1) {
                vertexInfo->miscVectorExport = 1;
                vertexInfo->writesPointSize = list[v]->channelType[0] == kPointSizeCode;
                vertexInfo->writesRenderTargetIndex = list[v]->channelType[2] == kRenderTargetIndexCode;
                vertexInfo->writesViewportIndex = list[v]->channelType[3] == kViewportIndexCode;
                continue;
            }
            if (!IsDistanceCode(code)) continue;
            uint32_t channels = 0;
            for (uint32_t c = 0; c < 4; ++c)
                if (list[v]->channelEnable[c]) channels |= 1u << c;
            const auto bits = static_cast<uint8_t>(channels << (4 * (v - 1 - (misc ? 1 : 0))));
            (code == kClipDistanceCode ? vertexInfo->clipDistanceMask : vertexInfo->cullDistanceMask) |= bits;
            continue;
        }
        const uint32_t slot = v - positions;
        list[v]->SetDst(0, kParameterExportKind, static_cast<int32_t>(slot), 16);
        // The stage's output table says which output each parameter slot
        // carries, so the driver can link it to the pixel stage's inputs;
        // the default parameter carries none.
        uint32_t channels = 0;
        uint32_t kind = 0;
        for (uint32_t c = 0; c < 4; ++c) {
            if (!list[v]->channelEnable[c]) continue;
            channels |= 1u << c;
            kind = list[v]->channelType[c];
        }
        if (registers[v] < 0 || channels == 0 || !info) continue;
        const auto number = static_cast<uint32_t>(registers[v]);
        info->RecordShaderIo(slot, kind, number, false, false, channels, 0, false, false, number);
    }
}

} // namespace sc
