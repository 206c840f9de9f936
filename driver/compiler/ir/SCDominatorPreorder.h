#pragma once

#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class Arena;
class SCBlock;
class SCCFG;

// The dominator tree's pre-order from `entry` into `order`, and per block
// of it into `subtreesDone` the number of subtrees that end with it (a
// walk that keeps names per subtree drops that many after the block). The
// walk reads the tree's link arrays by id, and no block where the ids the
// tree's build wrote beside its links still name the linked blocks (the
// graph's block index, when current, tells): a walk through the blocks
// for their ids missed the cache on every block of a long program, one
// miss after another. A link edited through a block since the build is
// followed all the same, its block read for its id.
void RecordDominatorPreorder(SCCFG& graph, SCBlock* entry, ArenaVector<SCBlock*>& order,
                             ArenaVector<uint32_t>& subtreesDone, Arena& scratch);

} // namespace sc
