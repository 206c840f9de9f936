#pragma once
// Questions the EXEC passes after allocation ask of instructions and blocks,
// in one place so that each pass reads the same answer.
#include <cstdint>

namespace sc {

class SCBlock;
class SCInst;
class FuncRegion;
class SCOperand;

// Whether any destination of the instruction is EXEC.
bool WritesExec(const SCInst* inst);
// Whether two operands name the same register: the same kind, number and
// size (or are one operand).
bool SameRegister(const SCOperand* a, const SCOperand* b);
// Whether the instruction may change the register: a destination of its
// kind whose dwords meet the register's.
bool WritesRegister(const SCInst* inst, const SCOperand* reg);
// The function whose exit block this is, or null. The functions are few;
// the region chain up to a block's function is as deep as its nesting.
const FuncRegion* FunctionExiting(const SCBlock* block);
// Whether the block closes a subroutine (not the main program).
bool IsSubroutineExit(const SCBlock* block);
// Whether the source is an immediate lane mask of every lane (64 set bits,
// or 32 in a source of at most 4 bytes).
bool IsAllLanesImmediate(const SCInst* inst, uint32_t slot);
// The compare that also writes EXEC for a vector compare opcode; 999 for an
// opcode without one.
uint32_t ExecWritingCompareOpcode(uint32_t opcode);
// The instruction before this one, in the sole predecessor's end when it
// leads its block; null when there is none.
SCInst* PrevInstAcrossBlocks(const SCInst* inst);

} // namespace sc
