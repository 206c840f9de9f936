#pragma once

#include <cstdint>
#include <string>

namespace sc {

class Arena;
class SCCFG;
class SCBlock;

// The graph's blocks and their four edge lists in arrays indexed by block
// id. A walk over every block that follows the edges through the blocks'
// own lists misses the cache on each block once the graph outgrows it; the
// same walk over these arrays reads a few bytes a block, mostly in order.
// The blocks stay the graph's: this only mirrors them, made by
// SCCFG::BlockIndex on first need and made again after an edge or the block
// list changed (SCCFG::NoteEdgeEdit).
class SCBlockIndex {
public:
    static constexpr uint32_t kNone = 0xffffffffu;
    enum EdgeList : uint32_t { kSuccessors, kPredecessors, kAltSuccessors, kAltPredecessors, kEdgeLists };

    // Mirrors the graph's block list and edges, reusing the arrays of an
    // earlier build where they are large enough.
    void Build(const SCCFG& graph, Arena& arena);
    // Whether the graph is unchanged since the last build.
    bool CurrentFor(const SCCFG& graph) const;
    // An empty text when the arrays mirror the graph, else what differs.
    std::string Mismatch(const SCCFG& graph) const;

    // Ids run below this count (every block the graph ever made).
    uint32_t IdCount() const { return ids_; }
    // The listed block of an id; null for a block no longer in the list.
    SCBlock* BlockById(uint32_t id) const { return blocks_[id]; }
    // Whether an id plus one that a tree build wrote beside a link (0 for
    // none), below `bound` (at most the id count), still names the linked
    // block: a link written through a block since leaves the id behind.
    bool NamesLinked(uint32_t idPlusOne, const SCBlock* block, uint32_t bound) const {
        return idPlusOne != 0 && idPlusOne <= bound && blocks_[idPlusOne - 1] == block;
    }
    SCBlock* const* Blocks() const { return blocks_; }
    uint32_t EdgeCount(EdgeList list, uint32_t id) const { return count_[list][id]; }
    // The ids the list of block `id` leads to, in the list's order (kNone
    // for an empty entry).
    const uint32_t* Edges(EdgeList list, uint32_t id) const { return targets_[list] + begin_[list][id]; }
    // Whether every edge leads to a listed block. A graph in the middle of
    // an edit can keep an edge to a block it took out of the list; walks
    // then read the blocks themselves.
    bool Complete() const { return complete_; }

private:
    SCBlock** blocks_ = nullptr;
    // Where each block's list starts in the targets, and its length.
    uint32_t* begin_[kEdgeLists] = {};
    uint32_t* count_[kEdgeLists] = {};
    uint32_t* targets_[kEdgeLists] = {};
    uint32_t ids_ = 0;
    uint32_t idCapacity_ = 0;
    uint32_t targetCapacity_[kEdgeLists] = {};
    uint32_t builtAtEdit_ = 0;
    bool built_ = false;
    bool complete_ = true;
};

} // namespace sc
