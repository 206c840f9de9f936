/*
 * Makes single machine instructions out of nested build steps. The innermost call creates the
 * instruction with its destination, and each call around it adds one source, so sources read from
 * the inside out. Forms that write EXEC or a carry add those destinations before the first source.
 * The select and lane-shuffled forms instead take bindings that carry their own slot. Parameters
 * without a name are not read, so their values have no effect on the result.
 */
#include "SCLaneBuilders.h"

#include "IRContext.h"
#include "SCInst.h"
#include "SCInstBuildSteps.h"
#include "SCInstHsaMem.h"

namespace sc {

using namespace build;

namespace {

// Opcode numbers. The destination size has to match the opcode: the builders below pair kMove,
// kSwizzle, kWriteLane, kSelect and both adds with 4-byte registers, but kMove64 and kMerge with
// 8-byte ones.
constexpr uint32_t kMove = 824, kMove64 = 825, kMerge = 307, kSwizzle = 126;
constexpr uint32_t kReadLane = 923, kWriteLane = 996, kAddCarryOut = 537, kAddCarryIn = 536;
constexpr uint32_t kSelect = 609, kDpp = 549;
// A lane index, not an opcode: lanes count from 0, so 63 is the last of 64.
constexpr uint32_t kLastLane = 63;

// Records the pattern in offset0, which only a data-share instruction has. For an instruction of
// another class the cast gives null and the instruction is returned unchanged, without the
// pattern.
SCInst* Pattern(SCInst* inst, uint32_t pattern) {
    if (auto* ds = dynamic_cast<SCInstDataShare*>(inst)) ds->offset0 = pattern;
    return inst;
}
// The EXEC mask as the next destination.
SCInst* AddExec(MachineSession& c, SCInst* inst) {
    // The current count is the next free index: EXEC becomes destination 0 of a fresh instruction,
    // and destination 1 once a scalar temporary has been set.
    SetDstOperandOfKind({OPERAND_EXEC, -1, 0}, c, inst, inst->GetDstCount());
    return inst;
}
SCInst* Exec(MachineSession& c, uint32_t opc) { return AddExec(c, NewInstOfOpcode(c, opc)); }
// A scalar temporary destination and then EXEC.
SCInst* ScalarThenExec(MachineSession& c, uint32_t opc, uint16_t n) { return AddExec(c, Scalar(c, opc, n)); }
// A numbered register and then a scalar temporary carry.
SCInst* RegThenCarry(MachineSession& c, int32_t reg, uint16_t n) {
    // The caller picks the number of the sum's register, while the carry draws a fresh number on
    // each call. Whoever consumes the carry has to fetch it from destination 1 of the returned
    // instruction.
    SCInst* inst = Reg(c, kAddCarryOut, reg, 4);
    // Sizes are in bytes and n in dwords: n = 2 gives an 8-byte carry, which has one bit for each
    // of 64 lanes.
    inst->SetDst(inst->GetDstCount(), OPERAND_SCALAR_TEMP,
                 static_cast<int32_t>(ir::NextRegNumber(c, OPERAND_SCALAR_TEMP)), static_cast<uint16_t>(n * 4u));
    return inst;
}

// Shared by the template and the numbered-register forms, which differ only in the destination
// they pass in. Both this and Dpp2 make five bindings: one value and four immediates here, two
// values and three immediates there.
SCInst* Dpp1(SCInst* inst, SCSlotInst a, SCSlotImm k0, SCSlotImm k1, SCSlotImm k2, SCSlotImm k3, uint32_t kind,
             uint32_t direction, uint8_t boundsOff, uint32_t op) {
    Bind(inst, a);
    for (SCSlotImm k : {k0, k1, k2, k3}) Bind(inst, k);
    // The direction is passed by address. It points at this call's own copy of the parameter,
    // which lives only until the return.
    SetDppFields(inst, kind, &direction, boundsOff, op);
    return inst;
}
SCInst* Dpp2(SCInst* inst, SCSlotInst a, SCSlotInst b, SCSlotImm k0, SCSlotImm k1, SCSlotImm k2, uint32_t kind,
             uint32_t direction, uint8_t boundsOff, uint32_t op) {
    Bind(inst, a);
    Bind(inst, b);
    for (SCSlotImm k : {k0, k1, k2}) Bind(inst, k);
    SetDppFields(inst, kind, &direction, boundsOff, op);
    return inst;
}

} // namespace

SCInst* BuildMoveReg(MachineSession& c, int32_t reg, SCInst* a) { return Src(Reg(c, kMove, reg, 4), a); }
SCInst* BuildMoveRegImm(MachineSession& c, int32_t reg, uint32_t k) { return Imm(Reg(c, kMove, reg, 4), k); }
SCInst* BuildMoveImmTmpl(MachineSession& c, SCRegTemplate t, uint32_t k) { return Imm(Tmpl(c, kMove, t), k); }
// The immediate comes first in the sources and the result of `a` second.
SCInst* BuildMoveImmInstTmpl(MachineSession& c, uint32_t, SCRegTemplate t, uint32_t k, SCInst* a) {
    return Src(Imm(Tmpl(c, kMove, t), k), a);
}
SCInst* BuildMove64RegImm(MachineSession& c, int32_t reg, uint64_t q) { return Imm64(Reg(c, kMove64, reg, 8), q); }
// Takes the value as a double, whereas BuildMove64RegImm takes a 64-bit integer as it stands. Both
// fill an 8-byte register.
SCInst* BuildMove64RegF64(MachineSession& c, int32_t reg, double d) {
    SCInst* inst = Reg(c, kMove64, reg, 8);
    inst->SetSrcImmedDouble(inst->SrcSlotCount(), d);
    return inst;
}
// `a` comes before `b`, and the 8-byte destination has room for two dwords, so swapping the
// arguments changes the result.
SCInst* BuildMergeReg(MachineSession& c, uint32_t, int32_t reg, SCInst* a, SCInst* b) {
    return Src(Src(Reg(c, kMerge, reg, 8), a), b);
}
// The swizzle builders differ in where the destination and source come from. Pattern is applied
// last in each, since it needs the finished instruction and is no source operand.
SCInst* BuildSwizzle(MachineSession& c, uint16_t n, SCSrcRef s, uint32_t pattern) {
    return Pattern(Copy(c, Vector(c, kSwizzle, n), s), pattern);
}
SCInst* BuildSwizzleTo(MachineSession& c, SCOperand* dst, SCSrcRef s, uint32_t pattern) {
    return Pattern(Copy(c, To(c, kSwizzle, dst), s), pattern);
}
SCInst* BuildSwizzleTmpl(MachineSession& c, SCRegTemplate t, SCInst* a, uint32_t pattern) {
    return Pattern(Src(Tmpl(c, kSwizzle, t), a), pattern);
}
SCInst* BuildSwizzleReg(MachineSession& c, int32_t reg, SCInst* a, uint32_t pattern) {
    return Pattern(Src(Reg(c, kSwizzle, reg, 4), a), pattern);
}
// The one swizzle here with two sources: the referenced operand first, then the result of `a`.
SCInst* BuildSwizzleRegRefInst(MachineSession& c, int32_t reg, SCOperandRef r, SCInst* a, uint32_t pattern) {
    return Pattern(Src(Ref(c, Reg(c, kSwizzle, reg, 4), r), a), pattern);
}

// The lane number is an immediate in the second source, after the value that is read.
SCInst* BuildReadLane63To(MachineSession& c, SCOperand* dst, SCInst* a) {
    return Imm(Src(To(c, kReadLane, dst), a), kLastLane);
}
SCInst* BuildReadLaneRef(MachineSession& c, uint16_t n, SCOperandRef r, uint32_t lane) {
    return Imm(Ref(c, Scalar(c, kReadLane, n), r), lane);
}
// The 0 goes in the second source, the position that holds the lane number in the read builders
// above.
SCInst* BuildWriteLaneZeroTmpl(MachineSession& c, SCRegTemplate t, SCInst* a) {
    return Imm(Src(Tmpl(c, kWriteLane, t), a), 0);
}
SCInst* BuildWriteLaneZeroReg(MachineSession& c, uint32_t, int32_t reg, SCInst* a) {
    return Imm(Src(Reg(c, kWriteLane, reg, 4), a), 0);
}
// Low half of a wide add. For 0xFFFFFFFF + 1 the 4-byte sum is 0 and the carry bit of that lane is
// set, which BuildAddCarryInReg then has to receive as its `carry`.
SCInst* BuildAddCarryOutReg(MachineSession& c, int32_t reg, uint16_t n, SCInst* a, SCInst* b) {
    return Src(Src(RegThenCarry(c, reg, n), a), b);
}
SCInst* BuildAddCarryOutRegSrc(MachineSession& c, int32_t reg, uint16_t n, SCInst* a, SCSrcRef s) {
    return Copy(c, Src(RegThenCarry(c, reg, n), a), s);
}
// High half of a wide add. The carry comes last, after both addends, and this form has no carry
// destination of its own, so a chain of adds ends here.
SCInst* BuildAddCarryInReg(MachineSession& c, int32_t reg, SCInst* a, SCInst* b, SCOperand* carry) {
    return Opnd(Src(Src(Reg(c, kAddCarryIn, reg, 4), a), b), carry);
}
SCInst* BuildAddCarryInRegSrc(MachineSession& c, int32_t reg, SCInst* a, SCSrcRef s, SCOperand* carry) {
    return Opnd(Copy(c, Src(Reg(c, kAddCarryIn, reg, 4), a), s), carry);
}
// The source positions come from the bindings and not from the order of the parameters. The
// reference needs the session to be bound, the instruction results do not.
SCInst* BuildCndmaskRegInstInstRef(MachineSession& c, uint32_t, int32_t reg, SCSlotInst a, SCSlotInst b, SCSlotRef d) {
    SCInst* inst = Reg(c, kSelect, reg, 4);
    Bind(inst, a);
    Bind(inst, b);
    Bind(c, inst, d);
    return inst;
}
SCInst* BuildCndmaskRegInstRefInst(MachineSession& c, int32_t reg, SCSlotInst a, SCSlotRef b, SCSlotInst d) {
    SCInst* inst = Reg(c, kSelect, reg, 4);
    Bind(inst, a);
    Bind(c, inst, b);
    Bind(inst, d);
    return inst;
}

SCInst* BuildDpp1Tmpl(MachineSession& c, SCRegTemplate t, SCSlotInst a, SCSlotImm k0, SCSlotImm k1, SCSlotImm k2,
                      SCSlotImm k3, uint32_t kind, uint32_t direction, uint8_t boundsOff, uint32_t op) {
    return Dpp1(Tmpl(c, kDpp, t), a, k0, k1, k2, k3, kind, direction, boundsOff, op);
}
SCInst* BuildDpp2Tmpl(MachineSession& c, SCRegTemplate t, SCSlotInst a, SCSlotInst b, SCSlotImm k0, SCSlotImm k1,
                      SCSlotImm k2, uint32_t kind, uint32_t direction, uint8_t boundsOff, uint32_t op) {
    return Dpp2(Tmpl(c, kDpp, t), a, b, k0, k1, k2, kind, direction, boundsOff, op);
}
SCInst* BuildDpp1Reg(MachineSession& c, uint32_t, int32_t reg, SCSlotInst a, SCSlotImm k0, SCSlotImm k1, SCSlotImm k2,
                     SCSlotImm k3, uint32_t kind, uint32_t direction, uint8_t boundsOff, uint32_t op) {
    return Dpp1(Reg(c, kDpp, reg, 4), a, k0, k1, k2, k3, kind, direction, boundsOff, op);
}
SCInst* BuildDpp2Reg(MachineSession& c, uint32_t, int32_t reg, SCSlotInst a, SCSlotInst b, SCSlotImm k0, SCSlotImm k1,
                     SCSlotImm k2, uint32_t kind, uint32_t direction, uint8_t boundsOff, uint32_t op) {
    return Dpp2(Reg(c, kDpp, reg, 4), a, b, k0, k1, k2, kind, direction, boundsOff, op);
}

// Opcode 448 also serves BuildScalarMove64Imm; it is the EXEC destination that makes this one
// change the active lanes.
SCInst* BuildSetExec(MachineSession& c, uint32_t, uint32_t, SCInst* a) { return Src(Exec(c, 448), a); }
SCInst* BuildSetExecSrc(MachineSession& c, uint32_t, SCSrcRef s) { return Copy(c, Exec(c, 448), s); }
SCInst* BuildExecOp455Zero(MachineSession& c) { return Imm(Imm(Exec(c, 455), 0), 0); }
// All 64 bits are set, one for each lane. The opcode is left to the caller, and EXEC is the only
// destination.
SCInst* BuildExecAllOnes(MachineSession& c, uint32_t opcode) { return Imm64(Exec(c, opcode), ~uint64_t{0}); }
// The immediate 0 is the first source and `o` the second; BuildScalarExecOp340 puts the result of
// `a` where the 0 is.
SCInst* BuildScalarExecOp466(MachineSession& c, uint32_t, uint16_t n, uint8_t, const SCInst*, SCOperand* o) {
    return Opnd(Imm(ScalarThenExec(c, 466, n), 0), o);
}
SCInst* BuildScalarExecOp340(MachineSession& c, uint32_t, uint16_t n, uint8_t, SCInst* a, SCOperand* o) {
    return Opnd(Src(ScalarThenExec(c, 340, n), a), o);
}

namespace {

// Works on an instruction that may already have destinations, and adds after them. With none, the
// temporary is destination 0 and EXEC destination 1; with one, they become 1 and 2.
SCInst* SaveExecDst(MachineSession& c, SCInst* inst, uint16_t n) {
    inst->SetDst(inst->GetDstCount(), OPERAND_SCALAR_TEMP,
                 static_cast<int32_t>(ir::NextRegNumber(c, OPERAND_SCALAR_TEMP)), static_cast<uint16_t>(n * 4u));
    return AddExec(c, inst);
}

} // namespace

SCInst* AppendSaveExecDstImm(MachineSession& c, SCInst* inst, uint16_t n, SCOperand* o) {
    return Opnd(Imm(SaveExecDst(c, inst, n), 0), o);
}
SCInst* AppendSaveExecDstInst(MachineSession& c, SCInst* inst, uint16_t n, SCInst* a, SCOperand* o) {
    return Opnd(Src(SaveExecDst(c, inst, n), a), o);
}

SCInst* BuildMaskZero(MachineSession& c) { return Imm64(Mask(c, 63), 0); }
SCInst* BuildScalarMove64Imm(MachineSession& c, uint16_t n, uint64_t q) { return Imm64(Scalar(c, 448, n), q); }
SCInst* BuildKind12One(MachineSession& c) { return Imm(WithTemp(c, 447, OPERAND_KIND_12, 1), 1); }
// The export target travels in the register number of the destination, so no register is
// allocated.
SCInst* BuildExportZero(MachineSession& c, int32_t target) {
    SCInst* inst = NewInstOfOpcode(c, 277);
    inst->SetDst(0, OPERAND_PARAM_EXPORT, target, 4);
    // An export has four channels, and each pass appends one zero, filling slots 0 to 3.
    for (int i = 0; i < 4; ++i) Imm(inst, 0);
    return inst;
}

} // namespace sc
