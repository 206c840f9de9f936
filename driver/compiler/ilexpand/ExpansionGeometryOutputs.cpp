// Direct path: a geometry shader's outputs, emits and cuts. Each write of an
// output register is a ring export of the written components right after
// the write; the exports of one vertex go to the stream of the emit that
// ends it. The ring handle (register type 48) is the state that orders the
// exports and messages: each reads the state the one before left and writes
// the next. An emit also steps the emitted-vertex counter, which gives the
// exports their vertex in the ring; past the declared maximum the counter
// turns into an offset beyond the ring, so the hardware drops the vertex.
//
//   ring  = op297                          the ring's first state, at entry
//   k     = op824 0                        the emitted-vertex counter
//   ring  = op278 o.x, o.y, o.z, o.w, desc, offset, L, k.x, ring
//   ring  = op281 wave, ring               emit (kind 2), cut (3), both (4)
//   m     = op607 max - 1, k.x             while vertices are left
//   k     = op609 0xFFF00000, k.x, m
//   k     = op543 k.x, 1
#include "ExpansionInfo.h"
#include "LaterClaims.h"
#include "GeometryStageRecord.h"
#include "Semantics.h"

#include "frontend/CFG.h"
#include "frontend/ILReader.h"
#include "frontend/HwLimits.h"
#include "frontend/ILToken.h"
#include "frontend/StageDeclarations.h"
#include "frontend/VRegInfo.h"
#include "ir/IRContext.h"
#include "ir/MachineSession.h"
#include "ir/SCStageDescriptor.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstExportBase.h"
#include "ir/SCInstInternal.h"
#include "ir/SCInstVectorAlu.h"
#include "ir/SCOperand.h"
#include "ir/SCShaderInfoGS.h"
#include "ir/SCTargetInfo.h"
#include "session/CompilerInterface.h"
#include "support/Arena.h"

namespace sc {

namespace {

constexpr int32_t kTypeRingHandle = 48;

constexpr uint32_t kOpcodeEntryValue = 297;
constexpr uint32_t kOpcodeRingExport = 278;
constexpr uint32_t kOpcodeMessage = 281;
constexpr uint32_t kOpcodeMove = 824;
constexpr uint32_t kOpcodeScalarMove = 447;
constexpr uint32_t kOpcodeCompareUnsigned = 607;
constexpr uint32_t kOpcodeSelect = 609;
constexpr uint32_t kOpcodeAdd = 543;
constexpr int32_t kFrontEndAdd = 144;
constexpr uint32_t kConditionGreater = 3;
constexpr uint32_t kDefinitionSystem = 38;

// The IL's emit and cut forms; the stream forms name their stream in the
// control field.
constexpr uint32_t kILCut = 129;
constexpr uint32_t kILEmit = 132;
constexpr uint32_t kILEmitCut = 133;
constexpr uint32_t kILCutStream = 289;
constexpr uint32_t kILEmitStream = 290;
constexpr uint32_t kILEmitCutStream = 291;
constexpr uint32_t kStreams = 4;

// The driver's global table holds the descriptor of stream s's output ring
// at dword 16 + 4s.
constexpr uint32_t kOutputRingEntry = 16;

// Keys of the wave's scalar inputs among the entry definitions, above every
// register table type (which key the other system values).
constexpr uint32_t kKeyRingOffset = 0x2000 | SCCFG::kSlotGeometryRingOffset;
constexpr uint32_t kKeyWaveId = 0x2000 | SCCFG::kSlotGeometryWaveId;

// The export count that marks a ring export written inside a loop.
constexpr uint32_t kInLoop = 1;

constexpr uint64_t kWriteX = 0x44444477u; // "wDDD"
// What a counter past the declared maximum becomes: its vertex lies beyond
// any ring.
constexpr uint32_t kVertexBeyondRing = 0xFFF00000u;

// The usages that give an output its own kind in the ring: the position,
// usage 1 and usage 28; the others are parameters.
constexpr uint8_t kKindPosition = 6;
constexpr uint8_t kKindUsage1 = SCShaderInfoGS::kRingKindPointSize;
constexpr uint8_t kKindUsage28 = 105;
constexpr uint8_t kKindParameter = 41;
constexpr uint32_t kSemanticPosition = 0;
constexpr uint32_t kSemanticParameter = 6;
constexpr uint32_t kSemanticRenderTargetIndex = 12;
constexpr uint32_t kSemanticViewportIndex = 13;
constexpr uint32_t kSemanticClipDistance = 14;
constexpr uint32_t kSemanticCullDistance = 15;
// Position exports the copy shader has for distances after the position.
constexpr uint32_t kDistanceVectors = 2;
// Per-channel export types: the position's and a parameter's.
constexpr uint32_t kChannelPosition = 0;
constexpr uint32_t kChannelParameter = 6;

} // namespace

// The ring keeps the position, usage 1 and usage 28 apart from the
// parameters.
void ExpansionInfo::DeclareGeometryOutput(uint32_t reg, uint32_t usage, uint8_t mask) {
    uint8_t kind = kKindParameter;
    if (kUsageSemanticKind[usage] == kSemanticPosition)
        kind = kKindPosition;
    else if (usage == 1)
        kind = kKindUsage1;
    else if (usage == 28)
        kind = kKindUsage28;
    const uint8_t semantic = kUsageSemanticKind[usage];
    if (semantic == kSemanticClipDistance) kind = SCShaderInfoGS::kRingKindClipDistance;
    if (semantic == kSemanticCullDistance) kind = SCShaderInfoGS::kRingKindCullDistance;
    if (semantic == kSemanticRenderTargetIndex) kind = SCShaderInfoGS::kRingKindRenderTargetIndex;
    if (semantic == kSemanticViewportIndex) kind = SCShaderInfoGS::kRingKindViewportIndex;
    // The copy shader sends the position, the miscellaneous vector (point
    // size, layer, viewport, the newest family's viewport packed with the
    // layer), two clip-and-cull vectors and parameters; the hardware's own
    // outputs have no form there yet, as in the vertex stage.
    const bool distance =
        kind == SCShaderInfoGS::kRingKindClipDistance || kind == SCShaderInfoGS::kRingKindCullDistance;
    const bool misc = kind == kKindUsage1 || kind == SCShaderInfoGS::kRingKindRenderTargetIndex ||
                      kind == SCShaderInfoGS::kRingKindViewportIndex;
    if (kind == kKindUsage28 || (semantic != kSemanticPosition && semantic != kSemanticParameter && !distance && !misc))
        RequireFrontEndMode(compiler_->HardwareObject()->ExportOpcode());
    if (distance && geometryOutputKinds_[reg] == 0) {
        uint32_t vectors = 1;
        for (uint8_t k : geometryOutputKinds_)
            if (k == SCShaderInfoGS::kRingKindClipDistance || k == SCShaderInfoGS::kRingKindCullDistance) ++vectors;
        if (vectors > kDistanceVectors) RequireFrontEndMode(compiler_->HardwareObject()->ExportOpcode());
    }
    // A register declared twice keeps one meaning.
    if (geometryOutputKinds_[reg] != 0 && geometryOutputKinds_[reg] != kind)
        reader_->RefuseDelivered(CompileSession::kErrorUnsupportedConstruct,
                                 "an output register declared again with another meaning", static_cast<int32_t>(reg));
    geometryOutputKinds_[reg] = kind;
    outputMasks_[reg] |= mask;
}

int32_t ExpansionInfo::GeometryOutputSlot(const Operand& operand) const {
    if (operand.number < 0 || operand.number >= static_cast<int32_t>(kVertexOutputs)) return -1;
    if (geometryOutputKinds_[operand.number] == 0) return -1;
    return static_cast<int32_t>(kGeometrySlot) + operand.number;
}

VRegInfo* ExpansionInfo::RingHandle() {
    if (ringHandle_) return ringHandle_;
    ringHandle_ = cfg_->FindOrCreateVReg(kTypeRingHandle, 0, 0);
    // The first state is the shader's at entry.
    SCInst* first = SCInst::Create(*compiler_, kOpcodeEntryValue);
    if (!first) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeEntryValue);
    first->SetDstValue(0, ringHandle_);
    PlaceMachineInst(first, scEntryBlock_);
    return ringHandle_;
}

VRegInfo* ExpansionInfo::EmittedVertexCounter(uint32_t stream) {
    VRegInfo*& counter = emittedVertices_[stream];
    if (counter) return counter;
    counter = NewTempValue();
    SCInst* zero = SCInst::Create(*compiler_, kOpcodeMove);
    if (!zero) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeMove);
    zero->SetSrcImmed(0, 0);
    zero->SetDstValue(0, counter);
    *zero->GetDstRegNumRef(0) = static_cast<int32_t>(kWriteX);
    PlaceMachineInst(zero, scEntryBlock_);
    return counter;
}

// The wave's scalar inputs: its offset in the output ring (marked slot 2)
// and its id, which the messages read from M0: the id's definition feeds an
// M0-bound copy (marked slot 25), which the register allocator turns into
// the write of M0. The user-data layout gives both definitions their
// registers. On the newest family the id is a field of the merged wave
// information instead (ExpansionMergedGeometry.cpp).
SCOperand* ExpansionInfo::GeometryWaveInput(uint32_t slot) {
    SCCFG* graph = compiler_->MachineCFG();
    if (SCInst* held = graph->MarkedSlot(slot)) return held->GetDst(0);
    const uint32_t key = slot == SCCFG::kSlotGeometryRingOffset ? kKeyRingOffset : kKeyWaveId;
    SCOperand* id = nullptr;
    if (slot == SCCFG::kSlotGeometryWaveId && compiler_->TargetInfo()->HasMergedStages()) {
        id = MergedGeometryWaveId();
    } else {
        SCInst* def = NewInputDefinition(kDefinitionSystem, key, OPERAND_SCALAR_TEMP,
                                         static_cast<int32_t>(ir::NextRegNumber(*compiler_, OPERAND_SCALAR_TEMP)), 4);
        if (slot != SCCFG::kSlotGeometryWaveId) {
            graph->SetMarkedSlot(slot, def);
            return def->GetDst(0);
        }
        id = def->GetDst(0);
    }
    SCInst* copy = SCInst::Create(*compiler_, kOpcodeScalarMove);
    if (!copy) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeScalarMove);
    copy->SetDst(0, OPERAND_KIND_12, static_cast<int32_t>(ir::NextRegNumber(*compiler_, OPERAND_SCALAR_TEMP)), 4);
    copy->SetSrcOperand(0, id);
    PlaceMachineInst(copy, scEntryBlock_);
    graph->SetMarkedSlot(slot, copy);
    return copy->GetDst(0);
}

// Read once, in the entry block, at stream 0's dwords: the message that
// ends the first vertex names the stream it serves.
SCOperand* ExpansionInfo::OutputRingDescriptor() {
    if (!outputRing_) {
        outputRing_ = ReadGlobalTableDescriptor(kOutputRingEntry);
        outputRingStreamSet_ = false;
    }
    return outputRing_->GetDst(0);
}

// An export is made before the message that says its stream: the message
// gives it the stream's ring, its vertex in that ring (the stream's own
// counter) and notes what the stream's vertices carry.
void ExpansionInfo::AssignRingExports(uint32_t stream) {
    if (outputRing_ && !outputRingStreamSet_) {
        outputRing_->SetSrcImmed(1, kOutputRingEntry + 4 * stream);
        streamRings_[stream] = outputRing_;
        outputRingStreamSet_ = true;
    }
    if (!ringExports_) return;
    auto* info = static_cast<SCShaderInfoGS*>(compiler_->ShaderInfo());
    for (uint32_t i = 0; i < ringExports_->Size(); ++i) {
        auto* exp = static_cast<SCInstInternalExport*>(ringExports_->At(i));
        exp->SetExportSlot(stream);
        if (!streamRings_[stream]) streamRings_[stream] = ReadGlobalTableDescriptor(kOutputRingEntry + 4 * stream);
        exp->SetSrcOperand(4, streamRings_[stream]->GetDst(0));
        exp->SetSrcValue(7, EmittedVertexCounter(stream));
        exp->SetSrcSwizzle(7, 0);
        if (!info) continue;
        const auto reg = static_cast<uint32_t>(exp->GetSrcOperand(6)->payload);
        uint64_t mask = 0;
        for (uint32_t c = 0; c < 4; ++c) mask |= static_cast<uint64_t>(exp->channelEnable[c] ? 'w' : 'D') << (8 * c);
        info->NoteRingOutput(reg, geometryOutputKinds_[reg], mask, stream);
    }
    ringExports_->Clear();
}

void ExpansionInfo::EmitRingExport(uint32_t reg, VRegInfo* value, uint64_t mask) {
    const uint8_t kind = geometryOutputKinds_[reg];
    auto* exp = static_cast<SCInstInternalExport*>(SCInst::Create(*compiler_, kOpcodeRingExport));
    if (!exp) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeRingExport);
    VRegInfo* ring = RingHandle();
    exp->SetDstValue(0, ring);
    bool written = false;
    for (uint32_t c = 0; c < 4; ++c) {
        exp->channelType[c] = kind == kKindPosition ? kChannelPosition : kChannelParameter;
        if (((mask >> (8 * c)) & 0xFFu) != 'w') {
            exp->SetSrcImmed(c, 0);
            continue;
        }
        exp->SetSrcValue(c, value);
        exp->SetSrcSwizzle(c, c * 0x01010101u);
        exp->channelEnable[c] = 1;
        written = true;
    }
    if (!written) return;
    exp->SetSrcOperand(4, OutputRingDescriptor());
    exp->SetSrcOperand(5, GeometryWaveInput(SCCFG::kSlotGeometryRingOffset));
    exp->SetSrcImmed(6, reg);
    exp->SetSrcValue(7, EmittedVertexCounter());
    exp->SetSrcSwizzle(7, 0);
    exp->SetSrcValue(8, ring);
    PlaceMachineInst(exp, scCurBlock_);
    if (!ringExports_)
        ringExports_ = compiler_->EnsureArena(CompileSession::kArenaScratch)
                           ->New<ArenaVector<SCInst*>>(compiler_->EnsureArena(CompileSession::kArenaScratch));
    ringExports_->PushBack(exp);
    // One in a loop may be followed by the next iteration's emit.
    if (InnermostLoop() != nullptr) exp->exportCount = kInLoop;
}

void ExpansionInfo::ExpandGeometryMessage(uint32_t ilOpcode) {
    if (compiler_->CurrentStage() != kStageGeometry) Malformed();
    if (!machineMode_) NotSupported();
    const bool streamForm = ilOpcode == kILCutStream || ilOpcode == kILEmitStream || ilOpcode == kILEmitCutStream;
    const uint32_t stream = streamForm ? ILToken::ControlValue(reader_->Tokens()[0]) : 0;
    if (stream >= kStreams) Malformed();
    const bool emits =
        ilOpcode == kILEmit || ilOpcode == kILEmitStream || ilOpcode == kILEmitCut || ilOpcode == kILEmitCutStream;
    // Message kinds: 2 emit, 3 cut, 4 both.
    uint32_t messageKind = 2;
    if (ilOpcode == kILCut || ilOpcode == kILCutStream) messageKind = 3;
    if (ilOpcode == kILEmitCut || ilOpcode == kILEmitCutStream) messageKind = 4;
    VRegInfo* ring = RingHandle();
    auto* message = static_cast<SCInstInternalMessage*>(SCInst::Create(*compiler_, kOpcodeMessage));
    if (!message) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeMessage);
    message->SetDstValue(0, ring);
    message->SetSrcOperand(0, GeometryWaveInput(SCCFG::kSlotGeometryWaveId));
    message->SetSrcValue(1, ring);
    message->messageKind = messageKind;
    message->messageArg = stream;
    PlaceMachineInst(message, scCurBlock_);
    streamsUsed_ |= 1u << stream;
    // A message inside a loop (the first flag) or an if (the second) may
    // run more often than the output item has room for: the target's
    // transform then bounds the ring writes.
    for (uint32_t i = 0; i < constructs_.Size(); ++i) {
        const ConstructKind kind = constructs_.At(i)->kind;
        if (kind == ConstructKind::kLoop) compiler_->MachineCFG()->inputFlagA = 1;
        if (kind == ConstructKind::kIf) compiler_->MachineCFG()->inputFlagB = 1;
    }
    // The exports since the last message belong to the vertex it ends.
    AssignRingExports(stream);
    if (!emits) return;
    const uint32_t maximum = cfg_->Declarations().maxOutputVertices;
    VRegInfo* counter = EmittedVertexCounter(stream);
    SCInst* compare = SCInst::Create(*compiler_, kOpcodeCompareUnsigned);
    if (!compare || !compare->IsCompare()) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeCompareUnsigned);
    static_cast<SCInstVectorOpc*>(compare)->compareCondition = kConditionGreater;
    compare->SetSrcImmed(0, maximum == 0 ? 0 : maximum - 1);
    compare->SetSrcValue(1, counter);
    compare->SetSrcSwizzle(1, 0);
    const int laneMask = compiler_->TargetInfo()->GetRegKindSize(OPERAND_LANE_MASK_TEMP);
    compare->SetDst(0, OPERAND_LANE_MASK_TEMP,
                    static_cast<int32_t>(ir::NextRegNumber(*compiler_, OPERAND_LANE_MASK_TEMP)),
                    laneMask < 4 ? 4 : laneMask);
    PlaceMachineInst(compare, scCurBlock_);
    SCInst* select = SCInst::Create(*compiler_, kOpcodeSelect);
    if (!select) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeSelect);
    select->SetSrcImmed(0, kVertexBeyondRing);
    select->SetSrcValue(1, counter);
    select->SetSrcSwizzle(1, 0);
    select->SetSrcOperand(2, compare->GetDst(0));
    select->SetDstValue(0, counter);
    *select->GetDstRegNumRef(0) = static_cast<int32_t>(kWriteX);
    PlaceMachineInst(select, scCurBlock_);
    Source step[2];
    step[0] = ValueSource(counter, 0);
    step[1] = Immediate(1);
    EmitMachineOpcode(kOpcodeAdd, kFrontEndAdd, counter, kWriteX, step, 2, false);
}

bool ClaimsGeometryMessage(uint32_t ilOpcode) {
    return ilOpcode == kILCut || ilOpcode == kILEmit || ilOpcode == kILEmitCut || ilOpcode == kILCutStream ||
           ilOpcode == kILEmitStream || ilOpcode == kILEmitCutStream;
}

bool ExpansionInfo::IsGeometryMessage(uint32_t ilOpcode) { return ClaimsGeometryMessage(ilOpcode); }

// The end of the shader tells the hardware that the wave's vertices are all
// in the ring; what the exports and messages recorded goes to the stage's
// information.
void ExpansionInfo::FinishGeometryOutputs() {
    VRegInfo* ring = RingHandle();
    auto* done = static_cast<SCInstInternalMessage*>(SCInst::Create(*compiler_, kOpcodeMessage));
    if (!done) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeMessage);
    done->SetDstValue(0, ring);
    done->SetSrcOperand(0, GeometryWaveInput(SCCFG::kSlotGeometryWaveId));
    done->SetSrcValue(1, ring);
    done->messageKind = 1;
    PlaceMachineInst(done, scExitBlock_);
    // Writes after the last emit reach no vertex (but one in a loop may
    // reach the next iteration's).
    // Which stream one kept for the next iteration reaches is only known
    // when the shader writes one stream.
    const bool oneStream = (streamsUsed_ & (streamsUsed_ - 1)) == 0;
    if (ringExports_) {
        uint32_t kept = 0;
        for (uint32_t i = 0; i < ringExports_->Size(); ++i) {
            auto* exp = static_cast<SCInstInternalExport*>(ringExports_->At(i));
            if (exp->exportCount == kInLoop) {
                if (!oneStream) NotSupported();
                ringExports_->At(kept++) = exp;
                continue;
            }
            exp->block->Unlink(exp);
            compiler_->MachineCFG()->RemoveInstById(exp);
        }
        while (ringExports_->Size() > kept) ringExports_->PopBack();
        uint32_t only = 0;
        while (streamsUsed_ != 0 && !(streamsUsed_ >> only & 1u)) ++only;
        if (kept != 0) AssignRingExports(only);
    }
    RecordGeometryStage(compiler_, cfg_->Declarations(), streamsUsed_);
}

} // namespace sc
