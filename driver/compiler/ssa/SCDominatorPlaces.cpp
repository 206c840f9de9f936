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
    uint32_t ids = 0;
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock()) ids = std::max(ids, b->id + 1);
    std::vector<uint8_t> listed(ids, 0);
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock()) listed[b->id] = 1;
    // The children of each block, packed by the dominator's id.
    std::vector<uint32_t> start(ids + 2, 0);
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock()) {
        const SCBlock* up = b->Idom();
        if (up == nullptr) continue;
        if (up->id >= ids || !listed[up->id]) return;
        ++start[up->id + 2];
    }
    for (uint32_t i = 2; i < start.size(); ++i) start[i] += start[i - 1];
    std::vector<SCBlock*> children(start[ids + 1]);
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
        if (const SCBlock* up = b->Idom()) children[start[up->id + 1]++] = b;
    place_ = static_cast<uint32_t*>(arena.AllocZeroed(ids, sizeof(uint32_t)));
    last_ = static_cast<uint32_t*>(arena.AllocZeroed(ids, sizeof(uint32_t)));
    ids_ = ids;
    uint32_t place = 0;
    std::vector<std::pair<SCBlock*, uint32_t>> stack;
    for (SCBlock* root = cfg.FirstBlock(); root != nullptr; root = root->NextBlock()) {
        if (root->Idom() != nullptr) continue;
        place_[root->id] = ++place;
        stack.emplace_back(root, start[root->id]);
        while (!stack.empty()) {
            auto& [block, next] = stack.back();
            if (next < start[block->id + 1]) {
                SCBlock* child = children[next++];
                place_[child->id] = ++place;
                stack.emplace_back(child, start[child->id]);
                continue;
            }
            last_[block->id] = place;
            stack.pop_back();
        }
    }
}

} // namespace sc
