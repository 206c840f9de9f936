/*
 * Lists a dominator subtree in pre-order with an explicit stack, following first-child and
 * next-sibling links by block id. A block is listed when reached; once its children are done it is
 * popped and its end is counted on the last block listed.
 */
#include "SCDominatorPreorder.h"

#include "SCBlock.h"
#include "SCBlockIndex.h"
#include "SCBlockTreeLinks.h"
#include "SCCFG.h"

namespace sc {

void RecordDominatorPreorder(SCCFG& graph, SCBlock* entry, ArenaVector<SCBlock*>& order,
                             ArenaVector<uint32_t>& subtreesDone, Arena& scratch) {
    order.Clear();
    subtreesDone.Clear();
    const SCBlockTreeLinks::Links* links = graph.treeLinks.Data(SCBlockTreeLinks::kDominators);
    const SCBlockTreeLinks::LinkIds* linkIds = graph.treeLinks.IdData(SCBlockTreeLinks::kDominators);
    // Only asked of, never built here: a build would read every block.
    const SCBlockIndex* index =
        graph.blockIndex != nullptr && graph.blockIndex->CurrentFor(graph) ? graph.blockIndex : nullptr;
    const uint32_t bound = index != nullptr ? index->IdCount() : 0;
    // Written ids are one-based, hence the subtraction; without a current index that confirms the
    // id, the block itself is read.
    auto idOf = [&](const SCBlock* linked, uint32_t written) {
        return index != nullptr && index->NamesLinked(written, linked, bound) ? written - 1
                                                                              : static_cast<uint32_t>(linked->id);
    };
    order.PushBack(entry);
    subtreesDone.PushBack(0);
    // The ids of the blocks whose subtrees are open, innermost last.
    ArenaVector<uint32_t> open(&scratch);
    const auto entryId = static_cast<uint32_t>(entry->id);
    open.PushBack(entryId);
    SCBlock* next = links[entryId].first;
    uint32_t nextId = next != nullptr ? idOf(next, linkIds[entryId].first) : 0;
    while (!open.Empty()) {
        if (next != nullptr) {
            order.PushBack(next);
            subtreesDone.PushBack(0);
            open.PushBack(nextId);
            const uint32_t at = nextId;
            next = links[at].first;
            if (next != nullptr) nextId = idOf(next, linkIds[at].first);
            continue;
        }
        const uint32_t done = open.PopBack();
        // If A has children B and C, and B has child D, the order is A, B, D, C with counts 0, 0,
        // 2, 2: D ends itself and B, C ends itself and A.
        ++subtreesDone.Back();
        // An empty stack means the entry was popped; its siblings lie outside the walk.
        next = open.Empty() ? nullptr : links[done].next;
        if (next != nullptr) nextId = idOf(next, linkIds[done].next);
    }
}

} // namespace sc
