#include "IRTestHarness.h"
#include "SCInst.h"
#include "SCKeptPostOrder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kMove = 824;

// Keeps the walk's order as a pass that walked it would.
void KeepWalkedOrder(SCCFG& cfg, bool useAlternate) {
    ArenaVector<SCBlock*> post(&ir::PassArena(*cfg.compiler));
    SCCFG::CollectPostOrderAll(useAlternate, cfg, post, false);
    ArenaVector<SCBlock*>& kept = cfg.KeptPostOrder().Start(post.Size());
    for (uint32_t i = post.Size(); i-- > 0;) kept.PushBack(post.At(i));
    cfg.KeptPostOrder().Keep(cfg, useAlternate);
}

// A kept order stands while nothing a walk follows changed: an
// instruction put in leaves it, any edit of an edge (plain or alternate)
// or of the block list, a function made, and a walk of the other edges do
// not.
TEST(SCKeptPostOrderTest, StandsOnlyWhileTheWalkWouldGiveIt) {
    struct Case {
        std::string name;
        std::function<void(IRTestHarness&, std::vector<SCBlock*>&)> edit;
        bool lowered;
        bool askAlternate;
        bool current;
    };
    const auto none = [](IRTestHarness&, std::vector<SCBlock*>&) {};
    const Case cases[] = {
        {"nothing", none, false, true, true},
        {"nothing, lowered", none, true, true, true},
        {"an instruction put in",
         [](IRTestHarness& h, std::vector<SCBlock*>& b) { h.Add(b[1], h.Def(kMove))->SetSrcImmed(0, 1); }, true, true,
         true},
        {"an edge added", [](IRTestHarness&, std::vector<SCBlock*>& b) { SCBlock::AddSuccessor(b[1], b[2]); }, false,
         true, false},
        {"an edge taken out", [](IRTestHarness&, std::vector<SCBlock*>& b) { b[0]->RemoveSuccessor(b[2]); }, false,
         true, false},
        {"an alternate edge added",
         [](IRTestHarness&, std::vector<SCBlock*>& b) { SCBlock::AddAltSuccessor(b[1], b[3]); }, true, true, false},
        {"a block moved", [](IRTestHarness& h, std::vector<SCBlock*>& b) { h.cfg().MoveBlockBefore(b[3], b[1]); },
         false, true, false},
        {"a block appended", [](IRTestHarness& h, std::vector<SCBlock*>&) { h.cfg().AppendNewBlock(); }, false, true,
         false},
        {"a function made", [](IRTestHarness& h, std::vector<SCBlock*>& b) { h.cfg().AddFunction(b[1], b[2]); }, false,
         true, false},
        // A split of a function's last block hands its exit to the new
        // block: over the same edges the walk then stops elsewhere, as it
        // starts elsewhere from another entry.
        {"the function's entry moved",
         [](IRTestHarness& h, std::vector<SCBlock*>& b) { h.cfg().FirstFunction()->header = b[1]; }, false, true,
         false},
        {"the function's exit moved",
         [](IRTestHarness& h, std::vector<SCBlock*>& b) { h.cfg().FirstFunction()->closing = b[2]; }, false, true,
         false},
        {"the plain edges asked for, the alternate kept", none, true, false, false},
        {"lowered since it was kept",
         [](IRTestHarness& h, std::vector<SCBlock*>&) { h.cfg().flagWord.set(SCCFG::kStateWaveLowered); }, false, true,
         false},
    };
    for (const Case& c : cases) {
        IRTestHarness h;
        SCCFG& cfg = h.cfg();
        std::vector<SCBlock*> b = h.Graph(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
        for (auto [from, to] : {std::pair{0, 1}, {1, 2}, {2, 3}, {0, 2}}) SCBlock::AddAltSuccessor(b[from], b[to]);
        if (c.lowered) cfg.flagWord.set(SCCFG::kStateWaveLowered);
        EXPECT_FALSE(cfg.KeptPostOrder().Current(cfg, true)) << c.name << ": nothing kept yet";
        KeepWalkedOrder(cfg, true);
        c.edit(h, b);
        EXPECT_EQ(cfg.KeptPostOrder().Current(cfg, c.askAlternate), c.current) << c.name;
    }
}

// The order is the walk's reversed, entry first, and a new start forgets
// the one before until it is kept; kept again, it stands.
TEST(SCKeptPostOrderTest, HoldsTheWalkReversedAndForgetsOnStart) {
    IRTestHarness h;
    SCCFG& cfg = h.cfg();
    std::vector<SCBlock*> b = h.Graph(4, {{0, 2}, {0, 1}, {2, 3}, {1, 3}});
    KeepWalkedOrder(cfg, false);
    const SCKeptPostOrder& kept = cfg.KeptPostOrder();
    ASSERT_TRUE(kept.Current(cfg, false));
    EXPECT_EQ(std::vector<SCBlock*>(kept.Data(), kept.Data() + kept.Size()),
              (std::vector<SCBlock*>{b[0], b[1], b[2], b[3]}));
    cfg.KeptPostOrder().Start(4);
    EXPECT_FALSE(kept.Current(cfg, false));
    KeepWalkedOrder(cfg, false);
    EXPECT_TRUE(kept.Current(cfg, false)) << "kept a second time over the same graph";
}

// The blocks' edge marks are read only when filled for every kept block
// over the alternate edges, and a new start drops them with the order.
TEST(SCKeptPostOrderTest, GivesEdgeMarksOnlyForEveryBlockOverTheAlternateEdges) {
    struct Case {
        const char* name;
        bool lowered;
        uint32_t marks;
        bool startedAgain;
        bool given;
    };
    const Case cases[] = {
        {"one a block, lowered", true, 4, false, true},
        {"one a block, over the plain edges", false, 4, false, false},
        {"one short", true, 3, false, false},
        {"one over", true, 5, false, false},
        {"none", true, 0, false, false},
        {"started again and kept without marks", true, 4, true, false},
    };
    for (const Case& c : cases) {
        IRTestHarness h;
        SCCFG& cfg = h.cfg();
        std::vector<SCBlock*> b = h.Graph(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
        for (auto [from, to] : {std::pair{0, 1}, {1, 2}, {2, 3}}) SCBlock::AddAltSuccessor(b[from], b[to]);
        if (c.lowered) cfg.flagWord.set(SCCFG::kStateWaveLowered);
        SCKeptPostOrder& kept = cfg.KeptPostOrder();
        ArenaVector<SCBlock*>& order = kept.Start(4);
        for (SCBlock* block : b) order.PushBack(block);
        for (uint32_t i = 0; i < c.marks; ++i)
            kept.SingleEdgesToFill().PushBack(static_cast<uint8_t>(i % 2 == 0 ? SCKeptPostOrder::kOneSuccessor : 0));
        kept.Keep(cfg, true);
        if (c.startedAgain) {
            ArenaVector<SCBlock*>& again = kept.Start(4);
            for (SCBlock* block : b) again.PushBack(block);
            kept.Keep(cfg, true);
        }
        ASSERT_TRUE(kept.Current(cfg, true)) << c.name;
        ASSERT_EQ(kept.SingleEdges() != nullptr, c.given) << c.name;
        if (c.given)
            EXPECT_EQ(std::vector<uint8_t>(kept.SingleEdges(), kept.SingleEdges() + kept.Size()),
                      (std::vector<uint8_t>{1, 0, 1, 0}))
                << c.name;
    }
}

} // namespace
