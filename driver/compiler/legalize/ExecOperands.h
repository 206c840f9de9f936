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
// The block a branch names in its first source (where a skip branch keeps
// its target), or null where that is no label.
SCBlock* FirstSourceLabel(const SCInst* branch);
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
// Whether EXEC stays the same from the definition (which may write it
// itself) to the use, both in one block.
bool NoExecWriteBetween(const SCInst* def, const SCInst* use);

// Questions the branch removal of the target transforms asks of the code
// around a branch.
// Whether the integer add or subtract updates the register it reads in
// `reg` by an immediate in its other source.
bool IsInPlaceImmediateAdd(const SCInst* inst, const SCOperand* reg);
// Whether A leads block K and B (when given) and Z follow it in order, each
// the next instruction or the first of the block after the last's.
bool IsStraightLineSequence(const SCInst* a, const SCInst* b, const SCInst* z, const SCBlock* k);
// Removes the one-source phi at the branch's target that forwards the
// branch's register result; true too when the branch defines no such
// register, false when no phi forwards it.
bool RemoveForwardingPhi(SCInst* branch);

} // namespace sc
