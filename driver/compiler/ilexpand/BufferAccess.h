#pragma once

#include <cstdint>

namespace sc {

class MachineSession;
class SCInstMemBuf;

// A buffer access of `opcode`, addressed by an element index (`indexed`) or
// by a byte offset; the caller gives its operands and places it.
SCInstMemBuf* NewBufferAccess(MachineSession* compiler, uint32_t opcode, bool indexed);

} // namespace sc
