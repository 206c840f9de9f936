/*
 * Makes arithmetic, kind-12 and control instructions by nesting build steps. The inner call
 * creates the instruction with its destination, and the outer calls append sources in order, so
 * the nesting fixes which operand is which.
 */
#include "SCValueBuilders.h"

#include "SCInst.h"
#include "SCInstBuildSteps.h"

namespace sc {

using namespace build;

namespace {

constexpr uint32_t kOp534 = 534, kMadU24 = 773, kShl = 741, kMove = 824, kAdd = 545;
constexpr uint32_t kScalarAdd = 330, kScalarShl = 431, kOp322 = 322;

// Appends at the current source count, so it can follow other steps.
SCInst* Float(SCInst* inst, float f) {
    inst->SetSrcImmedFloat(inst->SrcSlotCount(), f);
    return inst;
}
// The destination names no register but still has a size in bytes: n = 2 gives 8.
SCInst* Control(MachineSession& c, uint32_t opc, uint16_t n) {
    SCInst* inst = NewInstOfOpcode(c, opc);
    inst->SetDst(inst->GetDstCount(), OPERAND_NONE, 0, static_cast<uint16_t>(n * 4u));
    return inst;
}
SCInst* Kind12(MachineSession& c, uint32_t opc) { return WithTemp(c, opc, OPERAND_KIND_12, 1); }

} // namespace

SCInst* BuildVectorOp0(MachineSession& c, uint32_t opc, uint16_t n) { return Vector(c, opc, n); }
SCInst* BuildVectorOp3Insts(MachineSession& c, uint32_t opc, uint16_t n, SCInst* a, SCInst* b, SCInst* d) {
    return Src(Src(Src(Vector(c, opc, n), a), b), d);
}
SCInst* BuildVectorOp2InstFloat(MachineSession& c, uint32_t opc, uint16_t n, SCInst* a, float f) {
    return Float(Src(Vector(c, opc, n), a), f);
}
SCInst* BuildVectorOp2InstOperand(MachineSession& c, uint32_t opc, uint16_t n, SCInst* a, SCOperand* o) {
    return Opnd(Src(Vector(c, opc, n), a), o);
}
SCInst* BuildVectorOp1Float(MachineSession& c, uint32_t opc, uint16_t n, float f) {
    return Float(Vector(c, opc, n), f);
}
SCInst* BuildVectorOp534Imm1(MachineSession& c, uint16_t n, SCInst* a, SCInst* b) {
    return Imm(Src(Src(Vector(c, kOp534, n), a), b), 1);
}
// Computes a * k + b from 24-bit factors, so `a` and k must fit in 24 bits: 5 * 16 + 8 = 88.
SCInst* BuildVectorMadU24Imm(MachineSession& c, uint16_t n, SCInst* a, uint32_t k, SCInst* b) {
    return Src(Imm(Src(Vector(c, kMadU24, n), a), k), b);
}
// Both sources are immediates, the value first: k = 3 gives 3 << 4 = 48.
SCInst* BuildVectorShlImmImm(MachineSession& c, uint16_t n, uint32_t k) { return Imm(Imm(Vector(c, kShl, n), k), 4); }
SCInst* BuildVectorMoveOperand(MachineSession& c, uint16_t n, SCOperand* o) { return Opnd(Vector(c, kMove, n), o); }
SCInst* BuildVectorAddOperandInst(MachineSession& c, uint16_t n, SCOperand* o, SCInst* b) {
    return Src(Opnd(Vector(c, kAdd, n), o), b);
}

// The immediate precedes the instruction's result.
SCInst* BuildScalarAddImmInst(MachineSession& c, uint16_t n, uint32_t k, SCInst* a) {
    return Src(Imm(Scalar(c, kScalarAdd, n), k), a);
}
SCInst* BuildKind12Op1(MachineSession& c, uint32_t opc, SCInst* a) { return Src(Kind12(c, opc), a); }
// The shift amount is the second source, so the result is twice `a`: 3 becomes 6.
SCInst* BuildKind12ShiftOne(MachineSession& c, SCInst* a) { return Imm(Src(Kind12(c, kScalarShl), a), 1); }

SCInst* BuildControlOp1(MachineSession& c, uint32_t opc, uint16_t n, SCInst* a) { return Src(Control(c, opc, n), a); }
SCInst* BuildInternalOp322(MachineSession& c, uint16_t n, SCInst* a, SCInst* b) {
    return Src(Src(Control(c, kOp322, n), a), b);
}

} // namespace sc
