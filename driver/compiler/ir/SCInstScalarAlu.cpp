/*
 * Holds the out-of-line parts of the scalar ALU and program-control instructions: creation,
 * visitor dispatch, a few opcode tests and the copying of fields to a clone. The copy methods cast
 * the clone without a check, so it must already be of the source's own class.
 */
#include "SCInstScalarAlu.h"

#include "SCOpcodeInfo.h"
#include "SCInstCreate.h"

namespace sc {

SC_INST_CREATE(SCInstScalarOp1)
SC_INST_CREATE(SCInstScalarOp2)
SC_INST_CREATE(SCInstScalarOpk)
SC_INST_CREATE(SCInstScalarOpc)
SC_INST_CREATE(SCInstScalarOpp)
SC_INST_CREATE(SCInstScalarOppCBranch)
SC_INST_CREATE(SCInstScalarOppMisc)

SC_INST_ACCEPT(SCInstScalarOp1, VisitScalarOp1)
SC_INST_ACCEPT(SCInstScalarOp2, VisitScalarOp2)
SC_INST_ACCEPT(SCInstScalarOpk, VisitScalarOpk)
SC_INST_ACCEPT(SCInstScalarOpc, VisitScalarOpc)
SC_INST_ACCEPT(SCInstScalarOpp, VisitScalarOpp)
SC_INST_ACCEPT(SCInstScalarOppMisc, VisitScalarOppMisc)

bool SCInstScalarAlu::IsConditionSrc(MachineSession&, uint32_t) const {
    // The row answers for the whole opcode; the source index plays no part.
    return SCOpcodeInfo::Row(opcode).srcTypeClass == SCOpcodeInfo::TypeLaneMask;
}

bool SCInstScalarOp1::IsBranch() const {
    return opcode == 375 || opcode == 377 || opcode == 475 || opcode == 479 || opcode == 495;
}

int SCInstScalarOp1::GetCost(MachineSession& compiler) const {
    // Opcodes 447 and 448 count as free; the others take the base cost.
    return opcode == 447 || opcode == 448 ? 0 : SCInst::GetCost(compiler);
}

void SCInstScalarOp1::CopyFieldsTo(SCInst* clone) const {
    static_cast<SCInstScalarOp1*>(clone)->fpRoundMode = fpRoundMode;
}

bool SCInstScalarOp2::HasImplicitSource2() const {
    // GetNumSrcs still answers 2 for these opcodes, so the implicit source is not in that count.
    return opcode == 341 || opcode == 342 || (opcode >= 431 && opcode <= 434);
}

void SCInstScalarOpk::CopyFieldsTo(SCInst* clone) const {
    static_cast<SCInstScalarOpk*>(clone)->fpRoundMode = fpRoundMode;
}

void SCInstScalarOpc::CopyFieldsTo(SCInst* clone) const {
    static_cast<SCInstScalarOpc*>(clone)->compareCondition = compareCondition;
}

void SCInstScalarOppMisc::CopyFieldsTo(SCInst* clone) const {
    // IsConditionSrc reads oppArgA, so a clone without it could answer differently from its
    // source.
    auto* c = static_cast<SCInstScalarOppMisc*>(clone);
    c->oppArgA = oppArgA;
    c->oppArgB = oppArgB;
}

} // namespace sc
