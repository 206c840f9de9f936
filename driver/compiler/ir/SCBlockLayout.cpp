#include "SCBlockLayout.h"

#include "IRContext.h"
#include "SCCFG.h"

#include <algorithm>

namespace sc {

SCBlockLayout::SCBlockLayout(const SCCFG& cfg)
    : blocks_(&ir::InstArena(*cfg.compiler)), ids_(&ir::InstArena(*cfg.compiler)) {
    Take(cfg);
}

SCBlockLayout::SCBlockLayout(Arena* arena, uint32_t room, uint32_t unlinksBefore)
    : blocks_(arena), ids_(arena), unlinksBefore_(unlinksBefore) {
    blocks_.Reserve(room);
    ids_.Reserve(room);
}

// The list's links are followed one block after the other, from the last
// block back: a pass that takes the layout after a walk down the list finds
// the blocks that walk reached last still in the caches, and ends at the
// first blocks, where the walks it makes next begin. Where the list runs in
// the order the blocks were made, the blocks reached next are those made
// just before, asked for by id while the walk is still short of them.
void SCBlockLayout::Take(const SCCFG& cfg) {
    SCBlock* const* byId = cfg.madeBlocks.Data();
    blocks_.Clear();
    blocks_.Reserve(cfg.madeBlocks.Size());
    ids_.Clear();
    ids_.Reserve(cfg.madeBlocks.Size());
    for (SCBlock* b = cfg.LastBlock(); b != nullptr; b = b->PrevBlock()) {
        if (b->id >= kBlocksAhead) {
            const SCBlock* ahead = byId[b->id - kBlocksAhead];
            __builtin_prefetch(ahead);
            __builtin_prefetch(&ahead->id);
        }
        blocks_.PushBack(b);
        ids_.PushBack(b->id);
    }
    std::reverse(blocks_.begin(), blocks_.end());
    std::reverse(ids_.begin(), ids_.end());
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

SCBlockLayout& SCCFG::NewWalkedLayout() {
    Arena& insts = ir::InstArena(*compiler);
    return *ir::NewInArena<SCBlockLayout>(insts, &insts, listedBlocks, listEdits - listedBlocks);
}

void SCCFG::KeepLayout(SCBlockLayout& walked) {
    if (walked.Size() != listedBlocks || listEdits - listedBlocks != walked.unlinksBefore_) return;
    layout = &walked;
    layoutAtEdit = listEdits;
}

} // namespace sc
