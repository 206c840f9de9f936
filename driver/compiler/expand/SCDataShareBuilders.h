#pragma once
// Builders of the data-share loads, stores and atomics, the messages and the
// internal control flow the target transforms make. `offset` and `offset1`
// are the data-share offsets, `flag` its flag byte, `code` the message code
// or the control-flow condition.
#include "SCInstBuilders.h"

#include <cstdint>

namespace sc {

// Loads (113, or the opcode given) into vector temporaries of n dwords.
SCInst* BuildDataShareLoadFlagged(MachineSession& c, uint16_t n, SCInst* a, SCOperand* o, uint32_t offset,
                                  uint8_t flag);
SCInst* BuildVectorOpPairOperand(MachineSession& c, uint32_t opc, uint16_t n, SCSlotInst a, SCOperand* o,
                                 uint32_t offset);
SCInst* BuildDataShareLoadOffset(MachineSession& c, uint16_t n, SCInst* a, SCOperand* o, uint32_t offset);
SCInst* BuildDataShareLoadPairInst(MachineSession& c, uint16_t n, SCSlotInst a, SCInst* b, uint32_t offset);
SCInst* BuildDataShareLoad2Inst(MachineSession& c, uint16_t n, SCInst* a, SCInst* b, uint32_t offset);

// Stores (135) to the destination the template gives, and the returning
// atomic (106) whose second destination comes from the template.
SCInst* BuildDataShareStoreAt(MachineSession& c, SCRegTemplate t, SCInst* a, SCOperand* o, uint32_t offset);
SCInst* BuildDataShareStoreRef(MachineSession& c, SCRegTemplate t, SCSlotInst a, SCSlotRef r, SCOperand* o,
                               uint8_t flag, uint32_t offset);
SCInst* BuildDataShareStoreRefAt(MachineSession& c, SCRegTemplate t, SCInst* a, SCOperandRef r, SCOperand* o,
                                 uint32_t offset);
SCInst* BuildDataShareStore4(MachineSession& c, SCRegTemplate t, SCInst* a, SCInst* b, SCOperand* o, SCOperand* p);
SCInst* BuildDataShareAtomicReturn(MachineSession& c, uint16_t n, SCRegTemplate t, SCSlotInst a, SCSlotInst b,
                                   uint32_t offset, uint32_t offset1, uint8_t flag);

// Messages (478): into hardware register `reg`, or into a scalar temporary
// (the second form takes its arguments in the order its callers have them).
SCInst* BuildMessageToRegister(MachineSession& c, int32_t reg, SCInst* a, uint32_t code);
SCInst* BuildMessageScalar(MachineSession& c, uint16_t n, SCInst* a, SCOperand* o, uint32_t code);
SCInst* BuildMessageScalarAlt(MachineSession& c, uint16_t n, SCInst* a, uint32_t code, SCOperand* o);

// Internal control flow (291) with a register-less destination of n dwords.
SCInst* BuildControlCFImm(MachineSession& c, uint16_t n, SCInst* a, uint32_t code);
SCInst* BuildControlCF2(MachineSession& c, uint16_t n, SCInst* a, SCInst* b, uint32_t code);

} // namespace sc
