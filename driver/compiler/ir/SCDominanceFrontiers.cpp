// Dominance frontiers by the runner method: for a join block J, each
// predecessor P and every dominator of P up to (not including) J's immediate
// dominator have J in their frontier.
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
// immediate dominator. A block no entry reaches has no dominator chain; a
// runner started there would walk off the tree.
bool InTree(const SCBlock* block) { return block->Idom() != nullptr || block->predecessors.Size() == 0; }

void AddOnce(ArenaVector<SCBlock*>& set, SCBlock* block) {
    for (uint32_t i = 0; i < set.Size(); ++i)
        if (set.At(i) == block) return;
    set.PushBack(block);
}

} // namespace

void SCCFG::ComputeDominanceFrontiers(SCCFG& graph, ArenaVector<ArenaVector<SCBlock*>*>& frontiers, bool includeSelf) {
    Arena& arena = ir::PassArena(*graph.compiler);
    // Every id gets an entry up front: growing the vector on demand would
    // leave the gaps unset unless the caller asked for zero fill.
    while (frontiers.Size() < static_cast<uint32_t>(graph.blockCount)) frontiers.PushBack(nullptr);
    for (SCBlock* join = graph.FirstBlock(); join != nullptr; join = join->NextBlock()) {
        if (join->PredecessorCount() < 2 || !InTree(join)) continue;
        for (uint32_t p = 0; p < join->PredecessorCount(); ++p) {
            SCBlock* runner = join->Predecessor(p);
            if (runner == nullptr || !InTree(runner)) continue;
            while (runner != nullptr && runner != join->Idom()) {
                if (!includeSelf && runner == join) break;
                ArenaVector<SCBlock*>*& entry = frontiers.At(runner->id);
                if (entry == nullptr) entry = ir::NewInArena<ArenaVector<SCBlock*>>(arena, &arena);
                AddOnce(*entry, join);
                runner = runner->Idom();
            }
        }
    }
}

ArenaVector<ArenaVector<SCBlock*>*>* SCCFG::ComputeDominanceFrontiers() {
    Arena& arena = ir::PassArena(*compiler);
    auto* frontiers = ir::NewInArena<ArenaVector<ArenaVector<SCBlock*>*>>(arena, &arena);
    const auto count = static_cast<uint32_t>(blockCount);
    for (uint32_t i = 0; i < count; ++i) frontiers->PushBack(ir::NewInArena<ArenaVector<SCBlock*>>(arena, &arena));
    ComputeDominanceFrontiers(*this, *frontiers, true);
    return frontiers;
}

} // namespace sc
