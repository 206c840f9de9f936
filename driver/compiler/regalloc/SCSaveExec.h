#pragma once
#include <cstdint>

namespace sc {

class MachineSession;
class SCInst;
class SCOperand;

// The instruction (469) that saves the execution mask into a fresh scalar
// temporary of `dwords` and enables every lane, for code that must run on
// all lanes whatever the mask (saving and restoring preserved registers).
// `operand` is read as its last source.
SCInst* CreateSaveExecEnableAll(MachineSession& compiler, uint32_t dwords, SCOperand* operand);
// Appends the saved mask and the execution mask to the instruction's
// destinations and the all-lanes immediate and `operand` to its sources.
void AddSaveExecOperands(MachineSession& compiler, SCInst* inst, uint32_t dwords, SCOperand* operand);

} // namespace sc
