#pragma once
// Builders of plain value instructions the target transforms make: vector and
// scalar arithmetic on instructions, operands and immediates, kind-12 scalar
// values and register-less control instructions. None of them sets a field.
#include "SCInstBuilders.h"

#include <cstdint>

namespace sc {

// Vector temporaries of n dwords; `opc` is looked up in the opcode table.
SCInst* BuildVectorOp0(MachineSession& c, uint32_t opc, uint16_t n);
SCInst* BuildVectorOp3Insts(MachineSession& c, uint32_t opc, uint16_t n, SCInst* a, SCInst* b, SCInst* d);
SCInst* BuildVectorOp2InstFloat(MachineSession& c, uint32_t opc, uint16_t n, SCInst* a, float f);
SCInst* BuildVectorOp2InstOperand(MachineSession& c, uint32_t opc, uint16_t n, SCInst* a, SCOperand* o);
SCInst* BuildVectorOp1Float(MachineSession& c, uint32_t opc, uint16_t n, float f);
// Fixed opcodes: 534 with an immediate 1, 773 (24-bit multiply-add), 741
// (shift of k by 4), 824 (move), 545 (add).
SCInst* BuildVectorOp534Imm1(MachineSession& c, uint16_t n, SCInst* a, SCInst* b);
SCInst* BuildVectorMadU24Imm(MachineSession& c, uint16_t n, SCInst* a, uint32_t k, SCInst* b);
SCInst* BuildVectorShlImmImm(MachineSession& c, uint16_t n, uint32_t k);
SCInst* BuildVectorMoveOperand(MachineSession& c, uint16_t n, SCOperand* o);
SCInst* BuildVectorAddOperandInst(MachineSession& c, uint16_t n, SCOperand* o, SCInst* b);

// Scalar values: an add of k (330), kind-12 results of `opc` and of a shift
// left by one (431).
SCInst* BuildScalarAddImmInst(MachineSession& c, uint16_t n, uint32_t k, SCInst* a);
SCInst* BuildKind12Op1(MachineSession& c, uint32_t opc, SCInst* a);
SCInst* BuildKind12ShiftOne(MachineSession& c, SCInst* a);

// Register-less control destinations (kind 0, number 0, n dwords).
SCInst* BuildControlOp1(MachineSession& c, uint32_t opc, uint16_t n, SCInst* a);
SCInst* BuildInternalOp322(MachineSession& c, uint16_t n, SCInst* a, SCInst* b);

} // namespace sc
