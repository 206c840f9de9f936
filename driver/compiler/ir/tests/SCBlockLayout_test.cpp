#include "IRTestHarness.h"
#include "SCBlockLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace sc;

namespace {

std::vector<SCBlock*> ListOf(const SCCFG& cfg) {
    std::vector<SCBlock*> list;
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock()) list.push_back(b);
    return list;
}

// The layout's ids stand in its blocks' order, one for each: the size walk
// of the large-branch step reads them in place of the blocks.
std::vector<uint32_t> IdsOf(const SCBlockLayout& layout) {
    return std::vector<uint32_t>(layout.Ids(), layout.Ids() + layout.Size());
}

std::vector<uint32_t> IdsOf(const std::vector<SCBlock*>& blocks) {
    std::vector<uint32_t> ids;
    for (const SCBlock* b : blocks) ids.push_back(b->id);
    return ids;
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
        EXPECT_EQ(IdsOf(layout), IdsOf(list)) << count;
        // The graph keeps every block it made by id, removed ones too.
        ASSERT_EQ(cfg.madeBlocks.Size(), count);
        for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(cfg.madeBlocks[i]->id, i);
    }
}

// The walk of every instruction meets them block after block in the list's
// order, empty blocks and all, and goes on past an instruction its visit
// unlinks, the last of a block and the last of the program among them.
TEST(SCBlockLayoutTest, ForEachInstVisitsEveryInstructionInListOrder) {
    for (const bool unlinkEach : {false, true}) {
        IRTestHarness h;
        SCCFG& cfg = h.cfg();
        std::vector<SCBlock*> made;
        for (uint32_t i = 0; i < 5; ++i) made.push_back(cfg.AppendNewBlock());
        cfg.MoveBlockBefore(made[4], made[0]);
        std::vector<SCInst*> expected;
        for (SCBlock* b : ListOf(cfg))
            for (uint32_t k = 0; k < (b == made[2] ? 0u : b->id + 1); ++k)
                expected.push_back(h.Add(b, SCInst::Create(h.compiler(), 448)));
        std::vector<SCInst*> seen;
        cfg.Layout().ForEachInst([&](SCInst* inst) {
            seen.push_back(inst);
            if (unlinkEach) inst->block->Unlink(inst);
        });
        EXPECT_EQ(seen, expected) << (unlinkEach ? "each unlinked by its visit" : "read only");
        for (SCBlock* b : made) EXPECT_EQ(b->IsEmpty(), unlinkEach || b == made[2]);
    }
}

// The walk with block steps enters and leaves each block in the list's
// order, empty ones too, around that block's instructions.
TEST(SCBlockLayoutTest, ForEachBlockInstBracketsEachBlocksInstructions) {
    IRTestHarness h;
    SCCFG& cfg = h.cfg();
    std::vector<SCBlock*> made;
    for (uint32_t i = 0; i < 4; ++i) made.push_back(cfg.AppendNewBlock());
    cfg.MoveBlockBefore(made[3], made[0]);
    std::vector<const void*> expected, seen;
    for (SCBlock* b : ListOf(cfg)) {
        expected.push_back(b);
        for (uint32_t k = 0; k < (b == made[1] ? 0u : 2u); ++k)
            expected.push_back(h.Add(b, SCInst::Create(h.compiler(), 448)));
        expected.push_back(b);
    }
    cfg.Layout().ForEachBlockInst([&](SCBlock* b) { seen.push_back(b); }, [&](SCInst* inst) { seen.push_back(inst); },
                                  [&](SCBlock* b) { seen.push_back(b); });
    EXPECT_EQ(seen, expected);
}

// The walk for visits that edit ahead reads the next instruction after the
// visit: the one a visit unlinks after its own is not met (the last of a
// block among them), and the one it puts after its own is met next, the
// last of a block and of the program among them.
TEST(SCBlockLayoutTest, ForEachInstEditingAheadFollowsTheVisitsEdits) {
    IRTestHarness h;
    SCCFG& cfg = h.cfg();
    std::vector<std::vector<SCInst*>> blocks;
    for (uint32_t size : {3u, 0u, 1u, 2u, 4u}) {
        SCBlock* b = cfg.AppendNewBlock();
        blocks.emplace_back();
        for (uint32_t k = 0; k < size; ++k) blocks.back().push_back(h.Add(b, SCInst::Create(h.compiler(), 448)));
    }
    // The first of each block unlinks the second; the last as made puts a
    // new one after itself.
    std::vector<SCInst*> firsts, lasts, added, expected;
    for (const std::vector<SCInst*>& insts : blocks) {
        if (insts.empty()) continue;
        firsts.push_back(insts.front());
        if (insts.size() != 2) lasts.push_back(insts.back());
    }
    auto in = [](const std::vector<SCInst*>& v, SCInst* inst) {
        return std::find(v.begin(), v.end(), inst) != v.end();
    };
    std::vector<SCInst*> seen;
    cfg.Layout().ForEachInstEditingAhead([&](SCInst* inst) {
        seen.push_back(inst);
        if (in(firsts, inst) && inst->NextInBlock() != nullptr) inst->block->Unlink(inst->NextInBlock());
        if (in(lasts, inst)) {
            added.push_back(SCInst::Create(h.compiler(), 448));
            SCBlock::InsertAfter(inst->block, inst, added.back());
        }
    });
    uint32_t a = 0;
    for (const std::vector<SCInst*>& insts : blocks)
        for (uint32_t k = 0; k < insts.size(); ++k) {
            if (k == 1) continue;
            expected.push_back(insts[k]);
            if (in(lasts, insts[k])) expected.push_back(added.at(a++));
        }
    ASSERT_EQ(added.size(), 3u);
    EXPECT_EQ(seen, expected);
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

// The graph's layout is taken again after every kind of edit of the block
// list: each edit changes the list, so a layout kept from before fails.
TEST(SCBlockLayoutTest, TheGraphsLayoutFollowsEveryEditOfTheList) {
    using Edit = std::function<void(IRTestHarness&, std::vector<SCBlock*>&)>;
    const struct {
        const char* name;
        Edit edit;
    } edits[] = {
        {"append", [](IRTestHarness& h, std::vector<SCBlock*>&) { h.cfg().AppendNewBlock(); }},
        {"insert after", [](IRTestHarness& h, std::vector<SCBlock*>& b) { h.cfg().NewBlockAfter(b[2]); }},
        {"insert before", [](IRTestHarness& h, std::vector<SCBlock*>& b) { h.cfg().NewBlockBefore(b[0]); }},
        {"remove", [](IRTestHarness& h, std::vector<SCBlock*>& b) { h.cfg().RemoveBlock(b[3]); }},
        {"move before", [](IRTestHarness& h, std::vector<SCBlock*>& b) { h.cfg().MoveBlockBefore(b[7], b[1]); }},
        {"move after", [](IRTestHarness& h, std::vector<SCBlock*>& b) { h.cfg().MoveBlockAfter(b[0], b[5]); }},
        {"move a chain",
         [](IRTestHarness& h, std::vector<SCBlock*>& b) {
             ArenaVector<SCBlock*> chain(&ir::InstArena(h.compiler()));
             chain.PushBack(b[2]);
             chain.PushBack(b[3]);
             h.cfg().MoveChainAfter(chain, b[5], b[2], b[3]);
         }},
    };
    for (const auto& e : edits) {
        IRTestHarness h;
        auto b = h.Graph(8, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}});
        ASSERT_EQ(h.cfg().Layout().Size(), 8u) << e.name;
        e.edit(h, b);
        const std::vector<SCBlock*> list = ListOf(h.cfg());
        std::vector<SCBlock*> walked;
        h.cfg().Layout().Forward([&](SCBlock* x) { walked.push_back(x); });
        EXPECT_EQ(walked, list) << e.name;
    }
}

// A layout a walk down the list recorded is kept only when the walk's edits
// of the list were insertions it met: a block added above the walk, one
// moved, or one taken out and another put in its place would leave the
// layout skipping or misplacing a block though it still runs from the
// list's first block to its last. Kept, it serves until the next edit of
// the list, which takes the layout again.
TEST(SCBlockLayoutTest, AWalkedLayoutIsKeptOnlyWhenItHoldsTheList) {
    using Edit = std::function<void(IRTestHarness&, std::vector<SCBlock*>&)>;
    const Edit none = [](IRTestHarness&, std::vector<SCBlock*>&) {};
    const struct {
        const char* name;
        Edit during; // while the walk stands at block 3
        Edit after; // once the walk is done
        bool kept;
    } cases[] = {
        {"nothing added", none, none, true},
        {"added below", [](IRTestHarness& h, std::vector<SCBlock*>& b) { h.cfg().NewBlockBefore(b[4]); }, none, true},
        {"added right below", [](IRTestHarness& h, std::vector<SCBlock*>& b) { h.cfg().NewBlockAfter(b[3]); }, none,
         true},
        {"added at the end", [](IRTestHarness& h, std::vector<SCBlock*>&) { h.cfg().AppendNewBlock(); }, none, true},
        {"added first", [](IRTestHarness& h, std::vector<SCBlock*>& b) { h.cfg().NewBlockBefore(b[0]); }, none, false},
        {"added above", [](IRTestHarness& h, std::vector<SCBlock*>& b) { h.cfg().NewBlockBefore(b[2]); }, none, false},
        {"added right above", [](IRTestHarness& h, std::vector<SCBlock*>& b) { h.cfg().NewBlockBefore(b[3]); }, none,
         false},
        {"moved above", [](IRTestHarness& h, std::vector<SCBlock*>& b) { h.cfg().MoveBlockBefore(b[2], b[1]); }, none,
         false},
        {"replaced above",
         [](IRTestHarness& h, std::vector<SCBlock*>& b) {
             h.cfg().RemoveBlock(b[1]);
             h.cfg().NewBlockBefore(b[2]);
         },
         none, false},
        {"appended after", none, [](IRTestHarness& h, std::vector<SCBlock*>&) { h.cfg().AppendNewBlock(); }, false},
        {"last removed after", none, [](IRTestHarness& h, std::vector<SCBlock*>& b) { h.cfg().RemoveBlock(b[5]); },
         false},
    };
    for (const auto& c : cases) {
        IRTestHarness h;
        auto b = h.Graph(6, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}});
        ASSERT_EQ(h.cfg().Layout().Size(), 6u) << c.name;
        SCBlockLayout& walked = h.cfg().NewWalkedLayout();
        for (SCBlock* x = h.cfg().FirstBlock(); x != nullptr; x = x->NextBlock()) {
            walked.Append(x);
            if (x == b[3]) c.during(h, b);
        }
        c.after(h, b);
        h.cfg().KeepLayout(walked);
        EXPECT_EQ(&h.cfg().Layout() == &walked, c.kept) << c.name;
        std::vector<SCBlock*> seen;
        h.cfg().Layout().Forward([&](SCBlock* x) { seen.push_back(x); });
        EXPECT_EQ(seen, ListOf(h.cfg())) << c.name;
        EXPECT_EQ(IdsOf(h.cfg().Layout()), IdsOf(ListOf(h.cfg()))) << c.name;
        EXPECT_EQ(h.cfg().Verify(), "") << c.name;
        h.cfg().NewBlockAfter(b[3]);
        seen.clear();
        h.cfg().Layout().Forward([&](SCBlock* x) { seen.push_back(x); });
        EXPECT_EQ(seen, ListOf(h.cfg())) << c.name << ", then a block added";
        EXPECT_EQ(IdsOf(h.cfg().Layout()), IdsOf(ListOf(h.cfg()))) << c.name << ", then a block added";
    }
}

} // namespace
