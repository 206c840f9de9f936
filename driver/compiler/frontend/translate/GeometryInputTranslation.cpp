// A geometry stage's read of an input vertex's attribute on the front-end
// path, as the direct path reads it: the previous stage wrote each vertex's
// outputs to the ring in memory, component i of attribute a at byte
// 4 x (the vertex's offset) + 1024a + 256i, and the wave receives the
// vertices' offsets in its first vector registers. The newest family, whose
// geometry stage reads the local data share, has no translation yet.
#include "IRTranslator.h"

#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "frontend/VRegInfo.h"
#include "ilexpand/BufferAccess.h"
#include "ilexpand/GeometryStageRecord.h"
#include "ilexpand/PixelInputInterpolation.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstHsaMem.h"
#include "ir/SCInstInternal.h"
#include "ir/SCOperand.h"
#include "ir/SCTargetInfo.h"
#include "session/CompilerInterface.h"

namespace sc {

namespace {

constexpr int32_t kTypeSystemInput = 34;
constexpr uint32_t kOpcodeMove = 824;
constexpr uint32_t kOpcodeShiftLeft = 741;
constexpr int32_t kFrontEndShiftLeft = 195;
constexpr uint32_t kOpcodeAdd = 545;
constexpr int32_t kFrontEndAdd = 144;
constexpr uint32_t kOpcodeRingLoad = 10;
constexpr uint32_t kOpcodeCombine = 307;
constexpr uint32_t kOffsetFieldMask = 4095;
constexpr uint32_t kDefinitionSystem = 38;
// The key of the vertex offsets' definition.
constexpr uint32_t kKeyVertexOffsets = 0x1000 | 48;
// The dword of the driver's global table holding the descriptor of the ring
// the geometry stage reads.
constexpr uint32_t kGeometryRingEntry = 12;
constexpr uint32_t kWriteX = 0x44444477u; // "wDDD"
// The offsets' registers, v0-v6 (v2 carries the primitive id).
constexpr int32_t kOffsetBytes = 4 * 7;

} // namespace

void IRTranslator::EmitGeometryVertexFetch(IRInst* inst) {
    const int32_t opcode = inst->Opcode();
    VRegInfo* offsets = inst->OperandCount() >= 1 ? inst->GetOperand(1)->vreg : nullptr;
    // An offset the front end extracted first is the newest family's.
    if (Machine()->CurrentStage() != kStageGeometry || !offsets || offsets->RegType() != kTypeSystemInput ||
        inst->GetOperandDef(1) != nullptr || Machine()->TargetInfo()->HasMergedStages() || !inputDefinitions_)
        Unsupported(opcode);
    const uint32_t component = ComponentByte(static_cast<uint64_t>(inst->GetOperand(1)->component), 0);
    const int32_t reg = 4 * offsets->RegNum() + static_cast<int32_t>(component);
    if (component > 3 || reg * 4 >= kOffsetBytes) Unsupported(opcode);

    // All the offsets arrive whether or not the program reads them.
    SCInst* definition = nullptr;
    for (uint32_t i = 0; i < inputDefinitions_->Size() && !definition; ++i) {
        auto* def = static_cast<SCInstInternalOp0*>(inputDefinitions_->At(i));
        if (def->op0ArgA == kDefinitionSystem && def->op0ArgB == kKeyVertexOffsets) definition = def;
    }
    SCCFG* graph = Machine()->MachineCFG();
    if (!definition) {
        const InputDefinitionPlace place{Machine(), graph->FirstBlock(), inputDefinitions_, &primitiveMask_};
        definition =
            NewInputDefinition(place, kDefinitionSystem, kKeyVertexOffsets, OPERAND_VECTOR_REG, 0, kOffsetBytes);
    }
    VRegInfo* offset = NewMachineTemp();
    SCInst* move = NewMachineInst(kOpcodeMove);
    move->SetSrcOperandSub(0, definition->GetDst(0), 4 * reg, 4, *Machine(), 0);
    move->SetDstValue(0, offset);
    *move->GetDstRegNumRef(0) = static_cast<int32_t>(kWriteX);
    CurrentBlock()->Append(move);

    VRegInfo* bytes = NewMachineTemp();
    AluSource shift[2];
    shift[0].value = offset;
    shift[0].swizzle = 0;
    shift[1].immediate = true;
    shift[1].bits = 2;
    EmitAlu(kOpcodeShiftLeft, kFrontEndShiftLeft, bytes, kWriteX, shift, 2, false);

    // The attribute's part of the offset goes in the loads' 12-bit offset
    // field; what lies above it is added to the address.
    const uint32_t attributeBytes = 1024 * inst->FetchAttribute();
    const uint32_t above = attributeBytes & ~kOffsetFieldMask;
    VRegInfo* address = bytes;
    if (above != 0) {
        address = NewMachineTemp();
        AluSource add[2];
        add[0].value = bytes;
        add[0].swizzle = 0;
        add[1].immediate = true;
        add[1].bits = above;
        EmitAlu(kOpcodeAdd, kFrontEndAdd, address, kWriteX, add, 2, false);
    }
    SCOperand* ring = GlobalTableDescriptor(kGeometryRingEntry);
    SCInst* combine = NewMachineInst(kOpcodeCombine);
    for (uint32_t c = 0; c < 4; ++c) {
        SCInstMemBuf* load = NewBufferAccess(Machine(), kOpcodeRingLoad, false);
        load->SetSrcValue(0, address);
        load->SetSrcSwizzle(0, 0);
        load->SetSrcImmed(1, 0);
        load->offset = (attributeBytes & kOffsetFieldMask) + 256 * c;
        load->SetSrcOperand(2, ring);
        load->glc = 1;
        load->slc = 1;
        load->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(Machine()->RegisterCounter(OPERAND_VECTOR_TEMP)++),
                     4);
        PlaceKept(load, CurrentBlock());
        combine->SetSrcOperand(c, load->GetDst(0));
    }
    VRegInfo* value = NewMachineTemp();
    combine->SetDstValue(0, value);
    CurrentBlock()->Append(combine);
    RecordValue(inst, value);
}

} // namespace sc
