#pragma once

#include <cstdint>

namespace sc {

class MachineSession;
class SCInst;
class SCInstMemBuf;
class SCOperand;
class VRegInfo;

// A buffer access of `opcode`, addressed by an element index (`indexed`) or
// by a byte offset; the caller gives its operands and places it.
SCInstMemBuf* NewBufferAccess(MachineSession* compiler, uint32_t opcode, bool indexed);

// The one-dword opcode of a view's access that names no buffer format: the
// untyped one where the option asks for it and the generation has the
// untyped access of `count` dwords, else the format one.
uint32_t UnformattedAccessOpcode(MachineSession* compiler, bool store, uint32_t count);

// An access of `count` dwords (`firstOpcode` the one-dword form) at the byte
// offset or element index `address` selects, through `descriptor` in
// source `resourceSlot`; the caller gives its data or destination.
SCInstMemBuf* NewAddressedAccess(MachineSession* compiler, uint32_t firstOpcode, uint32_t count, bool indexed,
                                 VRegInfo* address, uint32_t swizzle, SCOperand* descriptor, uint32_t resourceSlot);

// Components 0 to count - 1 of `value` in one vector register run, its
// destination the run; the caller places it.
SCInst* NewComponentRun(MachineSession* compiler, VRegInfo* value, uint32_t count);

} // namespace sc
