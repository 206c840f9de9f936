#pragma once
#include "SCBlockTreeLinks.h"
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class Arena;
class SCBlock;
class SCCFG;

// What the graph's last dominator build was made over and what it wrote:
// the edit counts of the edges and the block list, the count of made
// blocks, the walk's roots and a copy of the dominator links. A build is
// a function of the first four, so while they stand and the links still
// read as the build left them, a build would write the same links again:
// passes that each build the tree on entry (value numbering's steps, the
// hoisting that follows) then share the one build. The links are
// references any pass may write through a block, so they are compared
// rather than trusted; a copy of the dense array costs a small part of a
// build, which writes several tables of its own and reads every edge.
class SCKeptDominators {
public:
    explicit SCKeptDominators(Arena* arena) : roots_(arena), links_(arena) {}

    // Whether the graph's dominator links are those a build now would write.
    bool Current(const SCCFG& graph) const;
    // Records the graph and its links right after a whole build.
    void Keep(const SCCFG& graph);
    // Until the next Keep, no graph is current.
    void Forget() { kept_ = false; }

private:
    bool kept_ = false;
    uint32_t edgeEdits_ = 0;
    uint32_t listEdits_ = 0;
    int32_t blockCount_ = 0;
    ArenaVector<SCBlock*> roots_;
    ArenaVector<SCBlockTreeLinks::Links> links_;
};

} // namespace sc
