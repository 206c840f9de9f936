/*
 * Makes data-share accesses, messages and internal control flow in two stages. First the
 * instruction is created with its destination and given its sources in slot order; then Share,
 * Message or Cond fills in the fields that are not operands. Where a source comes through Bind,
 * the chain is broken into statements, and these must keep their order because it decides the
 * slots.
 */
#include "SCDataShareBuilders.h"

#include "SCInst.h"
#include "SCInstBuildSteps.h"
#include "SCInstHsaMem.h"
#include "SCInstScalarAlu.h"

namespace sc {

using namespace build;

namespace {

constexpr uint32_t kLoad = 113, kStore = 135, kAtomicReturn = 106, kMessage = 478, kControlFlow = 291;

// A null offset1 or flag means the field keeps the value it had from creation, which differs from
// passing a pointer to 0. The cast lets an instruction of another class through unchanged, with
// its offset dropped; that matters for BuildVectorOpPairOperand, whose opcode is the caller's.
SCInst* Share(SCInst* inst, uint32_t offset, const uint32_t* offset1, const uint8_t* flag) {
    if (auto* ds = dynamic_cast<SCInstDataShare*>(inst)) {
        ds->offset0 = offset;
        if (offset1 != nullptr) ds->offset1 = *offset1;
        if (flag != nullptr) ds->gds = *flag;
    }
    return inst;
}
SCInst* Message(SCInst* inst, uint32_t code) {
    if (auto* m = dynamic_cast<SCInstScalarOppMisc*>(inst)) m->oppArgA = code;
    return inst;
}
// The destination names no register and only carries a size in bytes, so n = 2 gives 8. The size
// is cut to 16 bits, so n has to stay below 16384.
SCInst* ControlFlow(MachineSession& c, uint16_t n) {
    SCInst* inst = NewInstOfOpcode(c, kControlFlow);
    inst->SetDst(inst->GetDstCount(), OPERAND_NONE, 0, static_cast<uint16_t>(n * 4u));
    return inst;
}

} // namespace

SCInst* BuildDataShareLoadFlagged(MachineSession& c, uint16_t n, SCInst* a, SCOperand* o, uint32_t offset,
                                  uint8_t flag) {
    return Share(Opnd(Src(Vector(c, kLoad, n), a), o), offset, nullptr, &flag);
}
SCInst* BuildVectorOpPairOperand(MachineSession& c, uint32_t opc, uint16_t n, SCSlotInst a, SCOperand* o,
                                 uint32_t offset) {
    SCInst* inst = Vector(c, opc, n);
    // Bound before Opnd runs, so that what a supplies precedes o among the sources.
    Bind(inst, a);
    return Share(Opnd(inst, o), offset, nullptr, nullptr);
}
SCInst* BuildDataShareLoadOffset(MachineSession& c, uint16_t n, SCInst* a, SCOperand* o, uint32_t offset) {
    return Share(Opnd(Src(Vector(c, kLoad, n), a), o), offset, nullptr, nullptr);
}
SCInst* BuildDataShareLoadPairInst(MachineSession& c, uint16_t n, SCSlotInst a, SCInst* b, uint32_t offset) {
    SCInst* inst = Vector(c, kLoad, n);
    Bind(inst, a);
    return Share(Src(inst, b), offset, nullptr, nullptr);
}
SCInst* BuildDataShareLoad2Inst(MachineSession& c, uint16_t n, SCInst* a, SCInst* b, uint32_t offset) {
    return Share(Src(Src(Vector(c, kLoad, n), a), b), offset, nullptr, nullptr);
}

SCInst* BuildDataShareStoreAt(MachineSession& c, SCRegTemplate t, SCInst* a, SCOperand* o, uint32_t offset) {
    // The constant 0 holds the place between a and o; without it o would move up a slot.
    return Share(Opnd(Imm(Src(Tmpl(c, kStore, t), a), 0), o), offset, nullptr, nullptr);
}
SCInst* BuildDataShareStoreRef(MachineSession& c, SCRegTemplate t, SCSlotInst a, SCSlotRef r, SCOperand* o,
                               uint8_t flag, uint32_t offset) {
    SCInst* inst = Tmpl(c, kStore, t);
    Bind(inst, a);
    Bind(c, inst, r);
    return Share(Opnd(inst, o), offset, nullptr, &flag);
}
SCInst* BuildDataShareStoreRefAt(MachineSession& c, SCRegTemplate t, SCInst* a, SCOperandRef r, SCOperand* o,
                                 uint32_t offset) {
    return Share(Opnd(Ref(c, Src(Tmpl(c, kStore, t), a), r), o), offset, nullptr, nullptr);
}
// Takes no offset and skips Share, so the offsets and the flag byte stay as creation left them.
SCInst* BuildDataShareStore4(MachineSession& c, SCRegTemplate t, SCInst* a, SCInst* b, SCOperand* o, SCOperand* p) {
    return Opnd(Opnd(Src(Src(Tmpl(c, kStore, t), a), b), o), p);
}
SCInst* BuildDataShareAtomicReturn(MachineSession& c, uint16_t n, SCRegTemplate t, SCSlotInst a, SCSlotInst b,
                                   uint32_t offset, uint32_t offset1, uint8_t flag) {
    SCInst* inst = Vector(c, kAtomicReturn, n);
    // Vector has already set the first destination, so the current count is the index of the next
    // one. A register number of -1 in the template draws a fresh register, and a size of -1 takes
    // the size of the register kind.
    SetDstOperandOfKind(t, c, inst, inst->GetDstCount());
    Bind(inst, a);
    Bind(inst, b);
    return Share(inst, offset, &offset1, &flag);
}

SCInst* BuildMessageToRegister(MachineSession& c, int32_t reg, SCInst* a, uint32_t code) {
    SCInst* inst = NewInstOfOpcode(c, kMessage);
    // The result goes to the register the caller names, as one dword, and no new temporary is
    // allocated for it.
    inst->SetDst(inst->GetDstCount(), OPERAND_PARAM_EXPORT, reg, 4);
    return Message(Src(inst, a), code);
}
SCInst* BuildMessageScalar(MachineSession& c, uint16_t n, SCInst* a, SCOperand* o, uint32_t code) {
    return Message(Opnd(Src(Scalar(c, kMessage, n), a), o), code);
}
SCInst* BuildMessageScalarAlt(MachineSession& c, uint16_t n, SCInst* a, uint32_t code, SCOperand* o) {
    return BuildMessageScalar(c, n, a, o, code);
}

// The second source is a fixed 0, which gives the same two-source layout as BuildControlCF2.
SCInst* BuildControlCFImm(MachineSession& c, uint16_t n, SCInst* a, uint32_t code) {
    return Cond(Imm(Src(ControlFlow(c, n), a), 0), code);
}
SCInst* BuildControlCF2(MachineSession& c, uint16_t n, SCInst* a, SCInst* b, uint32_t code) {
    return Cond(Src(Src(ControlFlow(c, n), a), b), code);
}

} // namespace sc
