// Taking out what a walk found can never run: the edges into such a block,
// its phi inputs in live successors, its instructions and the block itself.
// A conditional whose arm is dead loses its branch, and its blocks move to
// the enclosing region: what is left of it is straight code. The join of a
// conditional, the latch and exit of a loop whose header runs and the
// function's end stay, without edges, so that the region keeps its shape. A
// region whose header goes goes with it: what stays of its blocks moves to
// the enclosing region, and the blocks kept only to close it go as well.
#include "CFRegion.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"

#include <unordered_set>

namespace sc {

namespace {

constexpr uint32_t kOpEmbeddedData = 305;
constexpr uint32_t kAlternateFlowBlock = 1u;

bool IsConditional(const CFRegion* region) {
    return region != nullptr && (region->IsIfThenElse() || region->IsIfWithBreak());
}

// A join, latch or loop exit whose region's header runs keeps its place in
// the list: the walks down it close the region there.
bool StaysEmpty(const SCBlock* block, const std::function<bool(const SCBlock*)>& executable) {
    const CFRegion* region = block->region;
    if (region == nullptr || region->header == nullptr || !executable(region->header)) return false;
    if (IsConditional(region) || region->IsFunc()) return region->closing == block;
    return region->IsWhileLoop() && (static_cast<const WhileLoop*>(region)->latch == block || region->closing == block);
}

// A join, latch or exit an earlier removal kept for `region` has no edges,
// which the walk reads as a block that runs (nothing branches to it); once
// the region's header has gone, nothing is left for it to close.
bool KeptToCloseAGoneRegion(const SCBlock* block, const CFRegion* region,
                            const std::unordered_set<const CFRegion*>& headless) {
    if (region == nullptr || headless.count(region) == 0 || region->header == block) return false;
    const bool closes =
        region->closing == block || (region->IsWhileLoop() && static_cast<const WhileLoop*>(region)->latch == block);
    return closes && block->PredecessorCount() == 0 && block->SuccessorCount() == 0 &&
           block->AltPredecessorCount() == 0 && block->AltSuccessorCount() == 0;
}

} // namespace

bool SCCFG::RemoveUnexecutedBlocks(const std::function<bool(const SCBlock*)>& executable) {
    std::unordered_set<const CFRegion*> dissolved;
    // The dissolved regions whose header goes.
    std::unordered_set<const CFRegion*> headless;
    bool changed = false;
    for (SCBlock* block = FirstBlock(); block != nullptr;) {
        SCBlock* next = block->NextBlock();
        const SCInst* first = block->FirstInst();
        if (first != nullptr && first->opcode == kOpEmbeddedData) {
            block = next;
            continue;
        }
        CFRegion* region = block->region;
        CFRegion* const own = region;
        if (IsConditional(region) && region->header == block && executable(block)) {
            for (uint32_t i = 0; i < block->SuccessorCount(); ++i) {
                const SCBlock* s = block->Successor(i);
                if (s == nullptr || executable(s)) continue;
                if (SCInst* branch = block->GetTrailingBranch()) {
                    RemoveInstById(branch);
                    block->Unlink(branch);
                }
                dissolved.insert(region);
                changed = true;
                break;
            }
        }
        // A region whose header never runs is no region of the blocks of it
        // that stay (a latch, join or exit kept empty by an earlier removal,
        // which nothing branches to and so counts as running): they move out
        // with the rest of its blocks, and no loop or conditional is left
        // naming a header that is gone. The header comes first of its
        // region's blocks in the list, so every block of it after is moved;
        // a header already out of the list counts as gone all the same.
        if (region != nullptr && region->header != nullptr && !region->IsFunc() &&
            ((region->header == block && !executable(block)) || listedById.At(region->header->id) == 0)) {
            dissolved.insert(region);
            headless.insert(region);
            changed = true;
        }
        while (region != nullptr && dissolved.count(region) != 0) region = region->parent;
        block->region = region;
        if (!IsConditional(region)) block->flags &= ~kAlternateFlowBlock;
        if (!executable(block) || KeptToCloseAGoneRegion(block, own, headless)) {
            while (block->PredecessorCount() > 0) block->Predecessor(0)->RemoveSuccessor(block);
            while (block->AltPredecessorCount() > 0) block->AltPredecessor(0)->RemoveAltSuccessor(block);
            while (block->SuccessorCount() > 0) {
                SCBlock* s = block->Successor(0);
                // Phi inputs follow the predecessor order.
                if (s->PredecessorCount() > 1) {
                    uint32_t k = 0;
                    for (uint32_t p = 0; p < s->PredecessorCount() && s->Predecessor(p) != block; ++p)
                        if (s->Predecessor(p) != nullptr) ++k;
                    for (SCInst* inst = s->FirstInst(); inst != nullptr && inst->IsPhi(); inst = inst->NextInBlock())
                        inst->RemoveSrc(k);
                }
                block->RemoveSuccessor(s);
            }
            while (block->AltSuccessorCount() > 0) block->RemoveAltSuccessor(block->AltSuccessor(0));
            while (SCInst* inst = block->FirstInst()) {
                RemoveInstById(inst);
                block->Unlink(inst);
            }
            if (!StaysEmpty(block, executable)) {
                block->RemoveFromFuncRegion();
                RemoveBlock(block);
            }
            changed = true;
        }
        block = next;
    }
    if (changed) ReparentRegions();
    return changed;
}

bool SCCFG::ReparentRegions() {
    std::unordered_set<CFRegion*> used;
    for (SCBlock* block = FirstBlock(); block != nullptr; block = block->NextBlock())
        if (block->region != nullptr) used.insert(block->region);
    bool changed = false;
    for (CFRegion* region : used) {
        CFRegion* parent = region->parent;
        while (parent != nullptr && used.count(parent) == 0) {
            parent = parent->parent;
            changed = true;
        }
        region->parent = parent;
    }
    return changed;
}

} // namespace sc
