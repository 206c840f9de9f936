#pragma once
#include "support/ArenaVector.h"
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
class SCDominanceInfo {
public:
    SCDominanceInfo(Arena* arena, SCCFG* graph, bool postDominators);

    void Build();
    void BuildAncestorTable();
    bool Dominates(const SCBlock* a, const SCBlock* b);
    SCBlock* NearestCommonDominator(SCBlock* a, SCBlock* b);
    int32_t RangeMinimum(int32_t i, int32_t j);
    int32_t TreeDepth(const SCBlock* block);

    Arena* arena;
    SCCFG* graph;
    ArenaVector<int32_t>* preorder = nullptr;
    ArenaVector<int32_t>* subtreeSize = nullptr;
    ArenaVector<SCBlock*>* tour = nullptr;
    ArenaVector<int32_t>* tourDepth = nullptr;
    ArenaVector<int32_t>* firstPosition = nullptr;
    ArenaVector<int32_t>* depth = nullptr;
    TourMinimum minima;
    int32_t preorderCounter = 0;
    uint8_t postDominators;
};

} // namespace sc
