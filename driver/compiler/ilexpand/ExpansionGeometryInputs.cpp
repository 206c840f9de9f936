// Direct path: a geometry shader's two-dimensional input reads,
// vicp[vertex][attribute]. The previous stage wrote each vertex's outputs to
// the ring in memory: component i of attribute a of a vertex lies at byte
// 4 x (the vertex's offset) + 1024a + 256i from the ring's base, since the
// ring keeps each component of the wave's 64 lanes together. The wave
// receives the six vertex offsets in v0, v1, v3, v4, v5 and v6 (v2 carries
// the primitive id):
//
//   offset = op824 v[n]                  the vertex's offset, in dwords
//   bytes  = op741 offset.x, 2
//   ring   = op280 13, 12, 0             the ring's descriptor, entry 12 of
//                                        the driver's global table
//   t[i]   = op10 bytes.x, 0, ring       glc slc, offset 1024a + 256i, for
//                                        each component (the part above
//                                        the 12-bit field added to bytes)
//   value  = op307 t[0], t[1], t[2], t[3]
#include "ExpansionInfo.h"
#include "GeometryRingLoads.h"
#include "GeometryStageRecord.h"

#include "frontend/CFG.h"
#include "frontend/StageDeclarations.h"
#include "frontend/VRegInfo.h"
#include "ir/MachineSession.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstHsaMem.h"
#include "ir/SCInstInternal.h"
#include "ir/SCOperand.h"
#include "session/CompilerInterface.h"

namespace sc {

namespace {

constexpr uint32_t kOpcodeAdd = 545;
constexpr int32_t kFrontEndAdd = 144;
constexpr uint32_t kDefinitionSystem = 38;
constexpr uint64_t kWriteX = 0x44444477u; // "wDDD"
constexpr uint32_t kVertexCount = 6;
// Input primitives 5-36 are patches, which a hull stage's outputs feed.
constexpr uint32_t kFirstPatchPrimitive = 5;
constexpr uint32_t kLastPatchPrimitive = 36;
// The family whose geometry stage runs merged with the stage before it and
// reads its inputs from the local data share.
constexpr uint32_t kMergedFamily = 7;

// The wave's vector register holding vertex `v`'s offset: component c of
// input register r is v[4r + c], for the vertices (0.x, 0.y, 0.w, 1.x, 1.y,
// 1.z).
constexpr int32_t kOffsetRegister[kVertexCount] = {0, 1, 3, 4, 5, 6};

} // namespace

VRegInfo* ExpansionInfo::GeometryInputValue(const Operand& operand) {
    if (compiler_->CurrentStage() != kStageGeometry) NotSupported();
    const uint32_t primitive = cfg_->Declarations().inputPrimitive;
    if (primitive >= kFirstPatchPrimitive && primitive <= kLastPatchPrimitive) NotSupported();
    if (operand.number < 0 || static_cast<uint32_t>(operand.number) >= kVertexCount) Malformed();
    // Both reads of one instruction share the loads.
    if (VRegInfo* earlier = EarlierMemoryRead(operand.ilType, operand.number, static_cast<uint32_t>(operand.attribute)))
        return earlier;

    // All six offsets arrive whether or not the program reads them.
    SCInst* offsets = nullptr;
    const uint32_t key = kKeyVertexOffsets;
    for (uint32_t i = 0; i < inputDefinitions_.Size() && !offsets; ++i) {
        auto* def = static_cast<SCInstInternalOp0*>(inputDefinitions_.At(i));
        if (def->op0ArgA == kDefinitionSystem && def->op0ArgB == key) offsets = def;
    }
    const bool merged = compiler_->Family() == kMergedFamily;
    if (!offsets) offsets = NewInputDefinition(kDefinitionSystem, key, OPERAND_VECTOR_REG, 0, 4 * (merged ? 5 : 7));
    if (merged) return RememberGeometryRead(operand, MergedGeometryInputRead(offsets, operand));
    VRegInfo* offset = NewTempValue();
    PlaceMachineInst(NewVertexOffsetCopy(compiler_, offsets->GetDst(0),
                                         static_cast<uint32_t>(kOffsetRegister[operand.number]), offset),
                     scCurBlock_);
    VRegInfo* bytes = NewTempValue();
    PlaceMachineInst(NewVertexOffsetBytes(compiler_, offset, bytes), scCurBlock_);

    VRegInfo* value = NewTempValue();
    SCOperand* ring = GeometryRingDescriptor();
    const auto attribute = static_cast<uint32_t>(operand.attribute);
    VRegInfo* address = bytes;
    if (const uint32_t above = GeometryRingBytesAbove(attribute)) {
        address = NewTempValue();
        Source add[2] = {ValueSource(bytes, 0), Immediate(above)};
        EmitMachineOpcode(kOpcodeAdd, kFrontEndAdd, address, kWriteX, add, 2, false);
    }
    const GeometryRingRead read = NewGeometryRingRead(compiler_, address, attribute, ring);
    for (SCInst* load : read.loads) PlaceMachineInst(load, scCurBlock_);
    read.combine->SetDstValue(0, value);
    PlaceMachineInst(read.combine, scCurBlock_);

    return RememberGeometryRead(operand, value);
}

// Later reads of the same vertex and attribute in the block take this one.
VRegInfo* ExpansionInfo::RememberGeometryRead(const Operand& operand, VRegInfo* value) {
    return NoteMemoryRead(operand.ilType, operand.number, static_cast<uint32_t>(operand.attribute), value);
}

// Read once, in the entry block: the driver passes its global table's
// address, and the user-data layout gives the table its registers.
SCOperand* ExpansionInfo::GeometryRingDescriptor() {
    if (!geometryRing_) geometryRing_ = ReadGlobalTableDescriptor(kGeometryRingEntry);
    return geometryRing_->GetDst(0);
}

SCInst* ExpansionInfo::ReadGlobalTableDescriptor(uint32_t dword) {
    SCInst* read = NewGlobalTableRead(compiler_, dword);
    PlaceMachineInst(read, scEntryBlock_);
    return read;
}

} // namespace sc
