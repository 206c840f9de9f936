#pragma once
// The graph's blocks in layout order, recorded in an array so that a walk
// asks memory for the blocks it reaches some steps later. A walk down the
// block list learns the next block only once the line holding the link has
// arrived: on a graph larger than the cache, a memory round trip per block,
// paid again by every walk of a pass that walks the list several times.
#include "SCBlock.h"
#include "SCInstPrefetch.h"
#include "support/ArenaVector.h"

#include <cstddef>
#include <cstdint>

namespace sc {

class SCCFG;

// The helpers that ask for memory are always inlined, as those of the
// instructions (SCInstPrefetch.h) are: out of line, one that only reads and
// asks for lines is found free of effects and its calls are dropped.

// Every line of the block: its links and sentinels, region, edge lists and
// pass data.
[[gnu::always_inline]] inline void PrefetchBlock(const SCBlock* block) {
    const char* p = reinterpret_cast<const char*>(block);
    for (size_t at = 0; at < sizeof(SCBlock); at += 64) __builtin_prefetch(p + at);
    __builtin_prefetch(p + sizeof(SCBlock) - 1);
}

// What the walks read through the block: the storage of its edge lists and
// its first and last instructions. The block's own lines should have been
// asked for some steps before.
[[gnu::always_inline]] inline void PrefetchBlockTargets(const SCBlock* block) {
    __builtin_prefetch(block->successors.Data());
    __builtin_prefetch(block->predecessors.Data());
    __builtin_prefetch(block->altSuccessors.Data());
    __builtin_prefetch(block->altPredecessors.Data());
    __builtin_prefetch(block->instHead.next);
    __builtin_prefetch(block->instTail.prev);
}

// A step of a walk costs some tens of nanoseconds, a line from memory some
// hundred; the targets are read from the block's lines, so they are asked
// for once those have had time to arrive.
constexpr uint32_t kBlocksAhead = 16;
constexpr uint32_t kBlockTargetsAhead = 8;

// For a walk of blocks recorded in an array, at position `i` of `count`:
// asks for the blocks the walk reaches next, going up or down the array.
[[gnu::always_inline]] inline void PrefetchBlocksAbove(SCBlock* const* blocks, uint32_t count, uint32_t i) {
    if (i + kBlocksAhead < count) PrefetchBlock(blocks[i + kBlocksAhead]);
    if (i + kBlockTargetsAhead < count) PrefetchBlockTargets(blocks[i + kBlockTargetsAhead]);
}

[[gnu::always_inline]] inline void PrefetchBlocksBelow(SCBlock* const* blocks, uint32_t i) {
    if (i >= kBlocksAhead) PrefetchBlock(blocks[i - kBlocksAhead]);
    if (i >= kBlockTargetsAhead) PrefetchBlockTargets(blocks[i - kBlockTargetsAhead]);
}

// The graph keeps one (SCCFG::Layout), taken again only after its block
// list changed: passes that edit instructions and edges but not the list
// share one walk of the list's links.
class SCBlockLayout {
public:
    // The blocks from first to last, in the graph's instruction arena; the
    // list must stay as it is while the layout is walked (instructions and
    // edges may change).
    explicit SCBlockLayout(const SCCFG& cfg);
    // Records the list again, in the storage of the last take.
    void Take(const SCCFG& cfg);
    // An empty layout with room for `room` blocks, which a walk down the
    // list fills as it meets each block (SCCFG::NewWalkedLayout);
    // `unlinksBefore` is the graph's count of removals and moves when it
    // was made, by which SCCFG::KeepLayout tells whether the walk's edits
    // only added blocks.
    SCBlockLayout(Arena* arena, uint32_t room, uint32_t unlinksBefore);
    void Append(SCBlock* block) {
        blocks_.PushBack(block);
        ids_.PushBack(block->id);
    }

    uint32_t Size() const { return blocks_.Size(); }
    SCBlock* operator[](uint32_t i) const { return blocks_.At(i); }
    // The recorded blocks, for a walk that asks ahead by helpers of its own.
    SCBlock* const* Data() const { return blocks_.Data(); }
    // Their ids, in the same order: with the graph's counts by id
    // (SCCFG::linkedById) a walk that asks only those reads no block.
    const uint32_t* Ids() const { return ids_.Data(); }

    template <class Visit> void Forward(Visit&& visit) const {
        for (uint32_t i = 0; i < Size(); ++i) {
            AskAhead(i);
            visit(blocks_.At(i));
        }
    }

    template <class Visit> void Backward(Visit&& visit) const {
        for (uint32_t i = Size(); i-- > 0;) {
            PrefetchBlocksBelow(blocks_.Data(), i);
            visit(blocks_.At(i));
        }
    }

    // Every instruction of every block, the blocks in layout order, asking
    // the blocks and the instructions ahead of the walk: one stream serves
    // the whole walk, since a block's instructions were mostly made just
    // after those of the block before it. The next instruction is read
    // before the visit, so a visit may unlink the one it is given (not the
    // one after it); instructions a visit puts after its own are not visited.
    template <class Visit> void ForEachInst(Visit&& visit) const {
        WalkInsts<false>(kNoBlockStep, visit, kNoBlockStep);
    }

    // The same walk with a call as it enters each block and as it leaves it,
    // for a visit whose state belongs to the block.
    template <class Enter, class Visit, class Leave>
    void ForEachBlockInst(Enter&& enter, Visit&& visit, Leave&& leave) const {
        WalkInsts<false>(enter, visit, leave);
    }

    // The same walk for a visit that edits what follows its instruction: the
    // next instruction is read after the visit, so the visit may unlink the
    // ones after its own, and those it puts right after its own are visited
    // next. It may neither unlink its own nor move it to another block (the
    // walk would go on down that block's list).
    template <class Visit> void ForEachInstEditingAhead(Visit&& visit) const {
        WalkInsts<true>(kNoBlockStep, visit, kNoBlockStep);
    }

    // For a walk down the list that adds or moves blocks as it goes: called
    // at each block it reaches, with `next` the position in the layout the
    // walk is expected at (0 to begin). A recorded block met where it was
    // recorded, or one past a block moved away, asks for those ahead of it;
    // blocks made since were not recorded and ask for nothing.
    void Reached(const SCBlock* block, uint32_t& next) const {
        for (uint32_t k = next; k < Size() && k < next + 2; ++k)
            if (blocks_.At(k) == block) {
                AskAhead(k);
                next = k + 1;
                return;
            }
    }

private:
    static constexpr auto kNoBlockStep = [](SCBlock*) {};

    template <bool kNextAfterVisit, class Enter, class Visit, class Leave>
    void WalkInsts(Enter& enter, Visit& visit, Leave& leave) const {
        StreamAhead stream;
        Forward([&](SCBlock* b) {
            enter(b);
            for (SCInst *inst = b->FirstInst(), *next = nullptr; inst != nullptr; inst = next) {
                if (!kNextAfterVisit) next = inst->NextInBlock();
                stream.At(inst);
                visit(inst);
                if (kNextAfterVisit) next = inst->NextInBlock();
            }
            leave(b);
        });
    }

    [[gnu::always_inline]] void AskAhead(uint32_t i) const { PrefetchBlocksAbove(blocks_.Data(), Size(), i); }

    ArenaVector<SCBlock*> blocks_;
    ArenaVector<uint32_t> ids_;
    uint32_t unlinksBefore_ = 0;

    friend class SCCFG;
};

} // namespace sc
