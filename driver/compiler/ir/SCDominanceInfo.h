#pragma once
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class Arena;
class SCCFG;
class SCBlock;

// Constant-time dominance queries over the tree links in the blocks: an
// Euler tour of the tree with pre-order numbers, subtree sizes and a sparse
// table of range minima for nearest common dominators.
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
    int32_t** table = nullptr;
    int32_t preorderCounter = 0;
    uint8_t postDominators;
};

} // namespace sc
