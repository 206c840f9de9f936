// A geometry stage's ring handle and messages on the front-end path, built as
// the direct path builds them: the handle's first state at entry, and each
// emit, cut or emitcut a message that reads the state the one before left and
// writes the next, the wave's id in M0. An emit then bounds the stream's
// emitted-vertex counter (past the declared maximum its vertex lies beyond the
// ring) before the front end's own step of it. The end of the program tells
// the hardware the wave is done.
#include "IRTranslator.h"

#include "frontend/CFG.h"
#include "frontend/FrontEndSession.h"
#include "frontend/HwLimits.h"
#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "frontend/StageDeclarations.h"
#include "frontend/VRegInfo.h"
#include "ilexpand/GeometryStageRecord.h"
#include "ilexpand/PixelInputInterpolation.h"
#include "ir/IRContext.h"
#include "ir/MachineSession.h"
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

namespace sc {

namespace {

constexpr int32_t kTypeRingHandle = 48;
constexpr int32_t kOpcodeCut = 241;

constexpr uint32_t kOpcodeEntryValue = 297;
constexpr uint32_t kOpcodeMessage = 281;
constexpr uint32_t kOpcodeScalarMove = 447;
constexpr uint32_t kOpcodeScalarExtract = 351;
constexpr uint32_t kOpcodeCompareUnsigned = 607;
constexpr uint32_t kOpcodeSelect = 609;
constexpr uint32_t kConditionGreater = 3;
constexpr uint32_t kDefinitionSystem = 38;
// Keys of the wave's scalar inputs among the entry definitions.
constexpr uint32_t kKeyWaveId = 0x2000 | SCCFG::kSlotGeometryWaveId;
constexpr uint32_t kKeyWaveInfo = 0x2000;
// The wave's id in the merged wave information: 8 bits from bit 16.
constexpr uint32_t kWaveIdField = 0x80010;
// Message kinds: the wave done, emit, cut, both.
constexpr uint32_t kMessageDone = 1;
constexpr uint32_t kMessageEmit = 2;
constexpr uint32_t kMessageCut = 3;
constexpr uint32_t kMessageEmitCut = 4;
constexpr uint64_t kWriteX = 0x44444477u; // "wDDD"
constexpr uint32_t kVertexBeyondRing = 0xFFF00000u;
constexpr uint32_t kOpcodeRingExport = 278;
constexpr uint32_t kOpcodeInterfaceRead = 280;
constexpr uint32_t kKeyRingOffset = 0x2000 | SCCFG::kSlotGeometryRingOffset;
// The driver's global table holds the descriptor of stream s's output ring
// at dword 16 + 4s.
constexpr uint32_t kOutputRingEntry = 16;
constexpr uint8_t kKindPosition = 6;
constexpr uint8_t kKindParameter = 41;
constexpr uint32_t kStreams = 4;
constexpr int kDistanceVectors = 2;
// Per-channel export types: the position's and a parameter's.
constexpr uint32_t kChannelPosition = 0;
constexpr uint32_t kChannelParameter = 6;

bool IsRingHandle(const VRegInfo* reg) { return reg && reg->RegType() == kTypeRingHandle && reg->RegNum() == 0; }

// The stage's record kind of an output the front end gave a ring kind: the
// position, usage 1 (the point size) and the parameters keep theirs; of the
// other semantics (their code under bit 7) the distances and the layer and
// viewport indices travel in the copy shader's position and miscellaneous
// exports. Usage 28 and the hardware's own outputs have no form there (0).
uint8_t RingKindOf(uint8_t frontEndKind) {
    constexpr uint8_t kOtherSemantic = 0x80;
    constexpr uint8_t kSemanticRenderTargetIndex = 12;
    constexpr uint8_t kSemanticViewportIndex = 13;
    constexpr uint8_t kSemanticClipDistance = 14;
    constexpr uint8_t kSemanticCullDistance = 15;
    switch (frontEndKind) {
    case kKindPosition:
    case kKindParameter:
    case SCShaderInfoGS::kRingKindPointSize: return frontEndKind;
    case kOtherSemantic | kSemanticClipDistance: return SCShaderInfoGS::kRingKindClipDistance;
    case kOtherSemantic | kSemanticCullDistance: return SCShaderInfoGS::kRingKindCullDistance;
    case kOtherSemantic | kSemanticRenderTargetIndex: return SCShaderInfoGS::kRingKindRenderTargetIndex;
    case kOtherSemantic | kSemanticViewportIndex: return SCShaderInfoGS::kRingKindViewportIndex;
    default: return 0;
    }
}

bool IsDistance(uint8_t kind) {
    return kind == SCShaderInfoGS::kRingKindClipDistance || kind == SCShaderInfoGS::kRingKindCullDistance;
}

} // namespace

// A stream other than the first has its exports only where the stage's
// finishing gave each export the stream of the emit that ends its vertex
// (the graph keeps its streams apart); elsewhere every export names the
// first stream whatever message follows it.
bool IRTranslator::StreamIsTranslated(uint32_t stream) const {
    if (stream >= kStreams) return false;
    return stream == 0 || (Compiler()->GetFrontEndCFG()->Flags() & CFG::kFlagSeveralStreams) != 0;
}

bool IRTranslator::IsGeometryMessage(const IRInst* inst) {
    const int32_t opcode = inst->Opcode();
    return opcode == IrEmit || opcode == kOpcodeCut || opcode == IrEmitThenCut;
}

bool IRTranslator::WritesRingHandle(const IRInst* inst) {
    return inst->HasDestination() && IsRingHandle(inst->GetOperand(0)->vreg);
}

VRegInfo* IRTranslator::RingHandle() const {
    return Compiler()->GetFrontEndCFG()->FindOrCreateVReg(kTypeRingHandle, 0, 0);
}

void IRTranslator::PlaceKept(SCInst* inst, SCBlock* block) {
    block->Append(inst);
    Machine()->MachineCFG()->FindOrAddInstById(inst);
}

SCInst* IRTranslator::NewMachineInst(uint32_t opcode) {
    SCInst* inst = SCInst::Create(*Machine(), opcode);
    if (!inst) Compiler()->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(opcode));
    return inst;
}

// The ring handle's definition is its first state, the shader's at entry.
bool IRTranslator::EmitRingHandle(IRInst* inst) {
    if (!inst->HasDestination() || !IsRingHandle(inst->GetOperand(0)->vreg)) return false;
    if (Machine()->CurrentStage() != kStageGeometry) Unsupported(inst->Opcode());
    SCInst* first = NewMachineInst(kOpcodeEntryValue);
    first->SetDstValue(0, RingHandle());
    PlaceKept(first, Machine()->MachineCFG()->FirstBlock());
    MarkHandled();
    RecordValue(inst, RingHandle());
    return true;
}

// The messages read the wave's id from M0: the id's definition feeds an
// M0-bound copy, made once in the entry block. On the newest family the id
// is a field of the merged wave information.
SCOperand* IRTranslator::GeometryWaveId() {
    SCCFG* graph = Machine()->MachineCFG();
    if (SCInst* held = graph->MarkedSlot(SCCFG::kSlotGeometryWaveId)) return held->GetDst(0);
    const InputDefinitionPlace place{Machine(), graph->FirstBlock(), inputDefinitions_, &primitiveMask_};
    SCOperand* id = nullptr;
    if (Machine()->TargetInfo()->HasMergedStages()) {
        SCInst* info = graph->MarkedSlot(SCCFG::kSlotMergedWaveInfoEsGs);
        if (!info) {
            info = NewInputDefinition(place, kDefinitionSystem, kKeyWaveInfo | SCCFG::kSlotMergedWaveInfoEsGs,
                                      OPERAND_SCALAR_TEMP,
                                      static_cast<int32_t>(ir::NextRegNumber(*Machine(), OPERAND_SCALAR_TEMP)), 4);
            graph->SetMarkedSlot(SCCFG::kSlotMergedWaveInfoEsGs, info);
        }
        SCInst* extract = NewMachineInst(kOpcodeScalarExtract);
        extract->SetDst(0, OPERAND_SCALAR_TEMP,
                        static_cast<int32_t>(ir::NextRegNumber(*Machine(), OPERAND_SCALAR_TEMP)), 4);
        extract->SetSrcOperand(0, info->GetDst(0));
        extract->SetSrcImmed(1, kWaveIdField);
        PlaceKept(extract, graph->FirstBlock());
        id = extract->GetDst(0);
    } else {
        SCInst* def = NewInputDefinition(place, kDefinitionSystem, kKeyWaveId, OPERAND_SCALAR_TEMP,
                                         static_cast<int32_t>(ir::NextRegNumber(*Machine(), OPERAND_SCALAR_TEMP)), 4);
        id = def->GetDst(0);
    }
    SCInst* copy = NewMachineInst(kOpcodeScalarMove);
    copy->SetDst(0, OPERAND_KIND_12, static_cast<int32_t>(ir::NextRegNumber(*Machine(), OPERAND_SCALAR_TEMP)), 4);
    copy->SetSrcOperand(0, id);
    PlaceKept(copy, graph->FirstBlock());
    graph->SetMarkedSlot(SCCFG::kSlotGeometryWaveId, copy);
    return copy->GetDst(0);
}

void IRTranslator::EmitGeometryMessage(uint32_t kind, uint32_t stream, SCBlock* block) {
    VRegInfo* ring = RingHandle();
    auto* message = static_cast<SCInstInternalMessage*>(NewMachineInst(kOpcodeMessage));
    message->SetDstValue(0, ring);
    message->SetSrcOperand(0, GeometryWaveId());
    message->SetSrcValue(1, ring);
    message->messageKind = kind;
    message->messageArg = stream;
    PlaceKept(message, block);
}

// The front end steps the stream's counter right after an emit; the bound
// goes between, on the value the step reads.
bool IRTranslator::TranslateGeometryMessage(IRInst* inst) {
    if (!IsGeometryMessage(inst)) return false;
    const int32_t opcode = inst->Opcode();
    const uint32_t stream = inst->StreamWord();
    if (Machine()->CurrentStage() != kStageGeometry || !StreamIsTranslated(stream)) Unsupported(opcode);
    const uint32_t kind = opcode == IrEmit ? kMessageEmit : opcode == kOpcodeCut ? kMessageCut : kMessageEmitCut;
    EmitGeometryMessage(kind, stream, CurrentBlock());
    MarkHandled();
    if (opcode == kOpcodeCut) return true;
    // Where nothing reads the counter the front end dropped its step, and
    // the bound has nothing to bound.
    auto* step = static_cast<IRInst*>(inst->next);
    if (!step || step->Opcode() != IrAddInt || step->GetOperandDef(1) == nullptr) return true;
    VRegInfo* counter = MachineValueOf(step->GetOperandDef(1));
    if (!counter) Unsupported(opcode);
    const uint32_t maximum = Compiler()->GetFrontEndCFG()->Declarations().maxOutputVertices;
    SCInst* compare = NewMachineInst(kOpcodeCompareUnsigned);
    if (!compare->IsCompare()) Compiler()->Fail(CompileSession::kErrorGeneric, kOpcodeCompareUnsigned);
    static_cast<SCInstVectorOpc*>(compare)->compareCondition = kConditionGreater;
    compare->SetSrcImmed(0, maximum == 0 ? 0 : maximum - 1);
    compare->SetSrcValue(1, counter);
    compare->SetSrcSwizzle(1, 0);
    const int laneMask = Machine()->TargetInfo()->GetRegKindSize(OPERAND_LANE_MASK_TEMP);
    compare->SetDst(0, OPERAND_LANE_MASK_TEMP,
                    static_cast<int32_t>(ir::NextRegNumber(*Machine(), OPERAND_LANE_MASK_TEMP)),
                    laneMask < 4 ? 4 : laneMask);
    CurrentBlock()->Append(compare);
    SCInst* select = NewMachineInst(kOpcodeSelect);
    select->SetSrcImmed(0, kVertexBeyondRing);
    select->SetSrcValue(1, counter);
    select->SetSrcSwizzle(1, 0);
    select->SetSrcOperand(2, compare->GetDst(0));
    select->SetDstValue(0, counter);
    *select->GetDstRegNumRef(0) = static_cast<int32_t>(kWriteX);
    CurrentBlock()->Append(select);
    return true;
}

// The wave's offset in the output ring, defined once at entry.
SCOperand* IRTranslator::GeometryRingOffset() {
    SCCFG* graph = Machine()->MachineCFG();
    if (SCInst* held = graph->MarkedSlot(SCCFG::kSlotGeometryRingOffset)) return held->GetDst(0);
    const InputDefinitionPlace place{Machine(), graph->FirstBlock(), inputDefinitions_, &primitiveMask_};
    SCInst* def = NewInputDefinition(place, kDefinitionSystem, kKeyRingOffset, OPERAND_SCALAR_TEMP,
                                     static_cast<int32_t>(ir::NextRegNumber(*Machine(), OPERAND_SCALAR_TEMP)), 4);
    graph->SetMarkedSlot(SCCFG::kSlotGeometryRingOffset, def);
    return def->GetDst(0);
}

// Each ring's descriptor is read once, in the entry block.
SCOperand* IRTranslator::GlobalTableDescriptor(uint32_t dword) {
    SCBlock* entry = Machine()->MachineCFG()->FirstBlock();
    for (SCInst* inst = entry->FirstInst(); inst; inst = inst->NextInBlock())
        if (inst->opcode == kOpcodeInterfaceRead && inst->GetSrcOperand(1)->payload == dword) return inst->GetDst(0);
    SCInst* read = NewGlobalTableRead(Machine(), dword);
    PlaceKept(read, entry);
    return read->GetDst(0);
}

// A write of an output is the direct path's ring export of its written
// components at the vertex the stream's counter gives, in the chain of the
// ring handle; the stage's record notes what the stream's vertices carry.
bool IRTranslator::TranslateRingExport(IRInst* inst) {
    const int32_t opcode = inst->Opcode();
    if (opcode != IrExportRingYB) return false;
    if (Machine()->CurrentStage() != kStageGeometry || inst->OperandCount() < 3) Unsupported(opcode);
    // Every link of the chain is the ring handle itself, on both paths: what
    // a join merges of it is the handle too.
    if (WritesRingHandle(inst)) RecordValue(inst, RingHandle());
    if (!ReachesAMessage(inst)) {
        MarkHandled();
        return true;
    }
    // The stage's finishing gave the export its stream's counter.
    const uint32_t stream = inst->StreamWord();
    IRInst* literal = inst->GetOperandDef(2);
    VRegInfo* value = SourceValue(inst, 1);
    VRegInfo* counter = inst->GetOperandDef(3) ? MachineValueOf(inst->GetOperandDef(3)) : nullptr;
    if (!StreamIsTranslated(stream) || !literal || literal->Opcode() != IrLoadConst || !value || !counter)
        Unsupported(opcode);
    const uint32_t reg = inst->LocationWord();
    const uint8_t kind = RingKindOf(static_cast<uint8_t>(inst->KindData(4)));
    if (kind == 0 || reg >= 32) Unsupported(opcode);
    auto* info = static_cast<SCShaderInfoGS*>(Machine()->ShaderInfo());
    // The copy shader has two position exports for distances after the
    // position: a third register of them has nowhere to go.
    if (IsDistance(kind) && info) {
        int vectors = 1;
        for (uint32_t r = 0; r < 32; ++r) vectors += r != reg && IsDistance(info->ringKinds[r]) ? 1 : 0;
        if (vectors > kDistanceVectors) Unsupported(opcode);
    }
    const auto mask = static_cast<uint64_t>(inst->GetOperand(0)->component);
    const auto swizzle = static_cast<uint32_t>(inst->GetOperand(1)->component);
    MarkHandled();
    // A write of no component sends nothing.
    bool any = false;
    for (uint32_t c = 0; c < 4; ++c) any = any || ComponentByte(mask, c) == kWrittenLetter;
    if (!any) return true;
    auto* exp = static_cast<SCInstInternalExport*>(NewMachineInst(kOpcodeRingExport));
    VRegInfo* ring = RingHandle();
    exp->SetDstValue(0, ring);
    uint64_t written = 0;
    for (uint32_t c = 0; c < 4; ++c) {
        exp->channelType[c] = kind == kKindPosition ? kChannelPosition : kChannelParameter;
        const bool writes = ComponentByte(mask, c) == kWrittenLetter;
        written |= static_cast<uint64_t>(writes ? 'w' : 'D') << (8 * c);
        if (!writes) {
            exp->SetSrcImmed(c, 0);
            continue;
        }
        exp->SetSrcValue(c, value);
        exp->SetSrcSwizzle(c, ComponentByte(swizzle, c) * 0x01010101u);
        exp->channelEnable[c] = 1;
    }
    exp->SetSrcOperand(4, GlobalTableDescriptor(kOutputRingEntry + 4 * stream));
    exp->SetSrcOperand(5, GeometryRingOffset());
    exp->SetSrcImmed(6, reg);
    exp->SetSrcValue(7, counter);
    exp->SetSrcSwizzle(7, 0);
    exp->SetSrcValue(8, ring);
    exp->SetExportSlot(stream);
    PlaceKept(exp, CurrentBlock());
    if (info) info->NoteRingOutput(reg, kind, written, stream);
    return true;
}

// The stage's record takes the streams the messages name.
void IRTranslator::FinishGeometryMessages() {
    uint32_t streamsUsed = 0;
    SCCFG* graph = Machine()->MachineCFG();
    for (SCBlock* block = graph->FirstBlock(); block; block = block->NextBlock())
        for (SCInst* inst = block->FirstInst(); inst; inst = inst->NextInBlock())
            if (inst->opcode == kOpcodeMessage)
                streamsUsed |= 1u << static_cast<const SCInstInternalMessage*>(inst)->messageArg;
    EmitGeometryMessage(kMessageDone, 0, graph->LastBlock());
    RecordGeometryStage(Machine(), Compiler()->GetFrontEndCFG()->Declarations(), streamsUsed);
}

} // namespace sc
