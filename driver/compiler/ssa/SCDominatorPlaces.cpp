#include "SCDominatorPlaces.h"

#include "SCBlock.h"
#include "SCCFG.h"
#include "support/Arena.h"

#include <algorithm>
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

void SCDominatorPlaces::Number(SCCFG& cfg, Arena& arena) {
    ids_ = 0;
    // One walk of the block list takes each block's id and its dominator's;
    // the numbering runs over these. On a graph larger than the cache every
    // further walk of the block records, and every step from a block to its
    // dominator's record, would miss again.
    struct Listed {
        uint32_t id;
        uint32_t up;
        bool hasUp;
    };
    std::vector<Listed> blocks;
    // Every listed block was made, so the graph's count bounds the list.
    blocks.reserve(static_cast<size_t>(std::max(cfg.blockCount, 0)));
    uint32_t ids = 0;
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock()) {
        const SCBlock* up = b->Idom();
        blocks.push_back({b->id, up != nullptr ? up->id : 0, up != nullptr});
        ids = std::max(ids, b->id + 1);
    }
    std::vector<uint8_t> listed(ids, 0);
    for (const Listed& b : blocks) listed[b.id] = 1;
    // The children of each block, packed by the dominator's id.
    std::vector<uint32_t> start(ids + 2, 0);
    for (const Listed& b : blocks) {
        if (!b.hasUp) continue;
        if (b.up >= ids || !listed[b.up]) return;
        ++start[b.up + 2];
    }
    for (uint32_t i = 2; i < start.size(); ++i) start[i] += start[i - 1];
    std::vector<uint32_t> children(start[ids + 1]);
    for (const Listed& b : blocks)
        if (b.hasUp) children[start[b.up + 1]++] = b.id;
    place_ = static_cast<uint32_t*>(arena.AllocZeroed(ids, sizeof(uint32_t)));
    last_ = static_cast<uint32_t*>(arena.AllocZeroed(ids, sizeof(uint32_t)));
    ids_ = ids;
    uint32_t place = 0;
    std::vector<std::pair<uint32_t, uint32_t>> stack;
    for (const Listed& root : blocks) {
        if (root.hasUp) continue;
        place_[root.id] = ++place;
        stack.emplace_back(root.id, start[root.id]);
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
