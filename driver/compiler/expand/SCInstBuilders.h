#pragma once
// The builders every expansion makes its instructions with. Each one takes the
// compiler's next instruction id, then the temporary number its destination
// needs, sets the sources in slot order and returns the instruction linked to
// no block: the caller places it or buffers it.
#include "SCExpander.h"
#include "SCOperand.h"

#include <cstdint>

namespace sc {

class MachineSession;
class SCInst;

// Source slot `slot` of an instruction, copied without its modifier bits.
struct SCSrcRef {
    uint32_t slot;
    const SCInst* inst;
};
// Bindings of a source to a named slot of the new instruction.
struct SCSlotInst {
    uint32_t slot;
    SCInst* inst;
};
struct SCSlotRef {
    uint32_t slot;
    SCOperandRef ref;
};
struct SCSlotSrc {
    uint32_t slot;
    SCSrcRef src;
};
// Slot index in the low 32 bits, the immediate in the high 32 bits.
struct SCSlotImm {
    uint64_t packed;
    static SCSlotImm Of(uint32_t slot, uint32_t value) { return {slot | (static_cast<uint64_t>(value) << 32)}; }
    uint32_t Slot() const { return static_cast<uint32_t>(packed); }
    uint32_t Value() const { return static_cast<uint32_t>(packed >> 32); }
};
// An instruction's result with the absolute-value or negate bit of its slot
// set when the flag is non-zero.
struct SCModifiedInst {
    SCInst* inst;
    uint8_t flag;
};
using SCRegTemplate = SCOperandTemplate;

// Creates an instruction of the opcode with the next id. An opcode whose
// property row names no class cannot be built: the compile ends with an
// internal error, as a missing instruction would be wrong code.
SCInst* NewInstOfOpcode(MachineSession& c, uint32_t opcode);

// Generic builders: the opcode is an argument, the class comes from its row.
SCInst* BuildVectorOp1(MachineSession& c, uint32_t opc, uint16_t dwords, SCInst* a);
SCInst* BuildVectorOp1Imm(MachineSession& c, uint32_t opc, uint16_t dwords, uint32_t k);
SCInst* BuildVectorOp1FromOperand(MachineSession& c, uint32_t opc, uint16_t dwords, SCOperandRef r);
SCInst* BuildVectorOp1FromOperandSwizzled(MachineSession& c, uint32_t opc, uint16_t dwords, SCSrcRef s);
SCInst* BuildVectorOp1AbsFlag(MachineSession& c, uint32_t opc, uint16_t dwords, SCModifiedInst m);
SCInst* BuildVectorOp1FloatMode(MachineSession& c, uint32_t opc, uint16_t dwords, SCInst* a, uint8_t fm);
SCInst* BuildVectorOp1Modes(MachineSession& c, uint32_t opc, uint16_t dwords, SCInst* a, uint8_t rm, uint8_t fm);
SCInst* BuildVectorOp2(MachineSession& c, uint32_t opc, uint16_t dwords, SCInst* a, SCInst* b);
SCInst* BuildVectorOp2ImmInst(MachineSession& c, uint32_t opc, uint16_t dwords, uint32_t k, SCInst* b);
SCInst* BuildVectorOp2InstImm(MachineSession& c, uint32_t opc, uint16_t dwords, SCInst* a, uint32_t k);
SCInst* BuildVectorOp2ZeroSrc(MachineSession& c, uint32_t opc, uint16_t dwords, SCSrcRef s);
SCInst* BuildVectorOp2SrcInst(MachineSession& c, uint32_t opc, uint16_t dwords, SCSrcRef s, SCInst* b);
SCInst* BuildVectorOp2Opnd(MachineSession& c, uint32_t opc, uint16_t dwords, SCOperand* a, SCOperand* b);
SCInst* BuildVectorOp2FromOperands(MachineSession& c, uint32_t opc, uint16_t dwords, SCOperandRef a, SCOperandRef b);
SCInst* BuildVectorOp2FloatMode(MachineSession& c, uint32_t opc, uint16_t dwords, SCInst* a, SCInst* b, uint8_t fm);
SCInst* BuildVectorOp2InstImmModes(MachineSession& c, uint32_t opc, uint16_t dwords, SCInst* a, uint32_t k, uint8_t rm,
                                   uint8_t fm);
SCInst* BuildVectorOp2SrcSrcModes(MachineSession& c, uint32_t opc, uint16_t dwords, SCSrcRef a, SCSrcRef b, uint8_t ie,
                                  uint8_t fm);
SCInst* BuildVectorOp2SrcInstIeee(MachineSession& c, uint32_t opc, uint16_t dwords, SCSrcRef a, SCInst* b, uint8_t ie);
SCInst* BuildVectorOp3FloatMode(MachineSession& c, uint32_t opc, uint16_t dwords, SCInst* a, SCInst* b, SCInst* d,
                                uint8_t fm);
SCInst* BuildVectorOp3NegFloatMode(MachineSession& c, uint32_t opc, uint16_t dwords, SCModifiedInst a, SCInst* b,
                                   SCInst* d, uint8_t fm);
SCInst* BuildScalarOp1(MachineSession& c, uint32_t opc, uint16_t dwords, SCInst* a);
SCInst* BuildScalarOp1Imm(MachineSession& c, uint32_t opc, uint16_t dwords, uint32_t k);
SCInst* BuildScalarOp1FromOperand(MachineSession& c, uint32_t opc, uint16_t dwords, SCOperand* a);
SCInst* BuildScalarOp2(MachineSession& c, uint32_t opc, uint16_t dwords, SCInst* a, SCInst* b);
SCInst* BuildScalarOp2ImmInst(MachineSession& c, uint32_t opc, uint16_t dwords, uint32_t k, SCInst* b);
SCInst* BuildScalarOp2InstImm(MachineSession& c, uint32_t opc, uint16_t dwords, SCInst* a, uint32_t k);
SCInst* BuildScalarOp2SrcInst(MachineSession& c, uint32_t opc, uint16_t dwords, SCSrcRef s, SCInst* b);
SCInst* BuildScalarOp2Cond(MachineSession& c, uint32_t opc, uint16_t dwords, SCInst* a, SCInst* b, uint32_t cc);
SCInst* BuildMaskOp1(MachineSession& c, uint32_t opc, uint32_t unused, SCInst* a);
SCInst* BuildMaskOp2(MachineSession& c, uint32_t opc, uint32_t unused, SCInst* a, SCInst* b);
SCInst* BuildMaskOp2InstImm(MachineSession& c, uint32_t opc, uint32_t unused, SCInst* a, uint32_t k, uint32_t cc);
SCInst* BuildMaskCompareImmInst(MachineSession& c, uint32_t opc, uint32_t unused, uint32_t k, SCInst* b, uint32_t cc);
SCInst* BuildMaskCompareSrcZero(MachineSession& c, uint32_t opc, uint32_t unused, SCSrcRef s, uint32_t unused2,
                                uint32_t cc);
SCInst* BuildMaskCompareZeroSrc(MachineSession& c, uint32_t opc, uint32_t unused, SCSrcRef s, uint32_t cc);
SCInst* BuildMaskCompareInstSrc(MachineSession& c, uint32_t opc, uint32_t unused, SCInst* a, SCSrcRef s, uint32_t cc);
SCInst* BuildOp1To(MachineSession& c, uint32_t opc, SCOperand* dst, SCInst* a);
SCInst* BuildOp1ImmTo(MachineSession& c, uint32_t opc, SCOperand* dst, uint32_t k);
SCInst* BuildOp2To(MachineSession& c, uint32_t opc, SCOperand* dst, SCInst* a, SCInst* b);
SCInst* BuildOp2SrcInstTo(MachineSession& c, uint32_t opc, SCOperand* dst, SCSrcRef s, SCInst* b);
SCInst* BuildOp2SrcInstToIeee(MachineSession& c, uint32_t opc, SCOperand* dst, SCSrcRef s, SCInst* b, uint8_t ie);
SCInst* BuildOp2InstSrcToIeee(MachineSession& c, uint32_t opc, SCOperand* dst, SCInst* a, SCSrcRef s, uint8_t ie);
SCInst* BuildVectorOp2ToWithModifiers(MachineSession& c, uint32_t opc, SCOperand* dst, SCSrcRef s, SCInst* b,
                                      uint8_t ie, uint8_t fm, uint8_t rm, uint8_t cl, uint8_t hc, int8_t om);
SCInst* BuildOp1Tmpl(MachineSession& c, uint32_t opc, SCRegTemplate t, SCInst* a);
SCInst* BuildOp2Tmpl(MachineSession& c, uint32_t opc, SCRegTemplate t, SCInst* a, SCInst* b);
SCInst* BuildOp2TmplIeee(MachineSession& c, uint32_t opc, SCRegTemplate t, SCInst* a, SCInst* b, uint8_t ie);
SCInst* BuildOp3SrcZeroImmTmpl(MachineSession& c, uint32_t opc, SCRegTemplate t, SCSrcRef s, uint32_t unused,
                               uint32_t k);
SCInst* BuildRegOp2(MachineSession& c, uint32_t opc, int32_t reg, SCInst* a, SCInst* b);
SCInst* BuildRegOp2InstSrc(MachineSession& c, uint32_t opc, int32_t reg, SCInst* a, SCSrcRef s);
SCInst* BuildRegPairOp2Ieee(MachineSession& c, uint32_t opc, int32_t reg, SCInst* a, SCInst* b, uint8_t ie);
SCInst* BuildDppOp(MachineSession& c, uint32_t opc, SCRegTemplate t, SCSlotInst b0, SCSlotInst b1, SCSlotImm k0,
                   SCSlotImm k1, SCSlotImm k2, uint32_t kind, uint32_t direction, uint8_t boundsOff, uint32_t op);
SCInst* BuildDppOpNoDirection(MachineSession& c, uint32_t opc, SCRegTemplate t, SCSlotInst b0, SCSlotInst b1,
                              SCSlotImm k0, SCSlotImm k1, SCSlotImm k2, uint32_t kind, uint8_t boundsOff, uint32_t op);

// Stores a condition code in whichever compare class the instruction is.
void SetCondition(SCInst* inst, uint32_t cc);

// Source setters by record, for builders and expansions alike.
void SetSrc(MachineSession& c, SCInst* inst, uint32_t slot, SCOperandRef r);
void SetSrc(MachineSession& c, SCInst* inst, uint32_t slot, SCSrcRef s);
void SetSrcModified(MachineSession& c, SCInst* inst, uint32_t slot, SCModifiedInst m, bool negate);

} // namespace sc
