#pragma once
// Builders of the instructions the wave operations, wave control flow and
// descriptor code need beyond arithmetic: moves into registers the caller
// numbers itself, data-share swizzles, lane reads and writes, adds with carry,
// lane-shuffled operations and writes of the EXEC mask.
#include "SCInstBuilders.h"

#include <cstdint>

namespace sc {

// Moves, merges and swizzles; `reg` numbers a register of operand kind 41.
SCInst* BuildMoveReg(MachineSession& c, int32_t reg, SCInst* a);
SCInst* BuildMoveRegImm(MachineSession& c, int32_t reg, uint32_t k);
SCInst* BuildMoveImmTmpl(MachineSession& c, SCRegTemplate t, uint32_t k);
SCInst* BuildMoveImmInstTmpl(MachineSession& c, uint32_t unused, SCRegTemplate t, uint32_t k, SCInst* a);
SCInst* BuildMove64RegImm(MachineSession& c, int32_t reg, uint64_t q);
SCInst* BuildMove64RegF64(MachineSession& c, int32_t reg, double d);
SCInst* BuildMergeReg(MachineSession& c, uint32_t unused, int32_t reg, SCInst* a, SCInst* b);
SCInst* BuildSwizzle(MachineSession& c, uint16_t n, SCSrcRef s, uint32_t pattern);
SCInst* BuildSwizzleTo(MachineSession& c, SCOperand* dst, SCSrcRef s, uint32_t pattern);
SCInst* BuildSwizzleTmpl(MachineSession& c, SCRegTemplate t, SCInst* a, uint32_t pattern);
SCInst* BuildSwizzleReg(MachineSession& c, int32_t reg, SCInst* a, uint32_t pattern);
SCInst* BuildSwizzleRegRefInst(MachineSession& c, int32_t reg, SCOperandRef r, SCInst* a, uint32_t pattern);

// Lane reads and writes, adds with carry, selects into numbered registers.
SCInst* BuildReadLane63To(MachineSession& c, SCOperand* dst, SCInst* a);
SCInst* BuildReadLaneRef(MachineSession& c, uint16_t n, SCOperandRef r, uint32_t lane);
SCInst* BuildWriteLaneZeroTmpl(MachineSession& c, SCRegTemplate t, SCInst* a);
SCInst* BuildWriteLaneZeroReg(MachineSession& c, uint32_t unused, int32_t reg, SCInst* a);
// Destination 1, the carry, is a scalar temporary of n dwords.
SCInst* BuildAddCarryOutReg(MachineSession& c, int32_t reg, uint16_t n, SCInst* a, SCInst* b);
SCInst* BuildAddCarryOutRegSrc(MachineSession& c, int32_t reg, uint16_t n, SCInst* a, SCSrcRef s);
SCInst* BuildAddCarryInReg(MachineSession& c, int32_t reg, SCInst* a, SCInst* b, SCOperand* carry);
SCInst* BuildAddCarryInRegSrc(MachineSession& c, int32_t reg, SCInst* a, SCSrcRef s, SCOperand* carry);
SCInst* BuildCndmaskRegInstInstRef(MachineSession& c, uint32_t unused, int32_t reg, SCSlotInst a, SCSlotInst b,
                                   SCSlotRef d);
SCInst* BuildCndmaskRegInstRefInst(MachineSession& c, int32_t reg, SCSlotInst a, SCSlotRef b, SCSlotInst d);

// Lane-shuffled forms of `op` (opcode 549): the bindings fill the slots they
// name, the value operands and the bank mask, row mask and shift count alike.
SCInst* BuildDpp1Tmpl(MachineSession& c, SCRegTemplate t, SCSlotInst a, SCSlotImm k0, SCSlotImm k1, SCSlotImm k2,
                      SCSlotImm k3, uint32_t kind, uint32_t direction, uint8_t boundsOff, uint32_t op);
SCInst* BuildDpp2Tmpl(MachineSession& c, SCRegTemplate t, SCSlotInst a, SCSlotInst b, SCSlotImm k0, SCSlotImm k1,
                      SCSlotImm k2, uint32_t kind, uint32_t direction, uint8_t boundsOff, uint32_t op);
SCInst* BuildDpp1Reg(MachineSession& c, uint32_t unused, int32_t reg, SCSlotInst a, SCSlotImm k0, SCSlotImm k1,
                     SCSlotImm k2, SCSlotImm k3, uint32_t kind, uint32_t direction, uint8_t boundsOff, uint32_t op);
SCInst* BuildDpp2Reg(MachineSession& c, uint32_t unused, int32_t reg, SCSlotInst a, SCSlotInst b, SCSlotImm k0,
                     SCSlotImm k1, SCSlotImm k2, uint32_t kind, uint32_t direction, uint8_t boundsOff, uint32_t op);

// Writes of the EXEC mask (operand kind 4, register 0, the target's size).
SCInst* BuildSetExec(MachineSession& c, uint32_t unused, uint32_t unused2, SCInst* a);
SCInst* BuildSetExecSrc(MachineSession& c, uint32_t unused, SCSrcRef s);
SCInst* BuildExecOp455Zero(MachineSession& c);
// EXEC = every lane, by the lane-mask move the caller names.
SCInst* BuildExecAllOnes(MachineSession& c, uint32_t opcode);
// Destination 0 a scalar temporary of n dwords, destination 1 EXEC.
SCInst* BuildScalarExecOp466(MachineSession& c, uint32_t unused, uint16_t n, uint8_t unused2, const SCInst* unused3,
                             SCOperand* o);
SCInst* BuildScalarExecOp340(MachineSession& c, uint32_t unused, uint16_t n, uint8_t unused2, SCInst* a, SCOperand* o);
// The EXEC save of an instruction built elsewhere, after what it has:
// destinations a scalar temporary of n dwords and EXEC, sources the
// immediate 0 (or the result of `a`) and `o`. Returns the instruction.
SCInst* AppendSaveExecDstImm(MachineSession& c, SCInst* inst, uint16_t n, SCOperand* o);
SCInst* AppendSaveExecDstInst(MachineSession& c, SCInst* inst, uint16_t n, SCInst* a, SCOperand* o);

// Constants of fixed form: an empty lane mask (opcode 63), a 64-bit scalar
// immediate (448), 1 in an M0-class temporary (447), and an export of four
// zeros to target `target` (277).
SCInst* BuildMaskZero(MachineSession& c);
SCInst* BuildScalarMove64Imm(MachineSession& c, uint16_t n, uint64_t q);
SCInst* BuildKind12One(MachineSession& c);
SCInst* BuildExportZero(MachineSession& c, int32_t target);

} // namespace sc
