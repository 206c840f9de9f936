#include "BlockLookahead.h"

#include "CFG.h"

namespace sc {

BlockLookahead::BlockLookahead(const CFG* cfg, Block* current) : cfg_(cfg) {
    Block* block = current;
    for (Block*& ahead : ahead_) {
        block = block ? cfg->NextBlock(block) : nullptr;
        ahead = block;
    }
}

void BlockLookahead::Step() {
    Block* last = ahead_[kDistance - 1];
    for (int i = 0; i + 1 < kDistance; ++i) ahead_[i] = ahead_[i + 1];
    ahead_[kDistance - 1] = last ? cfg_->NextBlock(last) : nullptr;
    // The record of the block after the farthest (read next step), the
    // details two steps before the first instruction is found through them.
    if (Block* farthest = ahead_[kDistance - 1]) __builtin_prefetch(farthest->next);
    if (Block* middle = ahead_[3]) middle->PrefetchDetails();
    if (Block* nearest = ahead_[1]) nearest->PrefetchFirstInstruction();
}

} // namespace sc
