/*
 * Makes compares, selects and source-modified arithmetic by nesting small steps that each take an
 * instruction and hand it back. The innermost call runs first and creates the instruction; the
 * sources follow in slot order, and the condition or the output controls are set last. A builder
 * therefore reads from the inside out, and moving a step changes which operand lands in which
 * slot.
 */
#include "SCCompareBuilders.h"

#include "SCInst.h"
#include "SCInstBuildSteps.h"
#include "SCInstVectorAlu.h"

namespace sc {

using namespace build;

namespace {

constexpr uint32_t kCompare = 601, kCompareUnsigned = 607, kCompare4 = 583, kSelect = 62;
constexpr uint32_t kSub = 539, kFma = 700, kScaled = 783;

// The slot index is the source count read at the call, so the modified source goes right behind
// those already present: 0 while there are none, 1 after one.
SCInst* Modified(MachineSession& c, SCInst* inst, SCModifiedInst m, bool negate) {
    SetSrcModified(c, inst, inst->SrcSlotCount(), m, negate);
    return inst;
}
// Clamp is written even when false, whereas a null omod leaves the modifier as it was. An
// instruction that is not a vector ALU one comes back with neither applied.
SCInst* Output(SCInst* inst, bool clamp, const int8_t* omod) {
    if (SCInstVectorAlu* alu = inst->AsVectorAlu()) {
        alu->SetClamp(clamp);
        if (omod != nullptr) alu->omod = *omod;
    }
    return inst;
}

} // namespace

SCInst* BuildMaskOp2Mode(MachineSession& c, uint32_t opc, SCInst* a, SCInst* b, uint32_t mode) {
    return Cond(Src(Src(Mask(c, opc), a), b), mode);
}
SCInst* BuildCompareNegSrc1(MachineSession& c, SCInst* a, SCModifiedInst b, uint32_t mode) {
    return Cond(Modified(c, Src(Mask(c, kCompare), a), b, true), mode);
}
SCInst* BuildCompareAbsSrc0(MachineSession& c, SCModifiedInst a, SCInst* b, uint32_t mode) {
    return Cond(Src(Modified(c, Mask(c, kCompare), a, false), b), mode);
}
SCInst* BuildScalarCompareImm1(MachineSession& c, uint16_t n, SCInst* a, uint32_t mode) {
    return Cond(Imm(Src(Scalar(c, kCompareUnsigned, n), a), 1), mode);
}
// The immediate k goes in first, which puts a, b and d behind it.
SCInst* BuildVectorCompare4(MachineSession& c, uint16_t n, uint32_t k, SCInst* a, SCInst* b, SCInst* d, uint32_t mode) {
    return Cond(Src(Src(Src(Imm(Vector(c, kCompare4, n), k), a), b), d), mode);
}

SCInst* BuildScalarOp1Imm3Mode(MachineSession& c, uint32_t opc, uint16_t n, SCInst* a, uint32_t p, uint32_t q,
                               uint32_t cc) {
    return Cond(Imm(Imm(Imm(Src(Scalar(c, opc, n), a), 0), p), q), cc);
}
SCInst* BuildScalarCompareSelect0(MachineSession& c, SCInst* a, SCInst* b, SCInst* d, uint32_t cc) {
    return Cond(Src(Src(Imm(Src(Mask(c, kSelect), a), 0), b), d), cc);
}
// The sources run a, 1, b, 0: the second choice is a constant 0 where BuildScalarCompareSelect0
// takes it from d.
SCInst* BuildScalarCompareSelect1(MachineSession& c, SCInst* a, SCInst* b, uint32_t cc) {
    return Cond(Imm(Src(Imm(Src(Mask(c, kSelect), a), 1), b), 0), cc);
}

SCInst* BuildVectorOp3NegSrc0(MachineSession& c, uint16_t n, SCModifiedInst a, SCInst* b, SCInst* d) {
    return Src(Src(Modified(c, Vector(c, kFma, n), a, true), b), d);
}
SCInst* BuildVectorOp2NegSrc1(MachineSession& c, uint16_t n, SCInst* a, SCModifiedInst b) {
    return Modified(c, Src(Vector(c, kSub, n), a), b, true);
}
SCInst* BuildVectorOp2NegBoth(MachineSession& c, uint16_t n, SCModifiedInst a, SCModifiedInst b) {
    return Modified(c, Modified(c, Vector(c, kSub, n), a, true), b, true);
}
SCInst* BuildVectorOp3NegSrc1OutFlag(MachineSession& c, uint16_t n, SCInst* a, SCModifiedInst b, SCInst* d,
                                     bool clamp) {
    return Output(Src(Modified(c, Src(Vector(c, kFma, n), a), b, true), d), clamp, nullptr);
}
SCInst* BuildVectorOp3OutFlag(MachineSession& c, uint16_t n, SCInst* a, SCInst* b, SCInst* d, bool clamp) {
    return Output(Src(Src(Src(Vector(c, kFma, n), a), b), d), clamp, nullptr);
}
SCInst* BuildVectorOp2FloatModifiers(MachineSession& c, uint16_t n, SCInst* a, float f, bool clamp, int8_t omod) {
    SCInst* inst = Src(Vector(c, kScaled, n), a);
    // The count is read after a is in, so f lands behind it.
    inst->SetSrcImmedFloat(inst->SrcSlotCount(), f);
    return Output(inst, clamp, &omod);
}

} // namespace sc
