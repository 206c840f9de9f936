#pragma once
#include "support/TourMinimum.h"

#include <cstdint>

namespace sc {

class Arena;
class SCCFG;
class SCBlock;

// Constant-time dominance queries over the tree links in the blocks: an
// Euler tour of the tree with pre-order numbers, subtree sizes and range
// minima of the tour's depths for nearest common dominators. The minima
// take memory linear in the tour (TourMinimum).
//
// The per-block facts sit in one allocation of 32-bit words by block id,
// a record of eight words per block, so a block's visit and a query touch
// one line; the tour holds block ids. Each Build sizes it once to the graph
// and fills every entry in the walks that first write it: nothing is
// cleared beforehand.
class SCDominanceInfo {
public:
    SCDominanceInfo(Arena* arena, SCCFG* graph, bool postDominators);

    void Build();
    void BuildAncestorTable();
    bool Dominates(const SCBlock* a, const SCBlock* b);
    SCBlock* NearestCommonDominator(SCBlock* a, SCBlock* b);
    int32_t RangeMinimum(int32_t i, int32_t j);
    int32_t TreeDepth(const SCBlock* block);
    // The block's place in the pre-order of the trees (0 for a block no
    // tree holds, as for the first root), and the count of blocks below it.
    int32_t Preorder(const SCBlock* block) const;
    int32_t SubtreeSize(const SCBlock* block) const;
    uint32_t TourSize() const { return tourSize; }
    SCBlock* TourBlock(uint32_t i) const;

    Arena* arena;
    SCCFG* graph;
    TourMinimum minima;
    int32_t preorderCounter = 0;
    uint8_t postDominators;

private:
    // One block's words: the tree's links as block ids plus one (zero for
    // none), copied out of the block once, the walk's marks, and the facts
    // the queries read.
    struct Entry {
        uint32_t firstChild;
        uint32_t nextSibling;
        uint32_t up;
        uint32_t state;
        int32_t preorder;
        int32_t subtreeSize;
        int32_t firstPosition;
        int32_t depth;
    };
    const Entry& EntryOf(const SCBlock* block) const;

    Entry* entries = nullptr;
    uint32_t entryCount = 0;
    SCBlock** blockOf = nullptr;
    uint32_t* tourIds = nullptr;
    int32_t* tourDepth = nullptr;
    uint32_t tourSize = 0;
};

} // namespace sc
