#pragma once

namespace sc {

class Block;
class CFG;

// Asks for what a walk over the block list reads of the next few blocks
// before the walk gets there. In a large graph each block's record, its
// details and its first instruction lie past the caches, each found only
// through the one before it: each step asks for one link of that chain of
// blocks at different distances ahead (the record farthest, the first
// instruction nearest), each link a couple of steps after the one it is
// found through, so the walk finds the lines arrived instead of waiting on
// each in turn. It only asks: a block the walk adds ahead of itself is
// not asked for, and one it takes out ends the look ahead (a block out of
// the list has no next), so the walk sees nothing but its own lines.
class BlockLookahead {
public:
    BlockLookahead(const CFG* cfg, Block* current);
    // The walk moved on to the block after the one it was at.
    void Step();

private:
    static constexpr int kDistance = 6;
    const CFG* cfg_;
    // ahead_[i]: the block i + 1 after the walk's; null past the last.
    Block* ahead_[kDistance];
};

} // namespace sc
