#pragma once
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class Arena;
class SCCFG;
class SCBlock;

// Constant-time dominance queries over the tree links in the blocks: an
// Euler tour of the tree with pre-order numbers, subtree sizes and range
// minima of the tour's depths for nearest common dominators. The minima
// take memory linear in the tour: the tour is cut into runs of 32, a sparse
// table covers whole runs, and a bit mask per position answers inside a run.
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
    // Per tour position, the positions of its run that are a minimum of
    // everything from them up to it (bit k: the run's k-th position).
    uint32_t* runMinima = nullptr;
    // Level k holds, per run, the position of the least depth over 2^k runs
    // from it.
    int32_t* runTable = nullptr;
    int32_t runCount = 0;
    int32_t preorderCounter = 0;
    uint8_t postDominators;
};

} // namespace sc
