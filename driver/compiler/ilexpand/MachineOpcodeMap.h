#pragma once

#include <cstdint>

namespace sc {

// The machine opcode a front-end opcode becomes on the direct path; -1 when
// the front-end opcode has no machine form the expansion may emit yet (the
// compile then moves to the front-end path).
int32_t MachineOpcodeOf(int32_t frontEndOpcode);

} // namespace sc
