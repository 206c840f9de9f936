#pragma once

#include <cstdint>

namespace sc {

// The form of an atomic data-share operation (local, global) that does not
// hand back the old value; any other opcode answers itself.
int32_t LdsAtomicWithoutReturn(int32_t opcode);
int32_t GdsAtomicWithoutReturn(int32_t opcode);

} // namespace sc
