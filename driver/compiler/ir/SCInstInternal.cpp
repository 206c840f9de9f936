#include "SCInstInternal.h"

#include "SCInstCreate.h"
#include "SCOpcodes.h"

namespace sc {

SC_INST_CREATE(SCInstInternalCF)
SC_INST_CREATE(SCInstInternalOp0)
SC_INST_CREATE(SCInstInternalOp1)
SC_INST_CREATE(SCInstInternalReloc)
SC_INST_CREATE(SCInstInternalOpn)
SC_INST_CREATE(SCInstInternalStack)
SC_INST_CREATE(SCInstInternalMessage)
SC_INST_CREATE(SCInstDescriptorInfo)

SC_INST_ACCEPT(SCInstInternalCF, VisitInternalCF)
SC_INST_ACCEPT(SCInstInternalOp0, VisitInternalOp0)
SC_INST_ACCEPT(SCInstInternalOp1, VisitInternalOp1)
SC_INST_ACCEPT(SCInstInternalReloc, VisitInternalReloc)
SC_INST_ACCEPT(SCInstInternalOpn, VisitInternalOpn)
SC_INST_ACCEPT(SCInstInternalNote, VisitInternalNote)
SC_INST_ACCEPT(SCInstInternalStack, VisitInternalStack)
SC_INST_ACCEPT(SCInstInternalMessage, VisitInternalMessage)
SC_INST_ACCEPT(SCInstDescriptorInfo, VisitDescriptorInfo)

SCInst* SCInstInternalNote::Create(Arena& arena, MachineSession&, uint32_t opcode, int32_t id) {
    auto* note = ir::NewInArena<SCInstInternalNote>(arena, opcode, id);
    note->SetDst(0, OPERAND_NONE, 0, 4);
    return note;
}

bool SCInstInternalCF::TransfersControl() const {
    switch (opcode) {
    case SCOpCallBlock:
    case 282:
    case 313:
    case 316:
    case 321:
    case 326: return false;
    default: return true;
    }
}

int SCInstInternalCF::GetNumSrcs() const {
    switch (opcode) {
    case 283:
    case 284:
    case 293:
    case 294:
    case 316:
    case 321: return 1;
    default: return 2;
    }
}

void SCInstInternalCF::CopyFieldsTo(SCInst* clone) const {
    auto* c = static_cast<SCInstInternalCF*>(clone);
    c->condition = condition;
    c->cfArg = cfArg;
}

void SCInstInternalOp0::CopyFieldsTo(SCInst* clone) const {
    auto* c = static_cast<SCInstInternalOp0*>(clone);
    c->op0ArgA = op0ArgA;
    c->op0ArgB = op0ArgB;
    c->op0ArgC = op0ArgC;
}

void SCInstInternalReloc::CopyFieldsTo(SCInst* clone) const {
    static_cast<SCInstInternalReloc*>(clone)->relocKind = relocKind;
}

SCInstInternalOpn::SCInstInternalOpn(uint32_t op, int32_t instId) : SCInst(op, instId) {
    if (op == 265 || op == 266 || op == 303) flags |= FlagExecDependent;
}

static bool DstIsScalarSide(const SCInst& inst) {
    return inst.GetDstCount() > 0 && SCOperand::IsScalarSideKind(inst.GetDstKind(0));
}

bool SCInstInternalOpn::IsScalarInst() const { return opcode != 303 && DstIsScalarSide(*this); }

int SCInstInternalOpn::GetCost(MachineSession& compiler) const {
    if (opcode == 307 && GetDstCount() == 1 && SrcSlotCount() == 1) return 0;
    return SCInst::GetCost(compiler);
}

void SCInstInternalNote::CopyFieldsTo(SCInst* clone) const {
    static_cast<SCInstInternalNote*>(clone)->noteKind = noteKind;
}

void SCInstInternalMessage::CopyFieldsTo(SCInst* clone) const {
    auto* c = static_cast<SCInstInternalMessage*>(clone);
    c->messageKind = messageKind;
    c->messageArg = messageArg;
}

bool SCInstDescriptorInfo::IsScalarInst() const { return DstIsScalarSide(*this); }

void SCInstDescriptorInfo::CopyFieldsTo(SCInst* clone) const {
    auto* c = static_cast<SCInstDescriptorInfo*>(clone);
    c->infoKind = infoKind;
    c->infoArgA = infoArgA;
    c->infoArgB = infoArgB;
    c->infoArgC = infoArgC;
}

} // namespace sc
