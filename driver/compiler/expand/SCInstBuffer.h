#pragma once
// A sequence of newly built instructions, spliced into a block in one go: the
// long expansions build into a buffer and link the whole run at the end.
#include "SCInstBuilders.h"
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class Arena;
class MachineSession;
class SCBlock;
class SCInst;

class SCInstBuffer {
public:
    // The list's storage comes from the arena the buffer lives in.
    SCInstBuffer(MachineSession& compiler, Arena& arena) : compiler_(&compiler), list_(&arena) {}

    uint32_t Size() const { return list_.Size(); }
    SCInst* At(uint32_t i) const { return list_.At(i); }

    // Appends an instruction built elsewhere; returns it.
    SCInst* Append(SCInst* inst);
    // Links the buffered instructions, in order, before the instruction in
    // its block; the list stays as it is. Returns the last one.
    SCInst* InsertBefore(SCInst* before);
    // Links them at the end of the block and empties the list. Returns the
    // last one.
    SCInst* AppendToBlock(SCBlock* block);
    // The same, keeping the list: a sequence linked once and still read
    // afterwards by its builder.
    SCInst* AppendToBlockKeep(SCBlock* block);

    // Emit operations: each builds one instruction, appends it and returns it.
    SCInst* EmitScalarOp2(uint32_t opc, uint16_t dwords, SCInst* a, SCInst* b);
    SCInst* EmitScalarOp1Imm(uint32_t opc, uint16_t dwords, uint32_t k);
    SCInst* EmitScalarOp2Cond(uint32_t opc, uint16_t dwords, SCInst* a, SCInst* b, uint32_t cc);
    SCInst* EmitMaskOp2(uint32_t opc, uint32_t unused, SCInst* a, SCInst* b);
    SCInst* EmitOp2To(uint32_t opc, SCOperand* dst, SCInst* a, SCInst* b);
    SCInst* EmitRegOp2(uint32_t opc, int32_t reg, SCInst* a, SCInst* b);
    SCInst* EmitRegPairOp2Ieee(uint32_t opc, int32_t reg, SCInst* a, SCInst* b, uint8_t ie);
    SCInst* EmitOp1SrcTmpl(uint32_t opc, SCRegTemplate t, SCSrcRef s);
    // Selects (609): the three records set the slots they name, in order.
    SCInst* EmitCndmaskTo(uint32_t unused, SCOperand* dst, SCSlotInst a, SCSlotInst b, SCSlotInst c);
    SCInst* EmitCndmaskTmpl(uint32_t unused, SCRegTemplate t, SCSlotInst a, SCSlotInst b, SCSlotInst c);
    SCInst* EmitCndmaskTmplImm(uint32_t unused, SCRegTemplate t, SCSlotInst a, SCSlotInst b, SCSlotImm k);
    SCInst* EmitCndmaskReg(uint32_t unused, int32_t reg, SCSlotInst a, SCSlotInst b, SCSlotInst c);
    SCInst* EmitCndmaskRegInstInstSrc(uint32_t unused, int32_t reg, SCSlotInst a, SCSlotInst b, SCSlotSrc s);
    SCInst* EmitCndmaskRegInstSrcInst(uint32_t unused, int32_t reg, SCSlotInst a, SCSlotSrc s, SCSlotInst c);
    // A select with a new vector temporary of N dwords.
    SCInst* EmitCndmask(uint32_t unused, uint16_t dwords, SCSlotInst a, SCSlotInst b, SCSlotInst c);
    // The scalar compare-select against zero, the merge, the adds with carry,
    // the lane-shuffled forms and the write of lane 0 into numbered registers.
    SCInst* EmitScalarCmpselZero(uint16_t dwords, SCInst* a, uint32_t unused, SCInst* b, SCInst* d, uint32_t cc);
    SCInst* EmitMergeReg(uint32_t unused, int32_t reg, SCInst* a, SCInst* b);
    SCInst* EmitAddCarryOutReg(int32_t reg, uint16_t dwords, SCInst* a, SCInst* b);
    SCInst* EmitAddCarryInReg(int32_t reg, SCInst* a, SCInst* b, SCOperand* carry);
    SCInst* EmitDpp1Reg(uint32_t unused, int32_t reg, SCSlotInst a, SCSlotImm k0, SCSlotImm k1, SCSlotImm k2,
                        SCSlotImm k3, uint32_t kind, uint32_t direction, uint8_t boundsOff, uint32_t op);
    SCInst* EmitDpp2Reg(uint32_t unused, int32_t reg, SCSlotInst a, SCSlotInst b, SCSlotImm k0, SCSlotImm k1,
                        SCSlotImm k2, uint32_t kind, uint32_t direction, uint8_t boundsOff, uint32_t op);
    SCInst* EmitWriteLaneZeroReg(uint32_t unused, int32_t reg, SCInst* a);
    // The packed half multiply (897) into a new vector temporary of N dwords
    // on four copied sources, and the packed half add (858) into the given
    // operand on two operand references and two copied sources.
    SCInst* EmitPackedMulF16Srcs(uint32_t unused, uint16_t dwords, SCSrcRef a, SCSrcRef b, SCSrcRef c, SCSrcRef d);
    SCInst* EmitPackedAddF16To(uint32_t unused, SCOperand* dst, SCOperandRef a, SCOperandRef b, SCSrcRef c, SCSrcRef d);

private:
    MachineSession* compiler_;
    ArenaVector<SCInst*> list_;
};

} // namespace sc
