#include "NeverLeftTree.h"

#include "BlockReads.h"

#include "FrontEndSession.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "support/Arena.h"
#include "support/ArenaVector.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace sc {

namespace {

// A phi's way `i` into `block` once the construct goes: the way from its
// end comes from the block before it, and the way into its start is gone.
Block* WayIn(const Block* block, uint32_t i, Block* before, Block* start, Block* end, Block* after) {
    Block* from = i < block->PredecessorCount() ? block->Predecessor(i) : nullptr;
    if (block == after && from == end) return before;
    return block == start && from == before ? nullptr : from;
}

} // namespace

bool CFG::DropKeepsValueFormAnew(Block* before, Block* start, Block* end, Block* after) {
    // This analysis overwrites the numbers a kept tree off the index reads
    // from the blocks: that tree is then built again.
    if (neverLeftTree_ != nullptr && !neverLeftTree_->dominators->OnIndex()) DropNeverLeftTree();
    // Read by this check alone: its tables go back when it ends.
    Arena own(compiler_);
    auto* answers = own.New<DominatorAnswers>(&own);
    const Dominator::Redirect redirect{before, start, after};
    auto* dominators = own.New<Dominator>(this, answers, &redirect, &own);
    dominators->Compute(true);
    // A graph whose roots reach one another is reported by its own
    // analysis; the construct stays.
    if (dominators->renumberedRoot != nullptr) return false;
    bool holds = true;
    for (int32_t n = 1; holds && n <= dominators->NumberedCount(); ++n) {
        const Block* block = dominators->vertex[n];
        ForEachRead(
            block, [&](uint32_t i) { return WayIn(block, i, before, start, end, after); },
            [&](const Block* home, const Block* at, bool phi) {
                if (phi) {
                    if (at && dominators->FirstTourPosition(at) >= 0 && !dominators->Dominates(home, at)) holds = false;
                } else if (home != block && !dominators->Dominates(home, block)) {
                    holds = false;
                }
                return holds;
            });
    }
    return holds;
}

void CFG::DropNeverLeftTree() {
    neverLeftTree_ = nullptr;
    if (neverLeftArena_ != nullptr) neverLeftArena_->ReleaseAll();
}

// Dropping the construct takes the graph G to G': the construct's blocks S
// (all that its start dominates, when nothing in them leads out) are no
// longer reached, and the block before leads to the block after, reaching
// the blocks N that only the construct's end reached (the end itself is
// reached by nothing) and through them the exits Z, blocks G reached.
// Given every reader of G has its definition above it, and the tree of G:
// - A reader in N needs its definition in N above it, or above the block
//   before (all ways into N come from there).
// - A reader of G loses a definition above it only where a way from the
//   root to the block before that misses the definition, then through N to
//   an exit z, reaches the reader missing it too. The definition then lies
//   on the tree path between z and the nearest common dominator of the
//   block before and z, and where nothing below z leads back into that
//   path's subtrees (z's frontier lies no deeper than just below the
//   common dominator), the reader lies below z.
// Anything else (edges out of S, a second way into N's blocks, roots apart)
// takes the check over the whole graph as the drop leaves it.
bool CFG::DropKeepsValueForm(Block* before, Block* start, Block* end, Block* after) {
    if (!keepNeverLeftTree_ || neverLeftArena_ == nullptr) return DropKeepsValueFormAnew(before, start, end, after);
    if (neverLeftTree_ == nullptr) {
        neverLeftTree_ = BuildNeverLeftTree(neverLeftArena_);
        if (neverLeftTree_ == nullptr) neverLeftArena_->ReleaseAll();
    }
    NeverLeftTree* tree = neverLeftTree_;
    if (tree == nullptr || !tree->whole) return DropKeepsValueFormAnew(before, start, end, after);
    const DominatorAnswers& answers = *tree->answers;
    auto anew = [&] { return DropKeepsValueFormAnew(before, start, end, after); };
    auto position = [&](const Block* block) { return tree->First(block); };
    // Nothing the walk reaches changes when the block before is not
    // reached: G' holds as G does.
    if (position(before) < 0) return true;
    const int32_t startFirst = position(start);
    const int32_t startLast = tree->Last(start);
    if (startFirst < 0 || tree->Dominates(start, before)) return anew();
    // What this check gathers goes back when it ends.
    Arena own(compiler_);
    auto inS = [&](const Block* block) {
        const int32_t p = position(block);
        return p >= startFirst && p <= startLast;
    };
    // S's blocks lead nowhere G reaches outside S, and what else comes into
    // the start lies in S.
    for (uint32_t i = 0; i < start->PredecessorCount(); ++i) {
        const Block* from = start->Predecessor(i);
        if (from && from != before && position(from) >= 0 && !inS(from)) return anew();
    }
    {
        ArenaVector<const Block*> pending(&own);
        pending.PushBack(start);
        while (!pending.Empty()) {
            const Block* block = pending.Back();
            pending.PopBack();
            // A gone block's children stand where it stood.
            const bool gone = tree->Gone(block);
            for (Block* child : answers.Children(block->Id())) pending.PushBack(child);
            if (gone) continue;
            // A subroutine entry in S roots a tree of its own in G'.
            if (block->IsSubrEntry()) return anew();
            for (uint32_t i = 0; i < block->SuccessorCount(); ++i) {
                const Block* next = block->Successor(i);
                if (next && !next->IsRemoved() && position(next) >= 0 && !inS(next)) return anew();
            }
        }
    }
    auto reachedAfter = [&](const Block* block) { return position(block) >= 0 && !inS(block); };
    // N in the order of a walk from the block after, each with the one way
    // in that leads to it (its parent in N's tree), and its span in that
    // walk; the exits in the order found.
    struct Member {
        Block* block;
        uint32_t entered;
        uint32_t last;
    };
    std::unordered_map<const Block*, uint32_t> inN;
    ArenaVector<Member> members(&own);
    ArenaVector<Block*> exits(&own);
    auto addExit = [&](Block* block) {
        for (Block* known : exits)
            if (known == block) return;
        exits.PushBack(block);
    };
    if (position(after) >= 0) {
        if (inS(after)) return anew();
        addExit(after);
    } else {
        struct Step {
            uint32_t member;
            uint32_t next;
        };
        ArenaVector<Step> stack(&own);
        uint32_t clock = 0;
        auto enter = [&](Block* block) {
            inN.emplace(block, members.Size());
            members.PushBack({block, ++clock, 0});
            stack.PushBack({members.Size() - 1, 0});
        };
        enter(after);
        while (!stack.Empty()) {
            Step& top = stack.Back();
            Block* block = members.At(top.member).block;
            if (top.next < block->SuccessorCount()) {
                Block* next = block->Successor(top.next++);
                if (!next || next->IsRemoved()) continue;
                if (position(next) >= 0) {
                    if (inS(next)) return anew();
                    addExit(next);
                } else if (inN.find(next) == inN.end()) {
                    enter(next);
                }
                continue;
            }
            members.At(top.member).last = clock;
            stack.PopBack();
        }
        // One way into each block of N: the block after's from the block
        // before, every other's from N (ways from blocks G' does not reach
        // do not count); N's tree is then the walk's.
        for (const Member& member : members) {
            uint32_t ways = member.block == after ? 1 : 0;
            for (uint32_t i = 0; i < member.block->PredecessorCount(); ++i) {
                const Block* from = member.block->Predecessor(i);
                if (from && inN.find(from) != inN.end()) ++ways;
            }
            if (ways != 1) return anew();
        }
    }
    // Whether `home` lies above `block` in G', for `block` the block before
    // or in N.
    auto aboveNew = [&](const Block* home, const Block* block) {
        const auto h = inN.find(home);
        const auto b = inN.find(block);
        if (h != inN.end()) {
            if (b == inN.end()) return false;
            const Member& above = members.At(h->second);
            const uint32_t at = members.At(b->second).entered;
            return above.entered <= at && at <= above.last;
        }
        return reachedAfter(home) && tree->Dominates(home, before);
    };
    // A way in from the block before or from N.
    auto newWay = [&](const Block* from) { return from == before || inN.find(from) != inN.end(); };
    for (const Member& member : members) {
        const Block* block = member.block;
        bool holds = true;
        ForEachRead(
            block, [&](uint32_t i) { return WayIn(block, i, before, start, end, after); },
            [&](const Block* home, const Block* at, bool phi) {
                if (phi) {
                    if (at && (newWay(at) || reachedAfter(at)) && !aboveNew(home, at)) holds = false;
                } else if (home != block && !aboveNew(home, block)) {
                    holds = false;
                }
                return holds;
            });
        if (!holds) return false;
    }
    for (Block* exit : exits) {
        // The exit's phis over the ways that are new: from N, or the block
        // after's way from the end.
        bool holds = true;
        ForEachRead(
            exit,
            [&](uint32_t i) -> Block* {
                Block* from = i < exit->PredecessorCount() ? exit->Predecessor(i) : nullptr;
                if (exit == after && from == end) return before;
                return from && inN.find(from) != inN.end() ? from : nullptr;
            },
            [&](const Block* home, const Block* at, bool phi) {
                if (phi && at && !aboveNew(home, at)) holds = false;
                return holds;
            });
        if (!holds) return false;
        Block* common = tree->NearestCommonDominator(before, exit);
        if (common == nullptr) return anew();
        if (common == exit) continue;
        const Block* idom = tree->ImmediateDominator(exit);
        if (idom == common) continue;
        // A frontier block of the exit lies just below a block above the
        // exit: deeper than just below the common dominator is a block
        // above it that lies below that dominator.
        bool deeper = false;
        tree->ForEachFrontier(exit, [&](Block* target) {
            if (target == exit) return;
            const Block* above = tree->ImmediateDominator(target);
            deeper |= above != nullptr && above != common && tree->Dominates(common, above);
        });
        if (deeper) return anew();
        const int32_t first = position(exit);
        const int32_t last = tree->Last(exit);
        for (const Block* home = idom; home && home != common; home = tree->ImmediateDominator(home))
            if (tree->ReadBetween(home, first, last)) return false;
    }
    return true;
}

} // namespace sc
