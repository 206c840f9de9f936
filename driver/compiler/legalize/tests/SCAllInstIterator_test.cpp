#include "IRTestHarness.h"
#include "legalize/SCAllInstIterator.h"

#include <gtest/gtest.h>

#include <vector>

using namespace sc;

namespace {

std::vector<SCInst*> Walk(const ArenaVector<SCBlock*>& blocks) {
    std::vector<SCInst*> seen;
    for (SCAllInstIterator it = SCAllInstIterator::Begin(blocks); !it.AtEnd(); it.Next()) seen.push_back(it.Current());
    return seen;
}

} // namespace

// Blocks in vector order, each block's instructions from the last; empty
// blocks anywhere are passed over, and a vector of empty blocks is at its
// end at once.
TEST(SCAllInstIterator, VisitsEachBlockLastToFirst) {
    IRTestHarness h;
    std::vector<SCBlock*> fn = h.Graph(4, {{0, 1}, {1, 2}, {2, 3}});
    ArenaVector<SCBlock*> blocks(&ir::PassArena(h.compiler()));
    for (SCBlock* b : fn) blocks.PushBack(b);
    EXPECT_TRUE(Walk(blocks).empty());
    EXPECT_TRUE(SCAllInstIterator::Begin(blocks).AtEnd());

    SCInst* i1 = h.Add(fn[1], h.Def(447));
    SCInst* i2 = h.Add(fn[1], h.Def(447));
    SCInst* i3 = h.Add(fn[3], h.Def(447));
    EXPECT_EQ(Walk(blocks), (std::vector<SCInst*>{i2, i1, i3}));

    // The vector's order, not the layout's.
    ArenaVector<SCBlock*> reversed(&ir::PassArena(h.compiler()));
    for (auto b = fn.rbegin(); b != fn.rend(); ++b) reversed.PushBack(*b);
    EXPECT_EQ(Walk(reversed), (std::vector<SCInst*>{i3, i2, i1}));

    ArenaVector<SCBlock*> none(&ir::PassArena(h.compiler()));
    EXPECT_TRUE(SCAllInstIterator::Begin(none).AtEnd());
}

// The predecessor entries an edit left empty are passed over; with none
// left the walk starts at the count.
TEST(SCPredIterator, PassesOverEmptyEntries) {
    IRTestHarness h;
    std::vector<SCBlock*> fn = h.Graph(5, {{0, 1}, {0, 2}, {0, 3}, {1, 4}, {2, 4}, {3, 4}});
    SCBlock* join = fn[4];
    ASSERT_EQ(join->PredecessorCount(), 3u);
    const auto walk = [&] {
        std::vector<uint32_t> seen;
        SCPredIterator it(join);
        for (; !it.AtEnd(); it.Next()) {
            EXPECT_EQ(it.Current(), join->Predecessor(it.Index()));
            seen.push_back(it.Index());
        }
        EXPECT_EQ(it.Index(), join->PredecessorCount());
        return seen;
    };
    EXPECT_EQ(walk(), (std::vector<uint32_t>{0, 1, 2}));
    SCBlock* first = join->predecessors.Data()[0];
    join->predecessors.Data()[0] = nullptr;
    join->predecessors.Data()[2] = nullptr;
    EXPECT_EQ(walk(), (std::vector<uint32_t>{1}));
    join->predecessors.Data()[1] = nullptr;
    EXPECT_TRUE(walk().empty());
    join->predecessors.Data()[0] = first;
    EXPECT_EQ(walk(), (std::vector<uint32_t>{0}));
    EXPECT_TRUE(SCPredIterator(fn[0]).AtEnd());
}
