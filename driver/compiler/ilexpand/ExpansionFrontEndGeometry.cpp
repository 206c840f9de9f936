// A geometry shader on the front-end path: the reads of an input vertex's
// attribute at fixed indices (vicp[v][a]) and the messages that end a vertex
// or a strip.
//
// A read is a vertex fetch (IrFetchVertex, its attribute field a) from the
// offset of vertex v the wave receives: component c of input register r is
// v[4r + c] for the vertices (0.x, 0.y, 0.w, 1.x, 1.y, 1.z), as on the direct
// path; on the newest generation two 16-bit offsets share a register (v0,
// v1 and v4 for vertices 0-1, 2-3 and 4-5: v2 and v3 carry the primitive and
// invocation ids), the high half for an odd v, extracted first. Both reads of
// one IL instruction share the fetch.
//
// A write of a declared output writes a temporary instead, and a ring
// export (IrExportRingYB) of the written components follows the
// instruction: the ring handle (MEM 0) under the write letters, the
// temporary, and the output's number as a literal; its kind is 6 for the
// position, 7 for usage 1, 105 for usage 28, 41 for a parameter and 0x80
// with the semantic for the others. The stage's finishing gives it the
// counter of its stream and, as its last operand, the ring handle: the
// chain's link before it, which each message reads too.
//
// emit, cut and emitcut are IrEmit, IrCut and IrEmitThenCut of stream 0; one
// inside a loop or an if marks the graph (flags 0x40000 and 0x20000, and
// 0x200000 while the first message is inside a loop), so the stage's
// finishing guards the emits by the declared vertex count. The stream forms
// name their stream in the control field; a message of a stream that is not
// active emits nothing (it still counts). Each message marks its stream
// used, and stream 0 too unless the graph keeps its streams apart.
#include "ExpansionInfo.h"
#include "Semantics.h"

#include "frontend/CFG.h"
#include "frontend/ComponentMasks.h"
#include "frontend/Durnok.h"
#include "frontend/ILReader.h"
#include "frontend/ILToken.h"
#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "frontend/StageDeclarations.h"
#include "frontend/VRegInfo.h"
#include "ir/MachineSession.h"
#include "support/Arena.h"

namespace sc {

namespace {

constexpr int32_t kTypeTemp = 0;
constexpr int32_t kTypeSystemInput = 34; // SI
constexpr int32_t kOpcodeFetchVertex = 87;
constexpr int32_t kOpcodeBitExtractUint = 182;
constexpr int32_t kOpcodeCut = 241;
constexpr uint32_t kILCut = 129, kILEmit = 132, kILEmitCut = 133;
constexpr uint32_t kILCutStream = 289, kILEmitStream = 290, kILEmitCutStream = 291;
constexpr uint32_t kStreams = 4;
constexpr uint32_t kVertexCount = 6;
constexpr int32_t kOffsetRegister[kVertexCount] = {0, 1, 3, 4, 5, 6};
constexpr int32_t kPackedOffsetRegister[kVertexCount] = {0, 0, 1, 1, 4, 4};
constexpr uint32_t kFirstPatchPrimitive = 5;
constexpr uint32_t kLastPatchPrimitive = 36;
// The family whose offsets come two to a component.
constexpr uint32_t kPackedOffsetFamily = 7;
constexpr uint32_t kFlagMessageInIf = 0x20000u;
constexpr uint32_t kFlagMessageInLoop = 0x40000u;
constexpr uint32_t kFlagFirstMessageInLoop = 0x200000u;
constexpr uint32_t kILTypeOutput = 34;
constexpr int32_t kTypeRing = 48; // MEM
constexpr uint8_t kRingPosition = 6, kRingUsage1 = 7, kRingUsage28 = 105, kRingParameter = 41;
constexpr uint32_t kSemanticPosition = 0;
constexpr uint32_t kSemanticParameter = 6;
// The kind of an output of another semantic (a distance, an index, the
// hardware's own): the semantic under this bit, which no ring record knows.
constexpr uint8_t kRingOther = 0x80;

using ComponentMasks::Replicate;

} // namespace

ExpansionInfo::Operand ExpansionInfo::FrontEndGeometryInput(const Operand& operand) {
    if (compiler_->CurrentStage() != kStageGeometry) NotSupported();
    const uint32_t primitive = cfg_->Declarations().inputPrimitive;
    if (primitive >= kFirstPatchPrimitive && primitive <= kLastPatchPrimitive) NotSupported();
    if (operand.number < 0 || static_cast<uint32_t>(operand.number) >= kVertexCount) Malformed();
    const uint32_t vertex = static_cast<uint32_t>(operand.number);
    const uint32_t attribute = static_cast<uint32_t>(operand.attribute);
    VRegInfo* value = EarlierMemoryRead(operand.ilType, operand.number, attribute, operand.index, operand.loopRelative);
    if (!value) {
        const bool packed = compiler_->Family() == kPackedOffsetFamily;
        const int32_t reg = packed ? kPackedOffsetRegister[vertex] : kOffsetRegister[vertex];
        const int32_t component = reg % 4;
        VRegInfo* offsets = cfg_->FindOrCreateVReg(kTypeSystemInput, reg / 4, 0);
        VRegInfo* offset = offsets;
        uint64_t swizzle = Replicate(static_cast<uint32_t>(component));
        if (packed) {
            IRInst* half = FrontEndEmit(kOpcodeBitExtractUint, nullptr, IRInst::kWriteAll,
                                        {{offsets, swizzle},
                                         {nullptr, 0, false, 0.0f, true, (vertex % 2) * 16},
                                         {nullptr, 0, false, 0.0f, true, 16}});
            offset = half->GetDstValue();
            swizzle = Replicate(0);
        }
        IRInst* fetch = IRInst::Create(kOpcodeFetchVertex, compiler_, false);
        fetch->SetOperandRegister(0, compiler_->NextDescendingId(), kTypeTemp, compiler_);
        fetch->SetOperandSwizzle(0, IRInst::kWriteAll);
        fetch->SetOperandVReg(1, offset, compiler_);
        fetch->SetOperandSwizzle(1, swizzle);
        fetch->SetOperandCount(1);
        fetch->SetFetchAttribute(attribute);
        fetch->SetILPosition(static_cast<int32_t>(reader_->CurrentPosition()));
        cfg_->AppendInst(fetch, current_);
        value = fetch->GetDstValue();
        NoteFrontEndRead(operand, attribute, value);
    }
    return ReadingTemporary(operand, value);
}

bool ExpansionInfo::ExpandFrontEndGeometryMessage(uint32_t op) {
    const bool streamForm = op == kILCutStream || op == kILEmitStream || op == kILEmitCutStream;
    if (!streamForm && op != kILCut && op != kILEmit && op != kILEmitCut) return false;
    if (compiler_->CurrentStage() != kStageGeometry) Malformed();
    const uint32_t stream = streamForm ? ILToken::ControlValue(reader_->Tokens()[0]) : 0;
    if (stream >= kStreams) Malformed();
    ++emitCount_;
    auto* hw = static_cast<Durnok*>(compiler_->HardwareObject());
    if (!(cfg_->Flags() & CFG::kFlagSeveralStreams)) hw->SetStreamMaskBit(0);
    if (streamForm && !StreamIsActive(stream)) return true;
    bool inLoop = false;
    bool inIf = false;
    for (uint32_t i = 0; i < constructs_.Size(); ++i) {
        const ConstructKind kind = constructs_.At(i)->kind;
        inLoop |= kind == ConstructKind::kLoop;
        inIf |= kind == ConstructKind::kIf;
    }
    if (inLoop) {
        cfg_->SetFlags(kFlagMessageInLoop);
        if (emitCount_ == 1) cfg_->SetFlags(kFlagFirstMessageInLoop);
    } else if (op != kILCut) {
        cfg_->ClearFlags(kFlagFirstMessageInLoop);
    }
    if (inIf) cfg_->SetFlags(kFlagMessageInIf);
    const bool emits = op == kILEmit || op == kILEmitStream;
    const bool cuts = op == kILCut || op == kILCutStream;
    IRInst* message = IRInst::Create(emits ? IrEmit : cuts ? kOpcodeCut : IrEmitThenCut, compiler_, false);
    message->SetStreamWord(stream);
    // The messages and ring exports form one chain through the ring handle:
    // a message reads the link before it, so what it sends stays live.
    message->SetOperandVReg(1, cfg_->FindOrCreateVReg(kTypeRing, 0, 0), compiler_);
    message->SetOperandSwizzle(1, IRInst::kIdentitySwizzle);
    message->SetOperandCount(1);
    message->SetILPosition(static_cast<int32_t>(reader_->CurrentPosition()));
    cfg_->AppendInst(message, current_);
    hw->SetStreamMaskBit(stream);
    return true;
}

// The streams are kept apart where stream output gives a stream other than
// the first a location: each ring export then goes to the stream of the emit
// it reaches, and the copy shader's outputs are the rasterised stream's.
void ExpansionInfo::BeginFrontEndGeometryStreams() {
    auto* hw = static_cast<Durnok*>(compiler_->HardwareObject());
    if (!hw->KeepsStreamsApart(compiler_)) return;
    cfg_->SetFlags(CFG::kFlagSeveralStreams);
    // The stream the rasteriser takes is active from the start, so the
    // declarations already find it rasterised.
    const int32_t rasterised = hw->RasterizedStream();
    if (!hw->StreamModeIs2() && rasterised >= 0 && rasterised < static_cast<int32_t>(kStreams))
        hw->SetStreamMaskBit(static_cast<uint32_t>(rasterised));
    hw->SelectRasterizedStream();
}

void ExpansionInfo::DeclareFrontEndGeometryOutput() {
    const uint32_t usage = (reader_->Tokens()[0] >> 16) & 31u;
    const uint32_t* words = nullptr;
    const int32_t number = DeclaredOutputRegister(&words);
    if (number < 0 || number >= static_cast<int32_t>(kVertexOutputs)) Malformed();
    const uint8_t semantic = kUsageSemanticKind[usage];
    const uint8_t kind = semantic == kSemanticPosition    ? kRingPosition
                         : usage == 1                     ? kRingUsage1
                         : usage == 28                    ? kRingUsage28
                         : semantic == kSemanticParameter ? kRingParameter
                                                          : static_cast<uint8_t>(kRingOther | semantic);
    // A register declared twice keeps one meaning.
    uint8_t& declared = geometryOutputKinds_[number];
    if (declared != 0 && declared != kind)
        reader_->RefuseDelivered(CompileSession::kErrorUnsupportedConstruct,
                                 "an output register declared again with another meaning", number);
    declared = kind;
    // Every declared output reaches the rasteriser, so a rasterised stream
    // carries it (its position among them); another stream records it where
    // its stream output names the location.
    if (!(cfg_->Flags() & CFG::kFlagSeveralStreams)) return;
    auto* hw = static_cast<Durnok*>(compiler_->HardwareObject());
    for (uint32_t s = 0; s < kStreams; ++s)
        hw->RecordStreamOutput(s, static_cast<uint32_t>(number), static_cast<uint32_t>(number), 0xFu, kind);
}

bool ExpansionInfo::FrontEndGeometryOutput(IRInst* inst, const Operand& operand) {
    if (compiler_->CurrentStage() != kStageGeometry || operand.ilType != kILTypeOutput) return false;
    if (operand.number < 0 || operand.number >= static_cast<int32_t>(kVertexOutputs)) return false;
    if (geometryOutputKinds_[operand.number] == 0) return false;
    // One destination per instruction: a second would find this one's
    // export still waiting.
    if (ringExport_.value) Malformed();
    VRegInfo* value = cfg_->FindOrCreateVReg(kTypeTemp, compiler_->NextDescendingId(), 0);
    inst->SetOperandVReg(0, value, compiler_);
    inst->SetOperandSwizzle(0, operand.word);
    if (operand.clamp) inst->SetFlags(IRInst::kFlagClamp);
    ringExport_ = {value, static_cast<uint32_t>(operand.number), operand.word};
    return true;
}

void ExpansionInfo::FinishFrontEndRingExport() {
    const PendingRingExport pending = ringExport_;
    ringExport_ = {};
    VRegInfo* ring = cfg_->FindOrCreateVReg(kTypeRing, 0, 0);
    IRInst* exportInst = FrontEndEmit(IrExportRingYB, ring, pending.mask,
                                      {{pending.value, IRInst::kIdentitySwizzle}, FrontEndInteger(pending.reg)});
    exportInst->KindData(4) = geometryOutputKinds_[pending.reg];
    exportInst->SetLocationWord(pending.reg);
    // A ring export is kept by the messages that read its chain, not by
    // itself: one no message reaches sends nothing and goes with what it
    // read, rather than staying behind reading values the sweep removed.
    exportInst->ClearFlags(IRInst::kFlagMarked);
}

bool ExpansionInfo::StreamIsActive(uint32_t stream) const {
    const auto* hw = static_cast<const Durnok*>(compiler_->HardwareObject());
    // In stream mode 2 the record names the active streams as a mask; with
    // stream output a stream is active when it carries a location; else
    // only stream 0 is.
    if (hw->StreamModeIs2()) return ((static_cast<uint32_t>(hw->RasterizedStream()) >> stream) & 1u) != 0;
    if (hw->StreamOutEnabled()) return hw->IndexedOrUsedCount(stream) != 0;
    return stream == 0;
}

} // namespace sc
