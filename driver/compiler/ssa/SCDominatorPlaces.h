#pragma once
// Each block's place in a walk of the dominator tree and the last place of
// its subtree, by block id: a block strictly dominates another when the
// other's place comes after its own and no later than its subtree's last,
// so a question that walked a block's dominators up reads two words. Every
// place is 0 when some block's dominator is outside the graph's list (the
// tree is then not the graph's), and for a block made after the walk.
#include <cstdint>

namespace sc {

class Arena;
class SCBlock;
class SCCFG;

class SCDominatorPlaces {
public:
    // Walks the dominator tree the blocks' links give, from every block
    // without a dominator; the places are kept in the arena (the holder
    // may live in an arena that runs no destructor).
    void Number(SCCFG& cfg, Arena& arena);
    uint32_t PlaceOf(const SCBlock* block) const;
    // The last place of the block's subtree (0: not placed).
    uint32_t LastBelow(const SCBlock* block) const;
    // Whether `by` strictly dominates `block`; false unless both are placed.
    bool StrictlyDominates(const SCBlock* by, const SCBlock* block) const;

private:
    uint32_t ids_ = 0;
    uint32_t* place_ = nullptr;
    uint32_t* last_ = nullptr;
};

} // namespace sc
