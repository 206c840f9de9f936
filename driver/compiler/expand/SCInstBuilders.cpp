/*
 * Builds single instructions from an opcode, a destination form, sources and mode fields. Most
 * builders are nested calls read from the inside out: a destination step creates the instruction,
 * each source step fills the next free slot, and Cond or Modes write fields last. The chained
 * steps return the instruction they were given, which is what lets them nest. The nesting also
 * fixes slot order, so regrouping the calls changes which operand ends up where. The DPP builders
 * differ in that their sources name their slots.
 */
#include "SCInstBuilders.h"

#include "SCInstBuildSteps.h"

#include "IRContext.h"
#include "SCInst.h"
#include "SCInstInternal.h"
#include "SCInstScalarAlu.h"
#include "SCInstVectorAlu.h"
#include "SCTargetInfo.h"

namespace sc {

// A creation that yields null is reported as a generic error carrying the opcode. The destination
// steps use the result at once without testing it, so this is the one place where an opcode that
// cannot be built is noticed.
SCInst* NewInstOfOpcode(MachineSession& c, uint32_t opcode) {
    SCInst* inst = SCInst::Create(c, opcode);
    if (inst == nullptr) c.Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(opcode));
    return inst;
}

// The class is found at run time, because the opcode decided it at creation. An instruction that
// matches none of the three keeps its fields, and the condition is dropped without an error.
void SetCondition(SCInst* inst, uint32_t cc) {
    if (auto* v = dynamic_cast<SCInstVectorOpc*>(inst))
        v->compareCondition = cc;
    else if (auto* s = dynamic_cast<SCInstScalarOpc*>(inst))
        s->compareCondition = cc;
    else if (auto* cf = inst->AsInternalCF())
        cf->condition = cc;
}

void SetSrc(MachineSession& c, SCInst* inst, uint32_t slot, SCOperandRef r) {
    // Sub-location and size are cut to their low 16 bits, so a subLoc of 0x10004 is passed as 4.
    inst->SetSrcOperandSub(slot, r.operand, r.subLoc & 0xffff, r.size & 0xffff, c, 0);
}

// `slot` is written in the new instruction, while s.slot is read from s.inst.
void SetSrc(MachineSession& c, SCInst* inst, uint32_t slot, SCSrcRef s) { inst->CopySrcFrom(slot, s.slot, s.inst, c); }

// Sets the source, then one bit in either the negate or the absolute-value mask; the other mask is
// not touched.
void SetSrcModified(MachineSession&, SCInst* inst, uint32_t slot, SCModifiedInst m, bool negate) {
    SetSrcFromInst(inst, slot, m.inst);
    SCInstVectorAlu* alu = inst->AsVectorAlu();
    // The masks are 8 bits wide, one bit for each of slots 0 to 7. For a higher slot, or an
    // instruction that is not a vector ALU one, the source is still set but the modifier is
    // dropped.
    if (alu == nullptr || slot >= 8) return;
    uint8_t& mask = negate ? alu->negMask : alu->absMask;
    const uint8_t bit = static_cast<uint8_t>(1u << slot);
    // A zero flag clears the bit instead of leaving it. For slot 2 the bit is 4: a mask of 1
    // becomes 5 with the flag set, and 5 goes back to 1 with it clear.
    mask = m.flag ? static_cast<uint8_t>(mask | bit) : static_cast<uint8_t>(mask & ~bit);
}

namespace build {

// The destination forms of the builders, each given at the next free index.
SCInst* WithTemp(MachineSession& c, uint32_t opc, uint32_t kind, uint16_t dwords) {
    SCInst* inst = NewInstOfOpcode(c, opc);
    // Dwords become bytes, cut to 16 bits: 3 gives 12, while 16384 would wrap to 0.
    const int size = static_cast<uint16_t>(dwords * 4u);
    // The number is drawn for the same kind the destination gets, so the two uses of `kind` must
    // stay in step.
    inst->SetDst(inst->GetDstCount(), kind, static_cast<int32_t>(ir::NextRegNumber(c, kind)), size);
    return inst;
}
SCInst* Vector(MachineSession& c, uint32_t opc, uint16_t n) { return WithTemp(c, opc, OPERAND_VECTOR_TEMP, n); }
SCInst* Scalar(MachineSession& c, uint32_t opc, uint16_t n) { return WithTemp(c, opc, OPERAND_SCALAR_TEMP, n); }
// Takes no dword count: the destination is described by its operand kind, and its width is not
// chosen here.
SCInst* Mask(MachineSession& c, uint32_t opc) {
    SCInst* inst = NewInstOfOpcode(c, opc);
    SetDstOperandOfKind({OPERAND_LANE_MASK_TEMP, -1, -1}, c, inst, inst->GetDstCount());
    return inst;
}
// The result goes to an operand the caller already has, so this step draws no temporary number.
SCInst* To(MachineSession& c, uint32_t opc, SCOperand* dst) {
    SCInst* inst = NewInstOfOpcode(c, opc);
    inst->SetDstOperand(inst->GetDstCount(), dst);
    return inst;
}
SCInst* Tmpl(MachineSession& c, uint32_t opc, SCRegTemplate t) {
    SCInst* inst = NewInstOfOpcode(c, opc);
    SetDstOperandOfKind(t, c, inst, inst->GetDstCount());
    return inst;
}
// `size` is in bytes, unlike the dword counts of the temporary forms; the register builders below
// pass 4, or 8 for a pair.
SCInst* Reg(MachineSession& c, uint32_t opc, int32_t reg, int size) {
    SCInst* inst = NewInstOfOpcode(c, opc);
    inst->SetDst(inst->GetDstCount(), OPERAND_KIND_41, reg, size);
    return inst;
}

// Appended sources take the slots after those already set.
uint32_t Next(const SCInst* inst) { return inst->SrcSlotCount(); }
// The slot count is read anew on each call, so on an instruction without sources Src(Src(inst, a),
// b) puts a in slot 0 and b in slot 1.
SCInst* Src(SCInst* inst, SCInst* a) {
    SetSrcFromInst(inst, Next(inst), a);
    return inst;
}
SCInst* Imm(SCInst* inst, uint32_t k) {
    inst->SetSrcImmed(Next(inst), k);
    return inst;
}
SCInst* Ref(MachineSession& c, SCInst* inst, SCOperandRef r) {
    SetSrc(c, inst, Next(inst), r);
    return inst;
}
// Takes over what another instruction holds in one of its source slots, whereas Ref starts from an
// operand with a sub-location and size.
SCInst* Copy(MachineSession& c, SCInst* inst, SCSrcRef s) {
    SetSrc(c, inst, Next(inst), s);
    return inst;
}
SCInst* Opnd(SCInst* inst, SCOperand* o) {
    inst->SetSrcOperand(Next(inst), o);
    return inst;
}

SCInst* Cond(SCInst* inst, uint32_t cc) {
    SetCondition(inst, cc);
    return inst;
}
// The mode fields of the vector ALU classes; the callers pass only opcodes of
// those classes.
SCInst* Modes(SCInst* inst, int rm, int fm, int ie) {
    if (SCInstVectorAlu* alu = inst->AsVectorAlu()) {
        // The parameters are int so that -1 can mean "keep". Builders that forward a uint8_t
        // therefore write the field every time, even for 0.
        if (rm >= 0) alu->fpRoundMode = static_cast<uint8_t>(rm);
        if (fm >= 0) alu->denormMode = static_cast<uint8_t>(fm);
        if (ie >= 0) alu->ieeeMode = static_cast<uint8_t>(ie);
    }
    return inst;
}

void SetDppFields(SCInst* inst, uint32_t kind, const uint32_t* direction, uint8_t boundsOff, uint32_t op) {
    auto* dpp = dynamic_cast<SCInstVectorAluDPP*>(inst);
    // With an opcode of another class, a DPP builder still returns the instruction with its
    // sources set, but without these fields.
    if (dpp == nullptr) return;
    dpp->dppPattern = kind;
    // A null pointer, not a zero, stands for no direction, so zero remains a value that can be
    // stored.
    if (direction != nullptr) dpp->dppDirection = *direction;
    dpp->dppBoundKeep = boundsOff;
    dpp->dppOpcode = op;
}

SCInst* Imm64(SCInst* inst, uint64_t q) {
    inst->SetSrcImmed64(Next(inst), q);
    return inst;
}
void Bind(SCInst* inst, SCSlotInst b) { SetSrcFromInst(inst, b.slot, b.inst); }
void Bind(MachineSession& c, SCInst* inst, SCSlotRef b) { SetSrc(c, inst, b.slot, b.ref); }
void Bind(SCInst* inst, SCSlotImm k) { inst->SetSrcImmed(k.Slot(), k.Value()); }

} // namespace build

using namespace build;

namespace {

// Common part of both DPP builders: destination and sources only. The slots come from the records,
// so two instruction sources and three immediates can be laid out in whatever arrangement the
// opcode needs.
SCInst* Dpp(MachineSession& c, uint32_t opc, SCRegTemplate t, SCSlotInst b0, SCSlotInst b1, SCSlotImm k0, SCSlotImm k1,
            SCSlotImm k2) {
    SCInst* inst = Tmpl(c, opc, t);
    SetSrcFromInst(inst, b0.slot, b0.inst);
    SetSrcFromInst(inst, b1.slot, b1.inst);
    for (SCSlotImm k : {k0, k1, k2}) inst->SetSrcImmed(k.Slot(), k.Value());
    return inst;
}

} // namespace

// `n` counts the dwords of the new temporary, so n = 2 makes an 8-byte destination.
SCInst* BuildVectorOp1(MachineSession& c, uint32_t opc, uint16_t n, SCInst* a) { return Src(Vector(c, opc, n), a); }
SCInst* BuildVectorOp1Imm(MachineSession& c, uint32_t opc, uint16_t n, uint32_t k) { return Imm(Vector(c, opc, n), k); }
SCInst* BuildVectorOp1FromOperand(MachineSession& c, uint32_t opc, uint16_t n, SCOperandRef r) {
    return Ref(c, Vector(c, opc, n), r);
}
SCInst* BuildVectorOp1FromOperandSwizzled(MachineSession& c, uint32_t opc, uint16_t n, SCSrcRef s) {
    return Copy(c, Vector(c, opc, n), s);
}
SCInst* BuildVectorOp1AbsFlag(MachineSession& c, uint32_t opc, uint16_t n, SCModifiedInst m) {
    SCInst* inst = Vector(c, opc, n);
    // Slot 0 is named outright because the instruction has no sources yet; `false` selects the
    // absolute-value mask.
    SetSrcModified(c, inst, 0, m, false);
    return inst;
}
SCInst* BuildVectorOp1FloatMode(MachineSession& c, uint32_t opc, uint16_t n, SCInst* a, uint8_t fm) {
    // Only the denormal mode is written; -1 keeps the round and IEEE modes.
    return Modes(Src(Vector(c, opc, n), a), -1, fm, -1);
}
SCInst* BuildVectorOp1Modes(MachineSession& c, uint32_t opc, uint16_t n, SCInst* a, uint8_t rm, uint8_t fm) {
    return Modes(Src(Vector(c, opc, n), a), rm, fm, -1);
}
SCInst* BuildVectorOp2(MachineSession& c, uint32_t opc, uint16_t n, SCInst* a, SCInst* b) {
    return Src(Src(Vector(c, opc, n), a), b);
}
// The immediate takes slot 0 and the instruction slot 1, the reverse of BuildVectorOp2InstImm. The
// two are not interchangeable for operations where operand order matters, such as a subtraction.
SCInst* BuildVectorOp2ImmInst(MachineSession& c, uint32_t opc, uint16_t n, uint32_t k, SCInst* b) {
    return Src(Imm(Vector(c, opc, n), k), b);
}
SCInst* BuildVectorOp2InstImm(MachineSession& c, uint32_t opc, uint16_t n, SCInst* a, uint32_t k) {
    return Imm(Src(Vector(c, opc, n), a), k);
}
// Slot 0 gets the constant 0 and slot 1 the copied source.
SCInst* BuildVectorOp2ZeroSrc(MachineSession& c, uint32_t opc, uint16_t n, SCSrcRef s) {
    return Copy(c, Imm(Vector(c, opc, n), 0), s);
}
SCInst* BuildVectorOp2SrcInst(MachineSession& c, uint32_t opc, uint16_t n, SCSrcRef s, SCInst* b) {
    return Src(Copy(c, Vector(c, opc, n), s), b);
}
SCInst* BuildVectorOp2Opnd(MachineSession& c, uint32_t opc, uint16_t n, SCOperand* a, SCOperand* b) {
    return Opnd(Opnd(Vector(c, opc, n), a), b);
}
SCInst* BuildVectorOp2FromOperands(MachineSession& c, uint32_t opc, uint16_t n, SCOperandRef a, SCOperandRef b) {
    return Ref(c, Ref(c, Vector(c, opc, n), a), b);
}
SCInst* BuildVectorOp2FloatMode(MachineSession& c, uint32_t opc, uint16_t n, SCInst* a, SCInst* b, uint8_t fm) {
    return Modes(BuildVectorOp2(c, opc, n, a, b), -1, fm, -1);
}
SCInst* BuildVectorOp2InstImmModes(MachineSession& c, uint32_t opc, uint16_t n, SCInst* a, uint32_t k, uint8_t rm,
                                   uint8_t fm) {
    return Modes(BuildVectorOp2InstImm(c, opc, n, a, k), rm, fm, -1);
}
SCInst* BuildVectorOp2SrcSrcModes(MachineSession& c, uint32_t opc, uint16_t n, SCSrcRef a, SCSrcRef b, uint8_t ie,
                                  uint8_t fm) {
    // The signature lists `ie` before `fm`, but Modes takes round, denormal, IEEE. All are plain
    // integers, so a swap would compile unnoticed.
    return Modes(Copy(c, Copy(c, Vector(c, opc, n), a), b), -1, fm, ie);
}
SCInst* BuildVectorOp2SrcInstIeee(MachineSession& c, uint32_t opc, uint16_t n, SCSrcRef a, SCInst* b, uint8_t ie) {
    return Modes(BuildVectorOp2SrcInst(c, opc, n, a, b), -1, -1, ie);
}
SCInst* BuildVectorOp3FloatMode(MachineSession& c, uint32_t opc, uint16_t n, SCInst* a, SCInst* b, SCInst* d,
                                uint8_t fm) {
    return Modes(Src(Src(Src(Vector(c, opc, n), a), b), d), -1, fm, -1);
}
SCInst* BuildVectorOp3NegFloatMode(MachineSession& c, uint32_t opc, uint16_t n, SCModifiedInst a, SCInst* b, SCInst* d,
                                   uint8_t fm) {
    SCInst* inst = Vector(c, opc, n);
    // Must run before the Src calls: it fills slot 0 by number, and b and d are appended behind
    // it. Appending b first would give it slot 0 as well.
    SetSrcModified(c, inst, 0, a, true);
    return Modes(Src(Src(inst, b), d), -1, fm, -1);
}
// The scalar builders mirror the vector ones and differ in the destination kind, which is a scalar
// temporary.
SCInst* BuildScalarOp1(MachineSession& c, uint32_t opc, uint16_t n, SCInst* a) { return Src(Scalar(c, opc, n), a); }
SCInst* BuildScalarOp1Imm(MachineSession& c, uint32_t opc, uint16_t n, uint32_t k) { return Imm(Scalar(c, opc, n), k); }
SCInst* BuildScalarOp1FromOperand(MachineSession& c, uint32_t opc, uint16_t n, SCOperand* a) {
    return Opnd(Scalar(c, opc, n), a);
}
SCInst* BuildScalarOp2(MachineSession& c, uint32_t opc, uint16_t n, SCInst* a, SCInst* b) {
    return Src(Src(Scalar(c, opc, n), a), b);
}
SCInst* BuildScalarOp2ImmInst(MachineSession& c, uint32_t opc, uint16_t n, uint32_t k, SCInst* b) {
    return Src(Imm(Scalar(c, opc, n), k), b);
}
SCInst* BuildScalarOp2InstImm(MachineSession& c, uint32_t opc, uint16_t n, SCInst* a, uint32_t k) {
    return Imm(Src(Scalar(c, opc, n), a), k);
}
SCInst* BuildScalarOp2SrcInst(MachineSession& c, uint32_t opc, uint16_t n, SCSrcRef s, SCInst* b) {
    return Src(Copy(c, Scalar(c, opc, n), s), b);
}
SCInst* BuildScalarOp2Cond(MachineSession& c, uint32_t opc, uint16_t n, SCInst* a, SCInst* b, uint32_t cc) {
    // The condition is kept only if the opcode's class is one that SetCondition knows.
    return Cond(BuildScalarOp2(c, opc, n, a, b), cc);
}
// The unnamed uint32_t in the mask builders is ignored; the destination does not depend on it.
SCInst* BuildMaskOp1(MachineSession& c, uint32_t opc, uint32_t, SCInst* a) { return Src(Mask(c, opc), a); }
SCInst* BuildMaskOp2(MachineSession& c, uint32_t opc, uint32_t, SCInst* a, SCInst* b) {
    return Src(Src(Mask(c, opc), a), b);
}
SCInst* BuildMaskOp2InstImm(MachineSession& c, uint32_t opc, uint32_t, SCInst* a, uint32_t k, uint32_t cc) {
    return Cond(Imm(Src(Mask(c, opc), a), k), cc);
}
SCInst* BuildMaskCompareImmInst(MachineSession& c, uint32_t opc, uint32_t, uint32_t k, SCInst* b, uint32_t cc) {
    return Cond(Src(Imm(Mask(c, opc), k), b), cc);
}
// Both unnamed numbers are ignored. The second sits where a compare value might be expected, yet
// slot 1 gets the constant 0 whatever is passed.
SCInst* BuildMaskCompareSrcZero(MachineSession& c, uint32_t opc, uint32_t, SCSrcRef s, uint32_t, uint32_t cc) {
    return Cond(Imm(Copy(c, Mask(c, opc), s), 0), cc);
}
// Zero is the first operand here and the source the second. `cc` is stored as given, not mirrored,
// so the caller must choose it for this order: a less-than test means 0 < s, not s < 0.
SCInst* BuildMaskCompareZeroSrc(MachineSession& c, uint32_t opc, uint32_t, SCSrcRef s, uint32_t cc) {
    return Cond(Copy(c, Imm(Mask(c, opc), 0), s), cc);
}
SCInst* BuildMaskCompareInstSrc(MachineSession& c, uint32_t opc, uint32_t, SCInst* a, SCSrcRef s, uint32_t cc) {
    return Cond(Copy(c, Src(Mask(c, opc), a), s), cc);
}
SCInst* BuildOp1To(MachineSession& c, uint32_t opc, SCOperand* dst, SCInst* a) { return Src(To(c, opc, dst), a); }
SCInst* BuildOp1ImmTo(MachineSession& c, uint32_t opc, SCOperand* dst, uint32_t k) { return Imm(To(c, opc, dst), k); }
SCInst* BuildOp2To(MachineSession& c, uint32_t opc, SCOperand* dst, SCInst* a, SCInst* b) {
    return Src(Src(To(c, opc, dst), a), b);
}
SCInst* BuildOp2SrcInstTo(MachineSession& c, uint32_t opc, SCOperand* dst, SCSrcRef s, SCInst* b) {
    return Src(Copy(c, To(c, opc, dst), s), b);
}
SCInst* BuildOp2SrcInstToIeee(MachineSession& c, uint32_t opc, SCOperand* dst, SCSrcRef s, SCInst* b, uint8_t ie) {
    return Modes(BuildOp2SrcInstTo(c, opc, dst, s, b), -1, -1, ie);
}
// Counterpart of BuildOp2SrcInstToIeee with the operands exchanged: the instruction takes slot 0
// and the copied source slot 1.
SCInst* BuildOp2InstSrcToIeee(MachineSession& c, uint32_t opc, SCOperand* dst, SCInst* a, SCSrcRef s, uint8_t ie) {
    return Modes(Copy(c, Src(To(c, opc, dst), a), s), -1, -1, ie);
}
SCInst* BuildVectorOp2ToWithModifiers(MachineSession& c, uint32_t opc, SCOperand* dst, SCSrcRef s, SCInst* b,
                                      uint8_t ie, uint8_t fm, uint8_t rm, uint8_t cl, uint8_t hc, int8_t om) {
    // Arguments are reordered from the signature's ie, fm, rm to the order Modes expects. All
    // three are uint8_t, so none can mean "keep" and each is written on a vector ALU instruction.
    SCInst* inst = Modes(BuildOp2SrcInstTo(c, opc, dst, s, b), rm, fm, ie);
    if (SCInstVectorAlu* alu = inst->AsVectorAlu()) {
        // Clamp is only ever switched on; zero leaves it as the instruction had it. The two fields
        // below are overwritten even with 0.
        if (cl != 0) alu->SetClamp(true);
        alu->halfResultMode = hc;
        alu->omod = om;
    }
    return inst;
}
SCInst* BuildOp1Tmpl(MachineSession& c, uint32_t opc, SCRegTemplate t, SCInst* a) { return Src(Tmpl(c, opc, t), a); }
SCInst* BuildOp2Tmpl(MachineSession& c, uint32_t opc, SCRegTemplate t, SCInst* a, SCInst* b) {
    return Src(Src(Tmpl(c, opc, t), a), b);
}
SCInst* BuildOp2TmplIeee(MachineSession& c, uint32_t opc, SCRegTemplate t, SCInst* a, SCInst* b, uint8_t ie) {
    return Modes(BuildOp2Tmpl(c, opc, t, a, b), -1, -1, ie);
}
// Slot 0 is the copied source, slot 1 the constant 0 and slot 2 `k`; the unnamed argument before
// `k` is ignored.
SCInst* BuildOp3SrcZeroImmTmpl(MachineSession& c, uint32_t opc, SCRegTemplate t, SCSrcRef s, uint32_t, uint32_t k) {
    return Imm(Imm(Copy(c, Tmpl(c, opc, t), s), 0), k);
}
SCInst* BuildRegOp2(MachineSession& c, uint32_t opc, int32_t reg, SCInst* a, SCInst* b) {
    return Src(Src(Reg(c, opc, reg, 4), a), b);
}
SCInst* BuildRegOp2InstSrc(MachineSession& c, uint32_t opc, int32_t reg, SCInst* a, SCSrcRef s) {
    return Copy(c, Src(Reg(c, opc, reg, 4), a), s);
}
// The 8-byte destination covers two dwords, twice that of BuildRegOp2.
SCInst* BuildRegPairOp2Ieee(MachineSession& c, uint32_t opc, int32_t reg, SCInst* a, SCInst* b, uint8_t ie) {
    return Modes(Src(Src(Reg(c, opc, reg, 8), a), b), -1, -1, ie);
}
SCInst* BuildDppOp(MachineSession& c, uint32_t opc, SCRegTemplate t, SCSlotInst b0, SCSlotInst b1, SCSlotImm k0,
                   SCSlotImm k1, SCSlotImm k2, uint32_t kind, uint32_t direction, uint8_t boundsOff, uint32_t op) {
    SCInst* inst = Dpp(c, opc, t, b0, b1, k0, k1, k2);
    // The address of the by-value parameter is enough, since SetDppFields reads it during the call
    // and does not keep it.
    SetDppFields(inst, kind, &direction, boundsOff, op);
    return inst;
}
SCInst* BuildDppOpNoDirection(MachineSession& c, uint32_t opc, SCRegTemplate t, SCSlotInst b0, SCSlotInst b1,
                              SCSlotImm k0, SCSlotImm k1, SCSlotImm k2, uint32_t kind, uint8_t boundsOff, uint32_t op) {
    SCInst* inst = Dpp(c, opc, t, b0, b1, k0, k1, k2);
    // Null leaves the direction as it was when the instruction was created; the other DPP fields
    // are written as in BuildDppOp.
    SetDppFields(inst, kind, nullptr, boundsOff, op);
    return inst;
}

} // namespace sc
