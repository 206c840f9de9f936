#include "SCBlockLayout.h"

#include "IRContext.h"
#include "SCCFG.h"

namespace sc {

SCBlockLayout::SCBlockLayout(const SCCFG& cfg) : blocks_(&ir::InstArena(*cfg.compiler)) { Take(cfg); }

// The list's links are followed one block after the other; where the list
// runs in the order the blocks were made, the blocks it reaches next are
// those made next, asked for by id while the walk is still short of them.
void SCBlockLayout::Take(const SCCFG& cfg) {
    const uint32_t made = cfg.madeBlocks.Size();
    SCBlock* const* byId = cfg.madeBlocks.Data();
    blocks_.Clear();
    blocks_.Reserve(made);
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock()) {
        if (b->id + kBlocksAhead < made) {
            const SCBlock* ahead = byId[b->id + kBlocksAhead];
            __builtin_prefetch(ahead);
            __builtin_prefetch(&ahead->id);
        }
        blocks_.PushBack(b);
    }
}

const SCBlockLayout& SCCFG::Layout() {
    if (layout == nullptr) {
        layout = ir::NewInArena<SCBlockLayout>(ir::InstArena(*compiler), *this);
    } else if (layoutAtEdit != listEdits) {
        layout->Take(*this);
    }
    layoutAtEdit = listEdits;
    return *layout;
}

} // namespace sc
