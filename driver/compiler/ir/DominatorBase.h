#pragma once
#include "SCBlockIndex.h"
#include "SCBlockTreeLinks.h"
#include "support/ArenaVector.h"
#include "support/DominatorBase.h"

#include <cstdint>

namespace sc {

class Arena;
class SCCFG;
class SCBlock;

// The three trees over SCBlock: dominators on the successor lists,
// post-dominators on the swapped lists, dominators of the alternate edges.
class SCDominatorCommon : public DominatorBase<SCBlock> {
public:
    // The trees' callers read the links alone; a walk's post order is kept
    // only when asked, as writing it costs a graph past the cache a line
    // every eight blocks for every tree computed.
    explicit SCDominatorCommon(SCCFG& graph, bool keepPostOrder = false);

    void Compute(bool flag) override;
    // The numbering walk over the graph's block index: the same order and
    // numbers as the walk over the blocks' lists, reading no block.
    void NumberBlocksDFS() override;
    // The links written block by block in id order, the order the blocks
    // were made in, from child lists gathered by number: the tree the
    // number-order LinkIdom calls give, each block touched once. A block
    // with children from before, or one numbered twice, takes those calls.
    void LinkTree(bool flag) override;
    // Set by a caller that has every listed block's links of this tree
    // replaced: a block the tree does not reach is left with none. The
    // links are then written in the one walk that links the tree.
    bool clearsLinks = false;
    SCBlock** PostOrderBlocks() override { return postOrder; }
    uint32_t GetNumber(const SCBlock* block) const override;
    void SetNumber(const SCBlock* block, uint32_t number) override;
    uint32_t NewVisitStamp() override;
    uint32_t CurrentVisitStamp() const override;
    bool IsVisited(const SCBlock* block) const override;
    const char* NodeKindName() const override { return "Block"; }

    SCCFG* graph = nullptr;

protected:
    void StampVisited(SCBlock* block) override;
    // The block index's list that this tree's walk follows.
    virtual SCBlockIndex::EdgeList WalkedEdges() const = 0;
    // The graph's link array this tree writes.
    virtual SCBlockTreeLinks::Tree LinkedTree() const = 0;
    SCBlockTreeLinks::Links* TreeLinks() const;
    void ClearLinks(const SCBlockIndex& index);
    // The vertex table from the numbers' ids, for the steps that read it
    // after the walk over the index left it unwritten.
    void FillVertices(const SCBlockIndex& index);
    // Links `block` below `idomBlock` (if any), at the end of its child list,
    // in constant time.
    void LinkBelow(SCBlock* idomBlock, SCBlock* block);

    ArenaVector<int32_t> numberStore;
    // Each number's block id, written by the numbering walk over the block
    // index (null after the walk over the lists).
    uint32_t* idOfNumber = nullptr;
    // The last child linked below each block id in this computation; a
    // block that dominates thousands would otherwise have its whole list
    // walked for every child it gains.
    SCBlock** lastChild = nullptr;
};

class SCDominator : public SCDominatorCommon {
public:
    using SCDominatorCommon::SCDominatorCommon;
    // The walk's root after `root` (the first for null): each function's
    // entry, the next function found from the root's region.
    static SCBlock* RootAfter(const SCCFG& graph, const SCBlock* root);
    void LinkIdom(SCBlock* idomBlock, SCBlock* block, bool flag) override;
    SCBlock* FirstRoot() const override;
    SCBlock* NextRoot(const SCBlock* root) const override;
    uint32_t SuccessorCount(const SCBlock* block) const override;
    uint32_t PredecessorCount(const SCBlock* block) const override;
    SCBlock* Successor(const SCBlock* block, int32_t i) const override;
    SCBlock* Predecessor(const SCBlock* block, int32_t i) const override;

protected:
    SCBlockIndex::EdgeList WalkedEdges() const override { return SCBlockIndex::kSuccessors; }
    SCBlockTreeLinks::Tree LinkedTree() const override;
};

class SCPostDominator : public SCDominatorCommon {
public:
    using SCDominatorCommon::SCDominatorCommon;
    void LinkIdom(SCBlock* idomBlock, SCBlock* block, bool flag) override;
    SCBlock* FirstRoot() const override;
    SCBlock* NextRoot(const SCBlock* root) const override;
    uint32_t SuccessorCount(const SCBlock* block) const override;
    uint32_t PredecessorCount(const SCBlock* block) const override;
    SCBlock* Successor(const SCBlock* block, int32_t i) const override;
    SCBlock* Predecessor(const SCBlock* block, int32_t i) const override;

protected:
    SCBlockIndex::EdgeList WalkedEdges() const override { return SCBlockIndex::kPredecessors; }
    SCBlockTreeLinks::Tree LinkedTree() const override;
};

class SCDominatorSeq : public SCDominatorCommon {
public:
    using SCDominatorCommon::SCDominatorCommon;
    void LinkIdom(SCBlock* idomBlock, SCBlock* block, bool flag) override;
    SCBlock* FirstRoot() const override;
    SCBlock* NextRoot(const SCBlock* root) const override;
    uint32_t SuccessorCount(const SCBlock* block) const override;
    uint32_t PredecessorCount(const SCBlock* block) const override;
    SCBlock* Successor(const SCBlock* block, int32_t i) const override;
    SCBlock* Predecessor(const SCBlock* block, int32_t i) const override;

protected:
    SCBlockIndex::EdgeList WalkedEdges() const override { return SCBlockIndex::kAltSuccessors; }
    SCBlockTreeLinks::Tree LinkedTree() const override;
};

} // namespace sc
