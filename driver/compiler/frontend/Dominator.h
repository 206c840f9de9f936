#pragma once

#include "Block.h"
#include "support/DominatorBase.h"
#include "support/TourMinimum.h"

#include <cstdint>

namespace sc {

class CFG;

// Dominators of the front-end graph: the shared Lengauer-Tarjan core over
// the blocks' successor lists, rooted at the entry block and then at each
// subroutine entry no earlier tree reached. Scratch in the pass arena: the
// answers it writes into the blocks (immediate dominator, tree children,
// depth) outlive it, its own tables live until that arena is released.
class Dominator : public DominatorBase<Block> {
public:
    explicit Dominator(CFG* cfg);

    // The Euler tour of the tree with its range-minimum table, for
    // NearestCommonDominator. Depths are recorded as the tree is linked.
    void BuildSparseTable();
    // `b` when `a` is null or `a` is `b`; null when the two lie in different
    // trees or one was not reached; else their nearest common dominator.
    Block* NearestCommonDominator(Block* a, Block* b) const;
    bool Dominates(const Block* a, const Block* b) const;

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
    CFG* cfg_;
    // Subroutine entries of the block list, the roots after the entry block.
    ArenaVector<Block*> subroutines_;
    int32_t numberStamp_;
    int32_t visitStamp_ = 0;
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
