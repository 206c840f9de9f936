/*
 * Collects instructions in emission order and links the whole run into a block later. Each emit
 * operation gets one unlinked instruction, either from a builder or assembled here from a
 * destination and its sources, and passes it through Append, so the list order is the emission
 * order. Nothing reaches a block until InsertBefore or one of the two block appends walks the
 * list. Of these only AppendToBlock empties the list; after the others the buffer still holds
 * instructions that are already linked.
 */
#include "SCInstBuffer.h"

#include "IRContext.h"
#include "SCFixedBuilders.h"
#include "SCLaneBuilders.h"
#include "SCBlock.h"
#include "SCInst.h"

namespace sc {

namespace {

// Opcodes of the instructions assembled here. The emit operations that use them leave their first
// uint32_t parameter unnamed, so the value passed there has no effect.
constexpr uint32_t kSelect = 609, kPackedMulF16 = 897, kPackedAddF16 = 858;

} // namespace

// Returns the entry just stored, so a caller can pass it straight on as a source of the next emit
// call.
SCInst* SCInstBuffer::Append(SCInst* inst) {
    list_.PushBack(inst);
    return list_.Back();
}

// Each instruction goes directly in front of the same anchor and so lands behind the one placed
// before it: A, B, C in front of X gives A B C X. An empty buffer links nothing and returns null.
SCInst* SCInstBuffer::InsertBefore(SCInst* before) {
    SCInst* last = nullptr;
    for (uint32_t i = 0; i < list_.Size(); ++i) {
        last = list_.At(i);
        // The block is taken from the anchor, so `before` must already be linked into one.
        SCBlock::InsertBefore(before->block, before, last);
    }
    return last;
}

// Returns null for an empty buffer. Since the entries stay listed, a second linking call on the
// same buffer would submit the same instructions again.
SCInst* SCInstBuffer::AppendToBlockKeep(SCBlock* block) {
    SCInst* last = nullptr;
    for (uint32_t i = 0; i < list_.Size(); ++i) {
        last = list_.At(i);
        block->Append(last);
    }
    return last;
}

SCInst* SCInstBuffer::AppendToBlock(SCBlock* block) {
    SCInst* last = AppendToBlockKeep(block);
    // Clearing comes after the walk, which reads the list. `last` points to the instruction, not
    // to a list entry, so it outlives the clear.
    list_.Clear();
    return last;
}

SCInst* SCInstBuffer::EmitScalarOp2(uint32_t opc, uint16_t n, SCInst* a, SCInst* b) {
    return Append(BuildScalarOp2(*compiler_, opc, n, a, b));
}
SCInst* SCInstBuffer::EmitScalarOp1Imm(uint32_t opc, uint16_t n, uint32_t k) {
    return Append(BuildScalarOp1Imm(*compiler_, opc, n, k));
}
SCInst* SCInstBuffer::EmitScalarOp2Cond(uint32_t opc, uint16_t n, SCInst* a, SCInst* b, uint32_t cc) {
    return Append(BuildScalarOp2Cond(*compiler_, opc, n, a, b, cc));
}
// `unused` is handed on only to match the builder's signature; BuildMaskOp2 ignores it.
SCInst* SCInstBuffer::EmitMaskOp2(uint32_t opc, uint32_t unused, SCInst* a, SCInst* b) {
    return Append(BuildMaskOp2(*compiler_, opc, unused, a, b));
}
SCInst* SCInstBuffer::EmitOp2To(uint32_t opc, SCOperand* dst, SCInst* a, SCInst* b) {
    return Append(BuildOp2To(*compiler_, opc, dst, a, b));
}
SCInst* SCInstBuffer::EmitRegOp2(uint32_t opc, int32_t reg, SCInst* a, SCInst* b) {
    return Append(BuildRegOp2(*compiler_, opc, reg, a, b));
}
// The builder gives this destination 8 bytes, where EmitRegOp2 gets 4.
SCInst* SCInstBuffer::EmitRegPairOp2Ieee(uint32_t opc, int32_t reg, SCInst* a, SCInst* b, uint8_t ie) {
    return Append(BuildRegPairOp2Ieee(*compiler_, opc, reg, a, b, ie));
}
// Assembled in place: the destination goes to the next free index and the copied source to the
// next free slot, the same steps as build::Tmpl followed by build::Copy.
SCInst* SCInstBuffer::EmitOp1SrcTmpl(uint32_t opc, SCRegTemplate t, SCSrcRef s) {
    SCInst* inst = NewInstOfOpcode(*compiler_, opc);
    SetDstOperandOfKind(t, *compiler_, inst, inst->GetDstCount());
    SetSrc(*compiler_, inst, inst->SrcSlotCount(), s);
    return Append(inst);
}

namespace {

SCInst* Select(MachineSession& c) { return NewInstOfOpcode(c, kSelect); }
// The destination is a numbered register 4 bytes wide, which is one dword.
SCInst* SelectReg(MachineSession& c, int32_t reg) {
    SCInst* inst = Select(c);
    inst->SetDst(0, OPERAND_KIND_41, reg, 4);
    return inst;
}
void Bind(SCInst* inst, SCSlotInst b) { SetSrcFromInst(inst, b.slot, b.inst); }

} // namespace

// Each record names its own slot, so the argument order does not decide which slot a source fills.
// The destination is n * 4 bytes cut to 16 bits: n = 2 gives 8, and n = 16384 would wrap to 0.
SCInst* SCInstBuffer::EmitCndmask(uint32_t, uint16_t n, SCSlotInst a, SCSlotInst b, SCSlotInst c) {
    SCInst* inst = Select(*compiler_);
    inst->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(*compiler_, OPERAND_VECTOR_TEMP)),
                 static_cast<uint16_t>(n * 4u));
    Bind(inst, a);
    Bind(inst, b);
    Bind(inst, c);
    return Append(inst);
}
// Writes to the caller's operand, so no temporary number is drawn here.
SCInst* SCInstBuffer::EmitCndmaskTo(uint32_t, SCOperand* dst, SCSlotInst a, SCSlotInst b, SCSlotInst c) {
    SCInst* inst = Select(*compiler_);
    inst->SetDstOperand(0, dst);
    Bind(inst, a);
    Bind(inst, b);
    Bind(inst, c);
    return Append(inst);
}
SCInst* SCInstBuffer::EmitCndmaskTmpl(uint32_t, SCRegTemplate t, SCSlotInst a, SCSlotInst b, SCSlotInst c) {
    SCInst* inst = Select(*compiler_);
    SetDstOperandOfKind(t, *compiler_, inst, 0);
    Bind(inst, a);
    Bind(inst, b);
    Bind(inst, c);
    return Append(inst);
}
SCInst* SCInstBuffer::EmitCndmaskTmplImm(uint32_t, SCRegTemplate t, SCSlotInst a, SCSlotInst b, SCSlotImm k) {
    SCInst* inst = Select(*compiler_);
    SetDstOperandOfKind(t, *compiler_, inst, 0);
    Bind(inst, a);
    Bind(inst, b);
    // The record is unpacked here: SCSlotImm::Of(2, 5) holds 0x500000002, which puts the value 5
    // in slot 2.
    inst->SetSrcImmed(k.Slot(), k.Value());
    return Append(inst);
}
SCInst* SCInstBuffer::EmitCndmaskReg(uint32_t, int32_t reg, SCSlotInst a, SCSlotInst b, SCSlotInst c) {
    SCInst* inst = SelectReg(*compiler_, reg);
    Bind(inst, a);
    Bind(inst, b);
    Bind(inst, c);
    return Append(inst);
}
SCInst* SCInstBuffer::EmitCndmaskRegInstInstSrc(uint32_t, int32_t reg, SCSlotInst a, SCSlotInst b, SCSlotSrc s) {
    SCInst* inst = SelectReg(*compiler_, reg);
    Bind(inst, a);
    Bind(inst, b);
    // Two slot numbers are involved: s.slot is the slot filled here, s.src.slot the one read from
    // s.src.inst.
    SetSrc(*compiler_, inst, s.slot, s.src);
    return Append(inst);
}
SCInst* SCInstBuffer::EmitCndmaskRegInstSrcInst(uint32_t, int32_t reg, SCSlotInst a, SCSlotSrc s, SCSlotInst c) {
    SCInst* inst = SelectReg(*compiler_, reg);
    Bind(inst, a);
    SetSrc(*compiler_, inst, s.slot, s.src);
    Bind(inst, c);
    return Append(inst);
}

// This form has no opcode parameter; the builder's second argument is fixed at 0.
SCInst* SCInstBuffer::EmitScalarCmpselZero(uint16_t n, SCInst* a, uint32_t unused, SCInst* b, SCInst* d, uint32_t cc) {
    return Append(BuildScalarCmpselZero(*compiler_, 0, n, a, unused, b, d, cc));
}
SCInst* SCInstBuffer::EmitMergeReg(uint32_t unused, int32_t reg, SCInst* a, SCInst* b) {
    return Append(BuildMergeReg(*compiler_, unused, reg, a, b));
}
SCInst* SCInstBuffer::EmitAddCarryOutReg(int32_t reg, uint16_t n, SCInst* a, SCInst* b) {
    return Append(BuildAddCarryOutReg(*compiler_, reg, n, a, b));
}
SCInst* SCInstBuffer::EmitAddCarryInReg(int32_t reg, SCInst* a, SCInst* b, SCOperand* carry) {
    return Append(BuildAddCarryInReg(*compiler_, reg, a, b, carry));
}
SCInst* SCInstBuffer::EmitDpp1Reg(uint32_t unused, int32_t reg, SCSlotInst a, SCSlotImm k0, SCSlotImm k1, SCSlotImm k2,
                                  SCSlotImm k3, uint32_t kind, uint32_t direction, uint8_t boundsOff, uint32_t op) {
    return Append(BuildDpp1Reg(*compiler_, unused, reg, a, k0, k1, k2, k3, kind, direction, boundsOff, op));
}
SCInst* SCInstBuffer::EmitDpp2Reg(uint32_t unused, int32_t reg, SCSlotInst a, SCSlotInst b, SCSlotImm k0, SCSlotImm k1,
                                  SCSlotImm k2, uint32_t kind, uint32_t direction, uint8_t boundsOff, uint32_t op) {
    return Append(BuildDpp2Reg(*compiler_, unused, reg, a, b, k0, k1, k2, kind, direction, boundsOff, op));
}
SCInst* SCInstBuffer::EmitWriteLaneZeroReg(uint32_t unused, int32_t reg, SCInst* a) {
    return Append(BuildWriteLaneZeroReg(*compiler_, unused, reg, a));
}

SCInst* SCInstBuffer::EmitPackedMulF16Srcs(uint32_t, uint16_t n, SCSrcRef a, SCSrcRef b, SCSrcRef c, SCSrcRef d) {
    SCInst* inst = NewInstOfOpcode(*compiler_, kPackedMulF16);
    inst->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(*compiler_, OPERAND_VECTOR_TEMP)),
                 static_cast<uint16_t>(n * 4u));
    // Sources go to fixed slots 0 to 3 in argument order, unlike the selects, whose records carry
    // the slot.
    SetSrc(*compiler_, inst, 0, a);
    SetSrc(*compiler_, inst, 1, b);
    SetSrc(*compiler_, inst, 2, c);
    SetSrc(*compiler_, inst, 3, d);
    return Append(inst);
}
SCInst* SCInstBuffer::EmitPackedAddF16To(uint32_t, SCOperand* dst, SCOperandRef a, SCOperandRef b, SCSrcRef c,
                                         SCSrcRef d) {
    SCInst* inst = NewInstOfOpcode(*compiler_, kPackedAddF16);
    inst->SetDstOperand(0, dst);
    // The record type picks the SetSrc overload: a and b name an operand with a sub-location and
    // size, c and d a source slot of another instruction.
    SetSrc(*compiler_, inst, 0, a);
    SetSrc(*compiler_, inst, 1, b);
    SetSrc(*compiler_, inst, 2, c);
    SetSrc(*compiler_, inst, 3, d);
    return Append(inst);
}

} // namespace sc
