#pragma once

#include <cstdint>

namespace sc {

// The machine opcode a front-end opcode becomes on the direct path; -1 when
// the front-end opcode has no machine form the expansion may emit yet (the
// compile then moves to the front-end path). A compare's result is a lane
// mask per component, which the SSA steps turn into 0 or all ones; its
// condition code goes to `condition` (0 for other opcodes).
int32_t MachineOpcodeOf(int32_t frontEndOpcode, uint32_t* condition = nullptr);

// Whether the front-end opcode is a compare whose result is 1.0 or 0.0
// rather than all ones or zero.
bool GivesFloatTruth(int32_t frontEndOpcode);

// The opcode the front-end opcode becomes instead where the target has it
// (the legacy minimum and maximum); -1 when there is none.
int32_t AlternateMachineOpcodeOf(int32_t frontEndOpcode);

// A move copies bits and takes no source modifiers: the magnitude clears the
// sign bit, the negation flips it and the negated magnitude sets it. The
// bit operation (and, xor or or) and its immediate second source for a
// move with those modifiers.
struct SignBitMove {
    uint32_t opcode;
    uint32_t bits;
};
SignBitMove SignBitMoveOf(bool negate, bool absolute);

} // namespace sc
