#pragma once
// Where control that reaches a block runs its next instruction once
// registers are allocated: blocks left empty hold nothing to run and fall
// into the block laid out after them, so a branch whose target and
// fall-through lead to the same first instruction is a branch over nothing.
#include <cstdint>

namespace sc {

class SCBlock;

// Passes at most `bound` empty blocks in layout order, never a function's
// closing block.
SCBlock* FirstRunBlock(SCBlock* block, uint32_t bound);

// Whether control enters `join` only from `from`, through empty blocks (at
// most `bound` of them): the ways in are the layout and branch edges.
bool EntersOnlyFrom(const SCBlock* join, const SCBlock* from, uint32_t& bound);

} // namespace sc
