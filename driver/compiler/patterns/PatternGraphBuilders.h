#pragma once
// Small builders for the source and target graphs of pattern constructors,
// shared by the pattern families.
#include "SCOperand.h"

#include <cstdint>
#include <initializer_list>

namespace sc {

class PeepholePatternIndex;
class SCInst;

namespace patterns {

void SetOpcodeList(PeepholePatternIndex& index, SCInst& inst, std::initializer_list<uint32_t> opcodes);
// A value the pattern reads in more than one slot: every slot is one operand.
SCOperand* Value(PeepholePatternIndex& index, SCInst& inst, uint32_t slot);
// Another slot reading a value or a source instruction's result.
void Read(SCInst& inst, uint32_t slot, SCOperand* value);
// A required immediate in a source slot, or a fixed one in a target slot.
void Immediate(PeepholePatternIndex& index, SCInst& inst, uint32_t slot, uint64_t value);
// A required all-ones (or zero) lane mask of the target's width.
void LaneMaskImmediate(PeepholePatternIndex& index, SCInst& inst, uint32_t slot, bool allOnes);
// The result of a non-root source instruction, read inside the pattern
// `innerUses` times.
SCOperand* SourceResult(PeepholePatternIndex& index, SCInst& inst, uint32_t kind, int size, uint32_t innerUses);
// The root's result, taken over by a target; the root matches its own
// opcodes only. A compare's root result is a lane mask.
SCOperand* RootResult(PeepholePatternIndex& index, SCInst& root, uint32_t kind = OPERAND_VECTOR_TEMP, int size = 4);
void TakeOver(PeepholePatternIndex& index, SCInst& target, SCOperand* result);
// Target slot `i` reads what source instruction `from` read in `slot`.
void Feed(PeepholePatternIndex& index, SCInst& target, uint32_t i, SCInst* from, int32_t slot);

} // namespace patterns
} // namespace sc
