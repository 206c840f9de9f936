#include "SCBlockLayout.h"

#include "SCCFG.h"

namespace sc {

// The list's links are followed one block after the other; where the list
// runs in the order the blocks were made, the blocks it reaches next are
// those made next, asked for by id while the walk is still short of them.
SCBlockLayout::SCBlockLayout(const SCCFG& cfg) {
    const uint32_t made = cfg.madeBlocks.Size();
    SCBlock* const* byId = cfg.madeBlocks.Data();
    blocks_.reserve(made);
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock()) {
        if (b->id + kBlocksAhead < made) {
            const SCBlock* ahead = byId[b->id + kBlocksAhead];
            __builtin_prefetch(ahead);
            __builtin_prefetch(&ahead->id);
        }
        blocks_.push_back(b);
    }
}

} // namespace sc
