#pragma once
// Operands of test programs, already given their registers.
#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCOperand.h"

namespace sc {

inline SCOperand* Reg(IRTestHarness& h, uint32_t kind, int32_t number, uint16_t bytes = 4) {
    SCOperand* op = SCOperand::Allocate(ir::InstArena(h.compiler()));
    op->kind = kind;
    op->number = number;
    op->size = bytes;
    return op;
}

} // namespace sc
