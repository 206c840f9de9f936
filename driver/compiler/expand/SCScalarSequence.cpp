/*
 * Expands one instruction, at_, into a scalar sequence. Op and Select insert before at_ in call
 * order, so a value must be made before its user. Rewrite or Finish comes last and supplies the
 * final result.
 */
#include "SCScalarSequence.h"

#include "IRContext.h"
#include "SCInstBuilders.h"

namespace sc {

// The first field set wins: inst, then operand, then the immediate. A default ScalarValue is
// therefore the immediate 0.
void ScalarSequence::Set(SCInst* to, uint32_t slot, const ScalarValue& v) const {
    if (v.inst != nullptr)
        SetSrcFromInst(to, slot, v.inst);
    else if (v.operand != nullptr)
        to->SetSrcOperandSub(slot, v.operand, v.subLoc, v.size, *e_.compiler, 0);
    else
        to->SetSrcImmed(slot, v.imm);
}

void ScalarSequence::SetAll(SCInst* to, std::initializer_list<ScalarValue> values) const {
    uint32_t slot = 0;
    // Surplus slots are then dropped from the end: three sources given two values keep slots 0 and
    // 1.
    for (const ScalarValue& v : values) Set(to, slot++, v);
    while (to->SrcSlotCount() > slot) to->RemoveSrc(to->SrcSlotCount() - 1);
}

SCInst* ScalarSequence::Op(uint32_t opcode, std::initializer_list<ScalarValue> values) const {
    SCInst* inst = e_.NewScalarInst(opcode);
    SetAll(inst, values);
    SCExpander::InsertBefore(at_, inst);
    return inst;
}

SCInst* ScalarSequence::Select(uint32_t opcode, uint32_t cc, ScalarValue a, ScalarValue b, ScalarValue t,
                               ScalarValue f) const {
    SCInst* inst = Op(opcode, {a, b, t, f});
    SetCondition(inst, cc);
    return inst;
}

bool ScalarSequence::Rewrite(uint32_t opcode, std::initializer_list<ScalarValue> values) const {
    at_->opcode = opcode;
    SetAll(at_, values);
    return true;
}

// A cc of 0 leaves the condition untouched.
bool ScalarSequence::Finish(uint32_t opcode, std::initializer_list<ScalarValue> values, uint32_t cc) const {
    SCInst* last = e_.Last(at_, opcode);
    SetAll(last, values);
    if (cc != 0) SetCondition(last, cc);
    return e_.Complete(at_, last);
}

} // namespace sc
