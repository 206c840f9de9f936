// Direct path, newest family: a geometry shader runs as the second half of
// one program with the stage before it, which left each vertex's outputs in
// the local data share instead of a ring in memory. The wave receives two
// 16-bit vertex offsets (in dwords) per vector register: vertices 0 and 1 in
// v0, 2 and 3 in v1, 4 and 5 in v4 (v2 and v3 carry the primitive and
// invocation ids). Component c of attribute a of a vertex lies at byte
// 4 x (the vertex's offset) + 16a + 4c of the data share:
//
//   packed = op824 v[n]                the register holding the offset
//   offset = op572 packed.x, 16h, 16   h = vertex mod 2
//   bytes  = op741 offset.x, 2
//   t[c]   = op113 bytes.x + 16a + 4c  one data-share load per component
//   value  = op307 t[0], t[1], t[2], t[3]
//
// The wave's id, which the messages read from M0, is bits 16-23 of the
// merged wave information (the scalar after the output ring's offset):
//
//   info   = op320                     marked slot 7
//   id     = op351 info, 0x80010       8 bits from bit 16
#include "ExpansionInfo.h"
#include "GeometryRingLoads.h"

#include "frontend/VRegInfo.h"
#include "ir/IRContext.h"
#include "ir/MachineSession.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "session/CompilerInterface.h"

namespace sc {

namespace {

constexpr uint32_t kOpcodeBitExtract = 572;
constexpr int32_t kFrontEndAdd = 144;
constexpr uint64_t kWriteX = 0x44444477u; // "wDDD"
constexpr uint64_t kSelectX = 0x00000000u;
constexpr uint32_t kOffsetBits = 16;
constexpr uint32_t kOpcodeScalarExtract = 351;
constexpr uint32_t kWaveIdField = 0x80010;

// The vector register holding vertex v's offset, for v = 0-5.
constexpr int32_t kPackedOffsetRegister[6] = {0, 0, 1, 1, 4, 4};

} // namespace

VRegInfo* ExpansionInfo::MergedGeometryInputRead(SCInst* offsets, const Operand& operand) {
    const uint32_t vertex = static_cast<uint32_t>(operand.number);
    VRegInfo* packed = NewTempValue();
    PlaceMachineInst(NewVertexOffsetCopy(compiler_, offsets->GetDst(0),
                                         static_cast<uint32_t>(kPackedOffsetRegister[vertex]), packed),
                     scCurBlock_);

    VRegInfo* offset = NewTempValue();
    const Source field[3] = {ValueSource(packed, kSelectX), Immediate((vertex % 2) * kOffsetBits),
                             Immediate(kOffsetBits)};
    EmitMachineOpcode(kOpcodeBitExtract, 0, offset, kWriteX, field, 3, false);

    VRegInfo* bytes = NewTempValue();
    PlaceMachineInst(NewVertexOffsetBytes(compiler_, offset, bytes), scCurBlock_);

    VRegInfo* address = bytes;
    if (const uint32_t attributeBytes = 16 * static_cast<uint32_t>(operand.attribute)) {
        address = NewTempValue();
        const Source add[2] = {ValueSource(bytes, kSelectX), Immediate(attributeBytes)};
        EmitMachine(kFrontEndAdd, address, kWriteX, add, 2, false);
    }
    return HullDataShareRead(address);
}

SCOperand* ExpansionInfo::MergedGeometryWaveId() {
    SCInst* info = MergedWaveInformation();
    SCInst* id = SCInst::Create(*compiler_, kOpcodeScalarExtract);
    if (!id) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeScalarExtract);
    id->SetDst(0, OPERAND_SCALAR_TEMP, static_cast<int32_t>(ir::NextRegNumber(*compiler_, OPERAND_SCALAR_TEMP)), 4);
    id->SetSrcOperand(0, info->GetDst(0));
    id->SetSrcImmed(1, kWaveIdField);
    PlaceMachineInst(id, scEntryBlock_);
    return id->GetDst(0);
}

} // namespace sc
