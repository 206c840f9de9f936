#include "IRTestHarness.h"
#include "SCBlockLayout.h"

#include <gtest/gtest.h>

#include <vector>

using namespace sc;

namespace {

std::vector<SCBlock*> ListOf(const SCCFG& cfg) {
    std::vector<SCBlock*> list;
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock()) list.push_back(b);
    return list;
}

// Both walks follow the list, not the order the blocks were made, at the
// sizes where the blocks asked for ahead run off either end.
TEST(SCBlockLayoutTest, WalksVisitTheListInBothDirections) {
    for (uint32_t count : {0u, 1u, 8u, 9u, 16u, 17u, 40u}) {
        IRTestHarness h;
        SCCFG& cfg = h.cfg();
        std::vector<SCBlock*> made;
        for (uint32_t i = 0; i < count; ++i) made.push_back(cfg.AppendNewBlock());
        if (count > 3) {
            cfg.MoveBlockBefore(made[count - 1], made[0]);
            cfg.RemoveBlock(made[2]);
        }
        const std::vector<SCBlock*> list = ListOf(cfg);
        const SCBlockLayout layout(cfg);
        std::vector<SCBlock*> forward, backward;
        layout.Forward([&](SCBlock* b) { forward.push_back(b); });
        layout.Backward([&](SCBlock* b) { backward.insert(backward.begin(), b); });
        EXPECT_EQ(forward, list) << count;
        EXPECT_EQ(backward, list) << count;
        ASSERT_EQ(layout.Size(), list.size());
        // The graph keeps every block it made by id, removed ones too.
        ASSERT_EQ(cfg.madeBlocks.Size(), count);
        for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(cfg.madeBlocks[i]->id, i);
    }
}

// A walk that adds and moves blocks as it goes finds its place in the
// recorded layout again after a block made since and after one moved away.
TEST(SCBlockLayoutTest, ReachedFollowsAWalkPastAddedAndMovedBlocks) {
    IRTestHarness h;
    std::vector<SCBlock*> b;
    for (uint32_t i = 0; i < 10; ++i) b.push_back(h.cfg().AppendNewBlock());
    const SCBlockLayout layout(h.cfg());
    SCBlock* added = h.cfg().NewBlockAfter(b[2]);
    h.cfg().MoveBlockAfter(b[4], b[7]);
    // The list: 0 1 2 added 3 5 6 7 4 8 9.
    const std::vector<uint32_t> expected = {1, 2, 3, 3, 4, 6, 7, 8, 8, 9, 10};
    std::vector<uint32_t> positions;
    uint32_t next = 0;
    for (SCBlock* block : ListOf(h.cfg())) {
        layout.Reached(block, next);
        positions.push_back(next);
    }
    EXPECT_EQ(positions, expected);
    EXPECT_EQ(ListOf(h.cfg())[3], added);
}

} // namespace
