/*
 * Checks the dominator tree kept across the clean-up's changes against one built anew from the
 * graph as it now stands. The check walks the reached blocks and compares immediate dominators,
 * children, frontiers and pairwise answers, then compares the readers of all definitions in one
 * go. The gather helpers turn each tree's data into sorted lists of block ids, since the two trees
 * number blocks and lay out walk positions separately. Comparing every pair makes the cost grow
 * with the square of the block count.
 */
#include "NeverLeftTree.h"

#include "FrontEndSession.h"
#include "support/Arena.h"
#include "support/ArenaVector.h"

#include <algorithm>

namespace sc {

namespace {

// The tree's readers as (defining block id, reader's block id) pairs,
// sorted: a position stands for the block first walked there, or for the
// block that stays in a gone one's place.
void GatherReads(CFG::NeverLeftTree& tree, CFG& cfg, Arena* arena, ArenaVector<uint64_t>& out) {
    const uint32_t count = tree.count;
    auto* atPosition = static_cast<uint32_t*>(arena->AllocZeroed(2 * static_cast<size_t>(count) + 2, sizeof(uint32_t)));
    for (uint32_t n = 1; n <= count; ++n) {
        // Asked of the dominators directly, because First answers -1 for a gone block, whose
        // position must still be mapped here.
        const int32_t p = tree.dominators->FirstTourPosition(tree.BlockOf(n));
        if (p >= 0) atPosition[p] = n;
    }
    for (Block* home = cfg.FirstBlock(); home; home = cfg.NextBlock(home)) {
        // Following the join chain lists a joined block's readers under the block that took its
        // instructions, where a fresh tree finds them.
        for (uint32_t n = tree.NumberOf(home); n != 0; n = tree.joinedNext[n])
            for (uint32_t slot = tree.readersBegin[n]; slot < tree.readersBegin[n + 1]; ++slot) {
                if (tree.readerGone[slot]) continue;
                // A position no block claimed holds 0, which Nearest hands back as 0, so the
                // reader becomes -1 below.
                const uint32_t at = tree.Nearest(atPosition[tree.readerPositions[slot]]);
                const int32_t reader = at ? tree.BlockOf(at)->Id() : -1;
                // Home fills the high half, so sorting orders by home, then reader: home 3 with
                // reader 5 gives 0x300000005. Repeated reads stay as repeated entries and must
                // match in number too.
                out.PushBack(static_cast<uint64_t>(static_cast<uint32_t>(home->Id())) << 32 |
                             static_cast<uint32_t>(reader));
            }
    }
    std::sort(out.Data(), out.Data() + out.Size());
}

// A block's children (through gone ones) or frontier as sorted ids.
void GatherChildren(CFG::NeverLeftTree& tree, const Block* block, ArenaVector<int32_t>& out) {
    ArenaVector<Block*> pending(out.GetArena());
    for (Block* child : tree.answers->Children(block->Id())) pending.PushBack(child);
    while (!pending.Empty()) {
        Block* child = pending.Back();
        pending.PopBack();
        // With a over g over c and g gone, a's list gets c, also through several gone blocks in a
        // row.
        if (tree.Gone(child)) {
            for (Block* below : tree.answers->Children(child->Id())) pending.PushBack(below);
            continue;
        }
        out.PushBack(child->Id());
    }
    std::sort(out.Data(), out.Data() + out.Size());
}

void GatherFrontier(CFG::NeverLeftTree& tree, const Block* block, ArenaVector<int32_t>& out) {
    tree.ForEachFrontier(block, [&](Block* target) { out.PushBack(target->Id()); });
    std::sort(out.Data(), out.Data() + out.Size());
}

template <typename T> bool Same(const ArenaVector<T>& a, const ArenaVector<T>& b) {
    if (a.Size() != b.Size()) return false;
    for (uint32_t i = 0; i < a.Size(); ++i)
        if (a.At(i) != b.At(i)) return false;
    return true;
}

} // namespace

// Returns true when there is nothing to compare. On failure `fault`, which may be null, gets the
// first difference found; otherwise it is left untouched.
bool CFG::KeptTreeMatchesFresh(const char** fault) {
    auto fail = [fault](const char* what) {
        if (fault) *fault = what;
        return false;
    };
    NeverLeftTree* kept = neverLeftTree_;
    // Nothing kept, or a tree whose numbers live in the blocks, which a new
    // analysis would overwrite.
    if (kept == nullptr || !kept->dominators->OnIndex()) return true;
    Arena own(compiler_);
    // Built in the local arena, so the kept tree stays in place and the fresh one ends with this
    // call.
    NeverLeftTree* fresh = BuildNeverLeftTree(&own);
    if (fresh == nullptr) return fail("no tree builds anew");
    if (kept->whole != fresh->whole) return fail("the readers' definitions above them differ");
    for (Block* a = FirstBlock(); a; a = NextBlock(a)) {
        const bool reached = kept->NumberOf(a) != 0;
        if (reached != (fresh->NumberOf(a) != 0)) return fail("a block reached in one tree only");
        if (!reached) continue;
        if (kept->ImmediateDominator(a) != fresh->ImmediateDominator(a)) return fail("an immediate dominator differs");
        ArenaVector<int32_t> keptList(&own);
        ArenaVector<int32_t> freshList(&own);
        GatherChildren(*kept, a, keptList);
        GatherChildren(*fresh, a, freshList);
        if (!Same(keptList, freshList)) return fail("tree children differ");
        keptList.Clear();
        freshList.Clear();
        GatherFrontier(*kept, a, keptList);
        GatherFrontier(*fresh, a, freshList);
        if (!Same(keptList, freshList)) return fail("a frontier differs");
        for (Block* b = FirstBlock(); b; b = NextBlock(b)) {
            // A block reached only in the fresh tree is caught by the outer loop at its own turn.
            if (kept->NumberOf(b) == 0) continue;
            if (kept->Dominates(a, b) != fresh->Dominates(a, b)) return fail("dominance differs");
            if (kept->NearestCommonDominator(a, b) != fresh->NearestCommonDominator(a, b))
                return fail("a nearest common dominator differs");
        }
    }
    ArenaVector<uint64_t> keptReads(&own);
    ArenaVector<uint64_t> freshReads(&own);
    GatherReads(*kept, *this, &own, keptReads);
    GatherReads(*fresh, *this, &own, freshReads);
    if (!Same(keptReads, freshReads)) return fail("the readers differ");
    return true;
}

} // namespace sc
