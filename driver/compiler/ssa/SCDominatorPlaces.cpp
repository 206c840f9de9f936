#include "SCDominatorPlaces.h"

#include "SCBlock.h"
#include "SCBlockIndex.h"
#include "SCCFG.h"
#include "support/Arena.h"

#include <utility>
#include <vector>

namespace sc {

bool SCDominatorPlaces::StrictlyDominates(const SCBlock* by, const SCBlock* block) const {
    const uint32_t at = PlaceOf(block), from = PlaceOf(by);
    return at != 0 && from != 0 && from < at && at <= last_[by->id];
}

uint32_t SCDominatorPlaces::PlaceOf(const SCBlock* block) const {
    return block != nullptr && block->id < ids_ ? place_[block->id] : 0;
}

uint32_t SCDominatorPlaces::LastBelow(const SCBlock* block) const {
    return block != nullptr && block->id < ids_ ? last_[block->id] : 0;
}

// Over the block index and the tree's link arrays by id, reading no block
// where the build's ids still name the linked blocks: on a graph past the
// caches, each walk of the block list to find a block's dominator missed
// on every block. Roots and children come in id order, so the places are
// another pre-order of the same trees than the list's order gave, which
// answers every question the same: a subtree's places are one stretch in
// any pre-order, and the strict dominators of a block, one chain, come in
// the chain's order in every one.
void SCDominatorPlaces::Number(SCCFG& cfg, Arena& arena) {
    ids_ = 0;
    const SCBlockIndex& index = cfg.BlockIndex();
    const uint32_t ids = index.IdCount();
    const SCBlockTreeLinks::Links* links = cfg.treeLinks.Data(SCBlockTreeLinks::kDominators);
    const SCBlockTreeLinks::LinkIds* linkIds = cfg.treeLinks.IdData(SCBlockTreeLinks::kDominators);
    constexpr uint32_t kRoot = SCBlockIndex::kNone;
    // Each listed block's dominator by id (kRoot for none); an id the
    // build wrote stands while the index names the linked block by it (a
    // link edited through a block since leaves it behind).
    std::vector<uint32_t> up(ids, kRoot);
    // The children of each block, packed by the dominator's id.
    std::vector<uint32_t> start(size_t{ids} + 2, 0);
    for (uint32_t id = 0; id < ids; ++id) {
        const SCBlock* dominator = links[id].up;
        if (index.BlockById(id) == nullptr || dominator == nullptr) continue;
        const uint32_t written = linkIds[id].up;
        const uint32_t u =
            written != 0 && written <= ids && index.BlockById(written - 1) == dominator ? written - 1 : dominator->id;
        if (u >= ids || index.BlockById(u) == nullptr) return;
        up[id] = u;
        ++start[u + 2];
    }
    for (size_t i = 2; i < start.size(); ++i) start[i] += start[i - 1];
    std::vector<uint32_t> children(start[size_t{ids} + 1]);
    for (uint32_t id = 0; id < ids; ++id)
        if (up[id] != kRoot) children[start[up[id] + 1]++] = id;
    place_ = static_cast<uint32_t*>(arena.AllocZeroed(ids, sizeof(uint32_t)));
    last_ = static_cast<uint32_t*>(arena.AllocZeroed(ids, sizeof(uint32_t)));
    ids_ = ids;
    uint32_t place = 0;
    std::vector<std::pair<uint32_t, uint32_t>> stack;
    for (uint32_t root = 0; root < ids; ++root) {
        if (up[root] != kRoot || index.BlockById(root) == nullptr) continue;
        place_[root] = ++place;
        stack.emplace_back(root, start[root]);
        while (!stack.empty()) {
            auto& [block, next] = stack.back();
            if (next < start[block + 1]) {
                const uint32_t child = children[next++];
                place_[child] = ++place;
                stack.emplace_back(child, start[child]);
                continue;
            }
            last_[block] = place;
            stack.pop_back();
        }
    }
}

} // namespace sc
