#pragma once
// Builders of one fixed opcode each: the selects, bitwise steps, float
// arithmetic with fixed constants, compares and merges that the expansion
// sequences are made of. Same numbering, destinations and argument records as
// the generic builders; arguments a builder ignores are kept so that every
// caller passes the same shape.
#include "SCInstBuilders.h"

#include <cstdint>

namespace sc {

// Selects (609): the three bindings name the slots they fill.
SCInst* BuildVectorCndmask(MachineSession& c, uint16_t n, SCSlotInst a, SCSlotRef b, SCSlotInst d);
SCInst* BuildVectorCndmaskImm(MachineSession& c, uint16_t n, SCSlotInst a, SCSlotImm b, SCSlotImm d);
SCInst* BuildVectorCndmaskInstImmInst(MachineSession& c, uint16_t n, SCSlotInst a, SCSlotImm b, SCSlotInst d);
SCInst* BuildVectorCndmaskInstInstImm(MachineSession& c, uint16_t n, SCSlotInst a, SCSlotInst b, SCSlotImm d);
SCInst* BuildVectorCndmaskRefs(MachineSession& c, uint16_t n, SCSlotInst a, SCSlotRef b, SCSlotRef d);

// Bitwise, shift and permute.
SCInst* BuildVectorAndImm(MachineSession& c, uint16_t n, SCOperandRef r, uint32_t k);
SCInst* BuildVectorAndSrcImm(MachineSession& c, uint16_t n, SCSrcRef s, uint32_t k);
SCInst* BuildSignBitOfSrc(MachineSession& c, uint16_t n, SCSrcRef s);
SCInst* BuildBfiMantissaHigh(MachineSession& c, uint16_t n, SCOperandRef r);
SCInst* BuildPermTo(MachineSession& c, SCOperand* dst, SCOperand* a, SCOperand* b);
SCInst* BuildLshl64OneSrc(MachineSession& c, uint16_t n, SCSrcRef s);
SCInst* BuildVectorOp738SrcOne(MachineSession& c, uint16_t n, SCSrcRef s);
SCInst* BuildScalarAnd64OpndSrc(MachineSession& c, uint16_t n, SCOperand* a, SCSrcRef s);

// 32-bit float arithmetic.
SCInst* BuildAddF32NegF32(MachineSession& c, uint16_t n, SCModifiedInst m, float f, uint8_t rm, uint8_t fm);
SCInst* BuildAddF32NegImm(MachineSession& c, uint16_t n, SCModifiedInst m, uint32_t k, uint8_t rm, uint8_t fm);
SCInst* BuildAddF32MinusHalfPi(MachineSession& c, uint16_t n, SCInst* a, uint32_t unused, uint8_t rm, uint8_t fm);
SCInst* BuildAddF32HalfPi(MachineSession& c, uint16_t n, SCInst* a, uint32_t unused, uint8_t rm);
SCInst* BuildMulF32Imm(MachineSession& c, uint16_t n, float f, SCInst* a, uint8_t fm);
SCInst* BuildOp840Modes(MachineSession& c, uint16_t n, SCInst* a, SCInst* b, uint8_t rm, uint8_t fm);
SCInst* BuildOp840Round(MachineSession& c, uint16_t n, SCInst* a, SCInst* b, uint8_t rm);
SCInst* BuildF32Op3NegImm(MachineSession& c, uint16_t n, SCModifiedInst m, SCInst* a, float f, uint8_t fm);
SCInst* BuildOp766PolyA(MachineSession& c, uint16_t n, SCInst* a, uint32_t unused, uint8_t rm);
SCInst* BuildOp766PolyB(MachineSession& c, uint16_t n, SCInst* a, uint32_t unused, uint8_t rm);
SCInst* BuildOp766InstInstImm(MachineSession& c, uint16_t n, SCInst* a, SCInst* b, uint32_t k, uint8_t rm);
SCInst* BuildOp766InstInstF32(MachineSession& c, uint16_t n, SCInst* a, SCInst* b, float f, uint8_t rm);
SCInst* BuildRcpSrc(MachineSession& c, uint16_t n, SCSrcRef s, uint8_t rm);

// 64-bit float arithmetic.
SCInst* BuildAddF64AbsNeg(MachineSession& c, uint16_t n, SCModifiedInst a, SCModifiedInst b, uint8_t rm, uint8_t fm);
SCInst* BuildAddF64TwoPow52(MachineSession& c, uint16_t n, SCInst* a, uint32_t unused, uint8_t rm, uint8_t fm);
SCInst* BuildAddF64Neg(MachineSession& c, uint16_t n, SCInst* a, SCModifiedInst b, uint8_t rm, uint8_t fm);
SCInst* BuildAddF64ZeroNeg(MachineSession& c, uint16_t n, SCModifiedInst b, uint8_t rm, uint8_t fm);
SCInst* BuildMulF64Imm(MachineSession& c, uint16_t n, double d, SCInst* a, uint8_t fm);
SCInst* BuildF64Op3(MachineSession& c, uint16_t n, SCInst* a, SCInst* b, SCInst* d, uint8_t rm, uint8_t fm);
SCInst* BuildF64Op3NegImm(MachineSession& c, uint16_t n, SCModifiedInst m, SCInst* a, double d, uint8_t fm);
SCInst* BuildVectorOp706Abs(MachineSession& c, uint16_t n, SCModifiedInst m, uint8_t rm, uint8_t fm);
SCInst* BuildVectorOp632TwoPow32(MachineSession& c, uint16_t n, uint8_t fm);

// Compares and compare-selects; the lane-mask builders ignore their first
// argument, which stands where the others take a dword count.
SCInst* BuildCompareF64ExponentMask(MachineSession& c, uint32_t unused, SCInst* a, uint32_t cc);
SCInst* BuildCompareRefZero(MachineSession& c, uint32_t unused, SCOperandRef r, uint32_t unused2, uint32_t cc);
SCInst* BuildCompareF32SrcImm(MachineSession& c, uint32_t unused, SCSrcRef s, float f, uint32_t cc);
SCInst* BuildCompareF32SrcSrc(MachineSession& c, uint32_t unused, SCSrcRef a, SCSrcRef b, uint32_t cc, uint8_t fm);
SCInst* BuildCompareF32SrcZero(MachineSession& c, uint32_t unused, SCSrcRef s, uint32_t unused2, uint32_t cc,
                               uint8_t fm);
SCInst* BuildCompare64ZeroTo(MachineSession& c, SCOperand* dst, SCInst* a, uint32_t cc);
SCInst* BuildVectorCmpselImm3(MachineSession& c, uint16_t n, SCInst* a, float f0, float f1, float f2, uint32_t cc,
                              uint8_t fm);
SCInst* BuildVectorCmpselInstImmInst(MachineSession& c, uint16_t n, SCInst* a, float f, SCInst* b, uint32_t unused,
                                     uint32_t cc, uint8_t fm);
SCInst* BuildVectorCmpselTo(MachineSession& c, SCOperand* dst, SCInst* a, float f, SCInst* b, SCInst* d, uint32_t cc,
                            uint8_t fm);
SCInst* BuildScalarCmpselZero(MachineSession& c, uint32_t unused, uint16_t n, SCInst* a, uint32_t unused2, SCInst* b,
                              SCInst* d, uint32_t cc);

// Packed, merge and the halves of opcode 793.
SCInst* BuildPackedAddF16SrcsTo(MachineSession& c, SCOperand* dst, uint32_t unused, SCSrcRef a, SCSrcRef b);
SCInst* BuildMergeTo(MachineSession& c, SCOperand* dst, SCOperandRef a, SCOperandRef b);
SCInst* BuildMergeScalarSrc(MachineSession& c, uint16_t n, SCSrcRef s);
// Both take bits 0-26 of their flags word from `flagsFrom`, keeping their own
// bits 27-31.
SCInst* BuildOpcode791(MachineSession& c, uint32_t unused, uint16_t n, SCOperandRef r, uint32_t unused2,
                       SCInst* flagsFrom);
SCInst* BuildOpcode792To(MachineSession& c, SCOperand* dst, SCOperandRef r, SCOperand* o, SCInst* flagsFrom);

} // namespace sc
