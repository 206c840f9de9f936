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
constexpr uint32_t kOpcodeMove = 824;
constexpr uint32_t kOpcodeShiftLeft = 741;
constexpr int32_t kFrontEndShiftLeft = 195;
constexpr uint32_t kOpcodeAdd = 545;
constexpr int32_t kFrontEndAdd = 144;
constexpr uint32_t kDefinitionSystem = 38;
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

} // namespace sc
