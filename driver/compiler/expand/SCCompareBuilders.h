#pragma once
// Builders of the compares, selects and source-modified arithmetic the target
// transforms make. `mode` is the compare mode (1 equal, 2 not equal, 3
// greater, 4 greater or equal, 5 less, 6 less or equal: source 0 against
// source 1) or, for the scalar compare-selects, their condition.
#include "SCInstBuilders.h"

#include <cstdint>

namespace sc {

// Compares into a lane mask or a scalar (opcodes 601, 607 and 583 fixed).
SCInst* BuildMaskOp2Mode(MachineSession& c, uint32_t opc, SCInst* a, SCInst* b, uint32_t mode);
SCInst* BuildCompareNegSrc1(MachineSession& c, SCInst* a, SCModifiedInst b, uint32_t mode);
SCInst* BuildCompareAbsSrc0(MachineSession& c, SCModifiedInst a, SCInst* b, uint32_t mode);
SCInst* BuildScalarCompareImm1(MachineSession& c, uint16_t n, SCInst* a, uint32_t mode);
SCInst* BuildVectorCompare4(MachineSession& c, uint16_t n, uint32_t k, SCInst* a, SCInst* b, SCInst* d, uint32_t mode);

// Scalar compare-selects: a with 0 or 1, then the two choices (62 fixed).
SCInst* BuildScalarOp1Imm3Mode(MachineSession& c, uint32_t opc, uint16_t n, SCInst* a, uint32_t p, uint32_t q,
                               uint32_t cc);
SCInst* BuildScalarCompareSelect0(MachineSession& c, SCInst* a, SCInst* b, SCInst* d, uint32_t cc);
SCInst* BuildScalarCompareSelect1(MachineSession& c, SCInst* a, SCInst* b, uint32_t cc);

// Arithmetic with negated sources (539 and 700), the clamp bit of the output
// control word and the output modifier (783).
SCInst* BuildVectorOp3NegSrc0(MachineSession& c, uint16_t n, SCModifiedInst a, SCInst* b, SCInst* d);
SCInst* BuildVectorOp2NegSrc1(MachineSession& c, uint16_t n, SCInst* a, SCModifiedInst b);
SCInst* BuildVectorOp2NegBoth(MachineSession& c, uint16_t n, SCModifiedInst a, SCModifiedInst b);
SCInst* BuildVectorOp3NegSrc1OutFlag(MachineSession& c, uint16_t n, SCInst* a, SCModifiedInst b, SCInst* d, bool clamp);
SCInst* BuildVectorOp3OutFlag(MachineSession& c, uint16_t n, SCInst* a, SCInst* b, SCInst* d, bool clamp);
SCInst* BuildVectorOp2FloatModifiers(MachineSession& c, uint16_t n, SCInst* a, float f, bool clamp, int8_t omod);

} // namespace sc
