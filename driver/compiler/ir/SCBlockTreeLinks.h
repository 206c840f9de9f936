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

    // The ids plus one (0 for none) of a block's parent, first child and
    // next sibling as the tree's last build wrote them. The links can be edited
    // through a block afterwards without these following, so a reader takes
    // an id only when the block index names the linked block by it: a walk
    // of the tree then reads dense arrays alone instead of every child block
    // for its id.
    struct LinkIds {
        uint32_t up;
        uint32_t first;
        uint32_t next;
    };

    explicit SCBlockTreeLinks(Arena* arena)
        : trees_{ArenaVector<Links>(arena), ArenaVector<Links>(arena), ArenaVector<Links>(arena)},
          ids_{ArenaVector<LinkIds>(arena), ArenaVector<LinkIds>(arena), ArenaVector<LinkIds>(arena)} {}

    // Room for the block with the next id, with no links.
    void AddBlock() {
        for (ArenaVector<Links>& t : trees_) t.PushBack(Links{nullptr, nullptr, nullptr});
        for (ArenaVector<LinkIds>& t : ids_) t.PushBack(LinkIds{0, 0, 0});
    }
    // Room for `n` blocks in all, made now: a long program's arrays would
    // otherwise be copied at every doubling, each copy into memory not yet
    // in the caches.
    void Reserve(uint32_t n) {
        for (ArenaVector<Links>& t : trees_) t.Reserve(n);
        for (ArenaVector<LinkIds>& t : ids_) t.Reserve(n);
    }
    Links& Of(Tree tree, uint32_t id) { return trees_[tree].Data()[id]; }
    Links* Data(Tree tree) { return trees_[tree].Data(); }
    const Links* Data(Tree tree) const { return trees_[tree].Data(); }
    LinkIds* IdData(Tree tree) { return ids_[tree].Data(); }

private:
    ArenaVector<Links> trees_[kTreeCount];
    ArenaVector<LinkIds> ids_[kTreeCount];
};

} // namespace sc
