#pragma once
// What the passes guarding memory accesses share: the immediate byte offset
// an access adds to its address, and an instruction made in front of one.
#include <cstdint>

namespace sc {

class MachineSession;
class SCInst;

uint32_t MemoryImmediateOffset(const SCInst& inst);
// A new instruction of the opcode before `before`, with its source location.
SCInst* NewInstBefore(MachineSession& compiler, SCInst* before, uint32_t opcode);

} // namespace sc
