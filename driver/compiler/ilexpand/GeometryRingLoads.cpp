/*
 * Builds the machine instructions that fetch one attribute of an input vertex from a ring buffer:
 * a copy of one offset dword, a shift that turns it into bytes, then four dword loads and the
 * combine that joins them. The functions create and fill instructions and hand them back unplaced.
 * GeometryRingBytesAbove and NewGeometryRingRead split an attribute's byte offset at the same
 * mask, so the two must change together.
 */
#include "GeometryRingLoads.h"

#include "BufferAccess.h"

#include "ir/MachineSession.h"
#include "ir/SCInst.h"
#include "ir/SCInstHsaMem.h"
#include "ir/SCOperand.h"
#include "session/CompilerInterface.h"

namespace sc {

namespace {

constexpr uint32_t kOpcodeRingLoad = 10;
constexpr uint32_t kOpcodeCombine = 307;
constexpr uint32_t kOffsetFieldMask = 4095;
constexpr uint32_t kOpcodeMove = 824;
constexpr uint32_t kOpcodeShiftLeft = 741;
constexpr uint32_t kWriteX = 0x44444477u; // "wDDD"

SCInst* NewInstOf(MachineSession* compiler, uint32_t opcode) {
    SCInst* inst = SCInst::Create(*compiler, opcode);
    if (!inst) compiler->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(opcode));
    return inst;
}

void SetWrittenX(SCInst* inst, VRegInfo* dst) {
    inst->SetDstValue(0, dst);
    *inst->GetDstRegNumRef(0) = static_cast<int32_t>(kWriteX);
}

uint32_t AttributeBytes(uint32_t attribute) { return 1024 * attribute; }

} // namespace

// Attribute 5 starts at byte 5120: 4096 is returned here, and the other 1024 goes into the loads'
// offset field.
uint32_t GeometryRingBytesAbove(uint32_t attribute) { return AttributeBytes(attribute) & ~kOffsetFieldMask; }

SCInst* NewVertexOffsetCopy(MachineSession* compiler, SCOperand* offsets, uint32_t dword, VRegInfo* offset) {
    SCInst* move = NewInstOf(compiler, kOpcodeMove);
    move->SetSrcOperandSub(0, offsets, static_cast<int32_t>(4 * dword), 4, *compiler, 0);
    SetWrittenX(move, offset);
    return move;
}

SCInst* NewVertexOffsetBytes(MachineSession* compiler, VRegInfo* offset, VRegInfo* bytes, uint32_t component) {
    SCInst* shift = NewInstOf(compiler, kOpcodeShiftLeft);
    shift->SetSrcValue(0, offset);
    // Repeats the component number in all four select bytes: component 2 gives 0x02020202.
    shift->SetSrcSwizzle(0, component * 0x01010101u);
    shift->SetSrcImmed(1, 2);
    SetWrittenX(shift, bytes);
    return shift;
}

GeometryRingRead NewGeometryRingRead(MachineSession* compiler, VRegInfo* address, uint32_t attribute, SCOperand* ring) {
    GeometryRingRead read{};
    read.combine = SCInst::Create(*compiler, kOpcodeCombine);
    if (!read.combine) compiler->Fail(CompileSession::kErrorGeneric, kOpcodeCombine);
    for (uint32_t c = 0; c < 4; ++c) {
        SCInstMemBuf* load = NewBufferAccess(compiler, kOpcodeRingLoad, false);
        load->SetSrcValue(0, address);
        load->SetSrcSwizzle(0, 0);
        load->SetSrcImmed(1, 0);
        // The attribute's part is a multiple of 1024 below 4096, so the largest sum is 3072 + 768
        // = 3840, which still fits the 12-bit field.
        load->offset = (AttributeBytes(attribute) & kOffsetFieldMask) + 256 * c;
        load->SetSrcOperand(2, ring);
        load->glc = 1;
        load->slc = 1;
        // Each load takes a fresh vector temporary, and source c of the combine must be the load
        // of component c.
        load->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(compiler->RegisterCounter(OPERAND_VECTOR_TEMP)++), 4);
        read.combine->SetSrcOperand(c, load->GetDst(0));
        read.loads[c] = load;
    }
    return read;
}

} // namespace sc
