#pragma once

#include "Block.h"
#include "support/DominatorBase.h"
#include "support/TourMinimum.h"

#include <cstdint>

namespace sc {

class CFG;

// Dominators of the front-end graph: the shared Lengauer-Tarjan core over
// the blocks' successor lists, rooted at the entry block and then at each
// subroutine entry no earlier tree reached. Scratch in the pass arena (or
// the arena its maker gives): the answers it leaves in the graph's
// DominatorAnswers (immediate dominator, tree children, depth, frontier)
// outlive it, its own tables live until that arena is released.
//
// Once a graph outgrows the caches every walk that reads its blocks waits
// on memory for each block. The one walk, over the graph's index of listed
// blocks by id (no block waits on another's list link), mirrors the
// successor lists into arrays by block id; numbering, linking, frontiers,
// the answers and the queries then run on arrays, and no block is written.
class Dominator final : public DominatorBase<Block> {
public:
    // An edge taken as leading elsewhere: every edge from `from` to `to`
    // leads to `instead`, so the analysis sees the graph a change would
    // leave without the change being made.
    struct Redirect {
        const Block* from = nullptr;
        const Block* to = nullptr;
        Block* instead = nullptr;
    };
    // The answers go to `answers` (the graph's own when null), so an
    // analysis of the graph as a change would leave it keeps the graph's
    // answers for their other readers. The tables go to `arena` (the pass
    // arena when null): an analysis made many times in one pass and read
    // only until the next gives its memory back with an arena of its own.
    explicit Dominator(CFG* cfg, DominatorAnswers* answers = nullptr, const Redirect* redirect = nullptr,
                       Arena* arena = nullptr);

    // `b` when `a` is null or `a` is `b`; null when the two lie in different
    // trees or one was not reached; else their nearest common dominator.
    Block* NearestCommonDominator(Block* a, Block* b);
    bool Dominates(const Block* a, const Block* b);
    // Off the index the numbers live in the blocks, where the next
    // analysis of the graph writes its own.
    bool OnIndex() const { return indexed_; }
    // Where a numbered block first and last stands in the walk of the
    // dominator trees (-1 when not numbered): a block lies below another
    // exactly when its first position falls within the other's two.
    int32_t FirstTourPosition(const Block* block);
    int32_t LastTourPosition(const Block* block);

    // The walk over the mirrored lists; a graph with an edge to a block no
    // longer in the list, or ids the mirror cannot hold, takes the walk over
    // the blocks.
    void NumberBlocksDFS() override;
    // Child lists by number beside the depths the core's last pass wrote,
    // then frontiers with every numbered block's answers recorded once, from
    // the last number down: immediate dominator, depth, children in number
    // order and frontier.
    void LinkTree(bool flag) override;

    // None: the front end's passes ask the answers' records alone, so the
    // numbering keeps no post order.
    Block** PostOrderBlocks() override { return postOrder; }
    uint32_t GetNumber(const Block* block) const override;
    void SetNumber(const Block* block, uint32_t number) override;
    void LinkIdom(Block* idomBlock, Block* block, bool flag) override;
    Block* FirstRoot() const override;
    Block* NextRoot(const Block* root) const override;
    uint32_t NewVisitStamp() override;
    uint32_t CurrentVisitStamp() const override;
    bool IsVisited(const Block* block) const override;
    uint32_t SuccessorCount(const Block* block) const override { return block->SuccessorCount(); }
    uint32_t PredecessorCount(const Block* block) const override { return block->PredecessorCount(); }
    const char* NodeKindName() const override { return "Block"; }
    Block* Successor(const Block* block, int32_t i) const override;
    Block* Predecessor(const Block* block, int32_t i) const override;

protected:
    void StampVisited(Block* block) override;

private:
    // The Euler tour of the tree with its range-minimum table, for
    // NearestCommonDominator and Dominates, which build it at their first
    // call: the front end's passes ask the answers' records alone, and a
    // compile would build the tour for nothing. It reads the tree arrays of
    // the pass arena, so the queries hold while that arena is kept.
    void BuildSparseTable();
    // Walks the listed blocks from the two ends of the list by turns and
    // lists the subroutine entries in list order; false, with the walk
    // unfinished, for a list the two do not cross.
    bool WalkFromBothEnds();
    // The tables by number in the core's dead tables: each numbered block's
    // depth (which the core's last pass wrote), and with `siblings` its
    // first child and next sibling.
    void BuildTreeArrays(bool siblings);
    // Puts block number `i` in front of its dominator's child list: linked
    // from the last number down, every list runs in increasing number.
    void LinkBelowDominator(uint32_t i) {
        if (idom[i] == 0) return;
        nextSibling_[i] = firstChild_[idom[i]];
        firstChild_[idom[i]] = i;
    }
    // Calls `f` with the number of each successor of block number `i`, in
    // list order.
    template <typename F> void ForEachSuccessorNumber(uint32_t i, F f) const;
    // The frontier of each numbered block as a stretch of frontierPool_,
    // children's frontiers finished before their dominator's, and the
    // block's answers recorded as soon as its frontier is.
    void RecordWithFrontiers();
    uint32_t FrontierEnd(uint32_t i) const { return frontierBegin_[i - 1]; }

    Block* Redirected(const Block* from, Block* to) const {
        return from == redirect_.from && to == redirect_.to && to != nullptr ? redirect_.instead : to;
    }

    CFG* cfg_;
    DominatorAnswers* answers_;
    Redirect redirect_;
    // Subroutine entries of the block list, the roots after the entry block.
    ArenaVector<Block*> subroutines_;
    int32_t numberStamp_;
    // The answers' round this analysis fills.
    uint32_t round_ = 0;
    int32_t visitStamp_ = 0;
    // The mirror: listed blocks by id, where each id's stretch of successor
    // ids begins (kNoTarget for an empty slot; it ends where the next id's
    // begins), and the numbers by id of the walk over it. Unused when
    // `indexed_` is false.
    bool indexed_ = true;
    Block* const* blockById_ = nullptr;
    uint32_t* edgeBegin_ = nullptr;
    ArenaVector<uint32_t> targets_;
    int32_t* numberById_ = nullptr;
    uint32_t* idByNumber_ = nullptr;
    int32_t* depth_ = nullptr;
    uint32_t* firstChild_ = nullptr;
    uint32_t* nextSibling_ = nullptr;
    // Where each number's frontier begins in frontierPool_; the stretches
    // are pushed in decreasing number, so one ends where the one of the
    // number below begins, and entry 0 holds the end of number 1's.
    uint32_t* frontierBegin_ = nullptr;
    ArenaVector<uint32_t> frontierPool_;
    // Per dominator number: first tour position, tree (root number), and
    // the tour with its depths.
    int32_t* firstPosition_ = nullptr;
    uint32_t* tree_ = nullptr;
    uint32_t* lastPosition_ = nullptr;
    Block** tour_ = nullptr;
    int32_t* tourDepth_ = nullptr;
    TourMinimum minima_;
};

} // namespace sc
