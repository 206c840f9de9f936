// A geometry stage's read of an input vertex's attribute on the front-end
// path, as the direct path reads it: the previous stage wrote each vertex's
// outputs to the ring in memory, component i of attribute a at byte
// 4 x (the vertex's offset) + 1024a + 256i, and the wave receives the
// vertices' offsets in its first vector registers.
//
// On the newest family the stage runs merged with the one before it, which
// left each vertex's outputs in the local data share: component c of
// attribute a at byte 4 x (the offset) + 16a + 4c. Two 16-bit offsets share
// a register there (v0, v1, v4), and the front end extracts a vertex's half
// before the fetch: the extract reads the register copied from the wave's
// inputs, the fetch the data share's four dwords.
#include "IRTranslator.h"

#include "frontend/IRInst.h"
#include "ilexpand/MachineOpcodeMap.h"
#include "frontend/IROpcodes.h"
#include "frontend/VRegInfo.h"
#include "ilexpand/GeometryRingLoads.h"
#include "ilexpand/GeometryStageRecord.h"
#include "ilexpand/PixelInputInterpolation.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstInternal.h"
#include "ir/SCOperand.h"
#include "ir/SCTargetInfo.h"
#include "session/CompilerInterface.h"

namespace sc {

namespace {

constexpr int32_t kTypeSystemInput = 34;
constexpr uint32_t kOpcodeAdd = 545;
constexpr int32_t kFrontEndAdd = 144;
constexpr uint32_t kDefinitionSystem = 38;
constexpr uint32_t kWriteX = 0x44444477u; // "wDDD"
// The offsets' registers, v0-v6 (v2 carries the primitive id); on the
// newest family v0-v4 (v2 and v3 carry the primitive and invocation ids).
constexpr int32_t kOffsetBytes = 4 * 7;
constexpr int32_t kPackedOffsetBytes = 4 * 5;
constexpr uint32_t kOffsetBits = 16;
constexpr uint32_t kOpcodeBitExtract = 572;
constexpr int32_t kFrontEndBitExtract = 182;
constexpr uint32_t kOpcodeDataShareLoad = 113;
constexpr uint32_t kOpcodeCombine = 307;
constexpr uint32_t kOpcodeScalarMove = 447;
constexpr uint32_t kOpcodeValueDefinition = 297;
constexpr uint32_t kKindDataShareMemory = 19;

} // namespace

// The wave's vertex offsets as they arrive, the family's registers from v0:
// all of them whether or not the program reads them.
SCInst* IRTranslator::VertexOffsetsDefinition() {
    if (SCInst* found = FindSystemInput(kKeyVertexOffsets)) return found;
    const InputDefinitionPlace place{Machine(), Machine()->MachineCFG()->FirstBlock(), inputDefinitions_,
                                     &primitiveMask_};
    const int32_t bytes = Machine()->TargetInfo()->HasMergedStages() ? kPackedOffsetBytes : kOffsetBytes;
    return NewInputDefinition(place, kDefinitionSystem, kKeyVertexOffsets, OPERAND_VECTOR_REG, 0, bytes);
}

// A vertex offset counts dwords; its byte address is four times that.
VRegInfo* IRTranslator::OffsetBytes(VRegInfo* offset, uint32_t component) {
    VRegInfo* bytes = NewMachineTemp();
    CurrentBlock()->Append(NewVertexOffsetBytes(Machine(), offset, bytes, component));
    return bytes;
}

// The newest family's extract of one vertex's offset from its register's
// pair: its 16 bits at the half the extract names, of the offsets' register
// the wave starts with.
bool IRTranslator::TranslatePackedVertexOffset(IRInst* inst) {
    if (inst->Opcode() != kFrontEndBitExtract || Machine()->CurrentStage() != kStageGeometry ||
        !Machine()->TargetInfo()->HasMergedStages())
        return false;
    VRegInfo* offsets = inst->GetOperand(1)->vreg;
    if (!offsets || offsets->RegType() != kTypeSystemInput) return false;
    const int32_t opcode = inst->Opcode();
    const uint32_t component = ComponentByte(static_cast<uint64_t>(inst->GetOperand(1)->component), 0);
    // Only a linked read has the register's value the wave starts with.
    VRegInfo* packed = inst->GetOperandDef(1) ? SourceValue(inst, 1) : nullptr;
    uint32_t from = 0;
    uint32_t width = 0;
    const auto mask = static_cast<uint64_t>(inst->GetOperand(0)->component);
    if (!packed || component > 3 || !inst->ReadsConstant(2, mask, &from) || !inst->ReadsConstant(3, mask, &width) ||
        (from != 0 && from != kOffsetBits) || width != kOffsetBits)
        Unsupported(opcode);
    AluSource field[3];
    field[0].value = packed;
    field[0].swizzle = component * 0x01010101u;
    field[1].immediate = true;
    field[1].bits = from;
    field[2].immediate = true;
    field[2].bits = kOffsetBits;
    VRegInfo* offset = NewMachineTemp();
    EmitAlu(kOpcodeBitExtract, opcode, offset, kWriteX, field, 3, false);
    RecordValue(inst, offset);
    return true;
}

void IRTranslator::EmitGeometryVertexFetch(IRInst* inst) {
    const int32_t opcode = inst->Opcode();
    VRegInfo* offsets = inst->OperandCount() >= 1 ? inst->GetOperand(1)->vreg : nullptr;
    if (Machine()->CurrentStage() != kStageGeometry || !offsets || !inputDefinitions_) Unsupported(opcode);
    if (Machine()->TargetInfo()->HasMergedStages()) return EmitMergedVertexFetch(inst);
    // The vertex's offset: a component of the offsets' register the wave
    // starts with.
    const uint32_t component = ComponentByte(static_cast<uint64_t>(inst->GetOperand(1)->component), 0);
    VRegInfo* offset =
        offsets->RegType() == kTypeSystemInput && inst->GetOperandDef(1) ? SourceValue(inst, 1) : nullptr;
    if (!offset || component > 3) Unsupported(opcode);
    VRegInfo* bytes = OffsetBytes(offset, component);

    SCOperand* ring = GlobalTableDescriptor(kGeometryRingEntry);
    const uint32_t attribute = inst->FetchAttribute();
    VRegInfo* address = bytes;
    if (const uint32_t above = GeometryRingBytesAbove(attribute)) {
        address = NewMachineTemp();
        AluSource add[2];
        add[0].value = bytes;
        add[0].swizzle = 0;
        add[1].immediate = true;
        add[1].bits = above;
        EmitAlu(kOpcodeAdd, kFrontEndAdd, address, kWriteX, add, 2, false);
    }
    const GeometryRingRead read = NewGeometryRingRead(Machine(), address, attribute, ring);
    for (SCInst* load : read.loads) PlaceKept(load, CurrentBlock());
    VRegInfo* value = NewMachineTemp();
    read.combine->SetDstValue(0, value);
    CurrentBlock()->Append(read.combine);
    RecordValue(inst, value);
}

// The data share's four dwords of attribute a at the extracted offset, as the
// direct path reads them: each load bounded by the limit in M0 where the
// family has one, and ordered after the data share's state at entry.
void IRTranslator::EmitMergedVertexFetch(IRInst* inst) {
    const int32_t opcode = inst->Opcode();
    IRInst* extract = inst->GetOperandDef(1);
    VRegInfo* offset = extract && extract->Opcode() == kFrontEndBitExtract ? MachineValueOf(extract) : nullptr;
    if (!offset) Unsupported(opcode);
    VRegInfo* bytes = OffsetBytes(offset, 0);
    VRegInfo* address = bytes;
    if (const uint32_t attributeBytes = 16 * inst->FetchAttribute()) {
        address = NewMachineTemp();
        AluSource add[2];
        add[0].value = bytes;
        add[0].swizzle = 0;
        add[1].immediate = true;
        add[1].bits = attributeBytes;
        EmitMapped(kFrontEndAdd, address, kWriteX, add, 2);
    }
    SCInst* combine = NewMachineInst(kOpcodeCombine);
    for (uint32_t c = 0; c < 4; ++c) {
        VRegInfo* at = NewMachineTemp();
        AluSource add[2];
        add[0].value = address;
        add[0].swizzle = 0;
        add[1].immediate = true;
        add[1].bits = 4 * c;
        EmitMapped(kFrontEndAdd, at, kWriteX, add, 2);
        combine->SetSrcValue(c, DataShareDword(at));
        combine->SetSrcSwizzle(c, 0);
    }
    VRegInfo* value = NewMachineTemp();
    combine->SetDstValue(0, value);
    CurrentBlock()->Append(combine);
    RecordValue(inst, value);
}

// Before the newest family a data-share access is bounded by the limit in
// M0, written once at entry.
SCInst* IRTranslator::DataShareLimit() {
    SCCFG* graph = Machine()->MachineCFG();
    const SCTargetInfo* target = Machine()->TargetInfo();
    if (!target->NeedsM0LdsLimit()) return nullptr;
    SCInst* limit = graph->MarkedSlot(SCCFG::kSlotDataShareLimit);
    if (!limit) {
        limit = NewMachineInst(kOpcodeScalarMove);
        limit->SetDst(0, OPERAND_KIND_12, static_cast<int32_t>(Machine()->RegisterCounter(OPERAND_SCALAR_TEMP)++), 4);
        limit->SetSrcImmed(0, target->LocalDataShareSize());
        PlaceKept(limit, graph->FirstBlock());
        graph->SetMarkedSlot(SCCFG::kSlotDataShareLimit, limit);
    }
    return limit;
}

// The data share's state at entry, which orders its accesses.
SCOperand* IRTranslator::DataShareState() {
    if (!dataShareMemory_) {
        dataShareMemory_ = NewMachineInst(kOpcodeValueDefinition);
        dataShareMemory_->SetDst(0, kKindDataShareMemory, 0, 4);
        PlaceKept(dataShareMemory_, Machine()->MachineCFG()->FirstBlock());
    }
    return dataShareMemory_->GetDst(0);
}

VRegInfo* IRTranslator::DataShareDword(VRegInfo* address) {
    SCInst* limit = DataShareLimit();
    SCOperand* state = DataShareState();
    SCInst* load = NewMachineInst(kOpcodeDataShareLoad);
    load->SetSrcValue(0, address);
    load->SetSrcSwizzle(0, 0);
    if (limit)
        load->SetSrcOperand(1, limit->GetDst(0));
    else
        load->SetSrcImmed(1, 0);
    load->SetSrcOperand(2, state);
    VRegInfo* dword = NewMachineTemp();
    // A load fills its value whole: one dword.
    dword->SetByteSize(4);
    load->SetDstValue(0, dword);
    PlaceKept(load, CurrentBlock());
    return dword;
}

} // namespace sc
