#pragma once
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class Arena;
class SCBlock;

// The links of the dominator, post-dominator and alternate dominator trees,
// one array per tree by block id, owned by the graph. A tree is built by a
// walk in id order, so it writes one dense stream and no block; a block's
// tree accessors read here. The arrays grow as blocks are made: a reference
// to a link lasts until the graph's next new block.
class SCBlockTreeLinks {
public:
    enum Tree : uint32_t { kDominators, kPostDominators, kAltDominators, kTreeCount };
    // A block's parent, first child and next sibling in one tree.
    struct Links {
        SCBlock* up;
        SCBlock* first;
        SCBlock* next;
    };

    explicit SCBlockTreeLinks(Arena* arena)
        : trees_{ArenaVector<Links>(arena), ArenaVector<Links>(arena), ArenaVector<Links>(arena)} {}

    // Room for the block with the next id, with no links.
    void AddBlock() {
        for (ArenaVector<Links>& t : trees_) t.PushBack(Links{nullptr, nullptr, nullptr});
    }
    Links& Of(Tree tree, uint32_t id) { return trees_[tree].Data()[id]; }
    Links* Data(Tree tree) { return trees_[tree].Data(); }

private:
    ArenaVector<Links> trees_[kTreeCount];
};

} // namespace sc
