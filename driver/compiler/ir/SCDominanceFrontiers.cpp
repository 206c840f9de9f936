// Dominance frontiers from the immediate-dominator links: for a join block
// J, each predecessor P and every dominator of P up to (not including) J's
// immediate dominator have J in their frontier.
//
//        B0            frontier(B1) = {B3}
//       /  \           frontier(B2) = {B3}
//     B1    B2         frontier(B0) = frontier(B3) = {}
//       \  /
//        B3
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"

namespace sc {

namespace {

// Whether `block` is in the dominator tree: an entry, or a block with an
// immediate dominator.
bool InTree(const SCBlock* block) { return block->idom != nullptr || block->predecessors.Size() == 0; }

void AddOnce(ArenaVector<SCBlock*>& set, SCBlock* block) {
    for (uint32_t i = 0; i < set.Size(); ++i)
        if (set.At(i) == block) return;
    set.PushBack(block);
}

} // namespace

ArenaVector<ArenaVector<SCBlock*>*>* SCCFG::ComputeDominanceFrontiers() {
    Arena& arena = ir::PassArena(*compiler);
    auto* frontiers = ir::NewInArena<ArenaVector<ArenaVector<SCBlock*>*>>(arena, &arena);
    const auto count = static_cast<uint32_t>(blockCount);
    for (uint32_t i = 0; i < count; ++i) frontiers->PushBack(ir::NewInArena<ArenaVector<SCBlock*>>(arena, &arena));
    for (SCBlock* join = FirstBlock(); join != nullptr; join = join->NextBlock()) {
        if (join->PredecessorCount() < 2 || !InTree(join)) continue;
        for (uint32_t p = 0; p < join->PredecessorCount(); ++p) {
            SCBlock* runner = join->Predecessor(p);
            if (!InTree(runner)) continue;
            while (runner != nullptr && runner != join->idom) {
                AddOnce(*frontiers->At(runner->id), join);
                runner = runner->idom;
            }
        }
    }
    return frontiers;
}

} // namespace sc
