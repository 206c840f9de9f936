#include "CFRegion.h"
#include "IRTestHarness.h"
#include "RandomGraph.h"
#include "SCBlockLayout.h"
#include "SCPackedBlockGraph.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sc;

namespace {

template <typename List> std::vector<SCBlock*> Expected(const List& list) {
    return std::vector<SCBlock*>(list.begin(), list.end());
}

std::vector<SCBlock*> Packed(const SCPackedBlockGraph& g, const uint32_t* begin, const uint32_t* end) {
    std::vector<SCBlock*> out;
    for (const uint32_t* p = begin; p != end; ++p)
        out.push_back(*p == SCPackedBlockGraph::kNone ? nullptr : g.Block(*p));
    return out;
}

// Every block's packed lists name the blocks its own lists hold, and the
// packed post order is the one the walk through the blocks gives.
void ExpectSameGraph(IRTestHarness& h, bool useAlternate, const std::string& name) {
    SCCFG& cfg = h.cfg();
    Arena& arena = ir::PassArena(h.compiler());
    const bool alternate = useAlternate && cfg.flagWord.test(SCCFG::kStateWaveLowered);
    const SCPackedBlockGraph g(arena, cfg, useAlternate);
    for (uint32_t at = 0; at < g.Size(); ++at) {
        const SCBlock* b = g.Block(at);
        EXPECT_EQ(Packed(g, g.SuccessorsBegin(at), g.SuccessorsEnd(at)),
                  Expected(alternate ? b->altSuccessors : b->successors))
            << name << " block " << b->id;
        EXPECT_EQ(Packed(g, g.PredecessorsBegin(at), g.PredecessorsEnd(at)),
                  Expected(alternate ? b->altPredecessors : b->predecessors))
            << name << " block " << b->id;
    }
    ArenaVector<SCBlock*> walked(&arena);
    const uint32_t walkedCount = SCCFG::CollectPostOrderAll(useAlternate, cfg, walked, false);
    ArenaVector<uint32_t> order(&arena);
    EXPECT_EQ(g.PostOrderAll(order), walkedCount) << name;
    EXPECT_EQ(Packed(g, order.begin(), order.end()), Expected(walked)) << name;
}

// Random graphs, laid out unlike their ids, with a block taken out of the
// list that edges still reach, a null successor slot, a second function one
// of whose blocks the first reaches (both walks append it) and, when asked,
// alternate edges that differ from the plain ones.
TEST(SCPackedBlockGraphTest, EdgesAndPostOrderMatchTheBlocks) {
    struct Case {
        size_t blocks;
        uint32_t reach;
        bool reshape;
    };
    const Case cases[] = {{1, 0, false}, {2, 0, false}, {17, 0, true}, {40, 3, true}, {300, 0, true}, {300, 2, true}};
    uint32_t seed = 7;
    for (const Case& c : cases)
        for (bool alternateBuilt : {false, true})
            for (bool useAlternate : {false, true}) {
                IRTestHarness h;
                SCCFG& cfg = h.cfg();
                std::vector<SCBlock*> b =
                    h.Graph(c.blocks, RandomReachableGraph(++seed, {c.blocks, c.reach, c.blocks / 2, true}));
                if (c.reshape) {
                    cfg.MoveBlockBefore(b[c.blocks - 2], b[0]);
                    cfg.RemoveBlock(b[c.blocks / 2]);
                    b[1]->successors.PushBack(nullptr);
                    SCBlock* e = cfg.AppendNewBlock();
                    SCBlock* x = cfg.AppendNewBlock();
                    SCBlock::AddSuccessor(e, x);
                    SCBlock::AddSuccessor(b[c.blocks / 3], x);
                    cfg.AddFunction(e, x);
                }
                if (alternateBuilt) {
                    cfg.flagWord.set(SCCFG::kStateWaveLowered);
                    for (auto [from, to] : RandomReachableGraph(seed + 1000, {c.blocks, 0, c.blocks / 4, false}))
                        SCBlock::AddAltSuccessor(b[static_cast<size_t>(from)], b[static_cast<size_t>(to)]);
                }
                ExpectSameGraph(h, useAlternate,
                                std::to_string(c.blocks) + " blocks, seed " + std::to_string(seed) +
                                    (alternateBuilt ? ", alternate built" : "") + (useAlternate ? ", asked" : ""));
            }
}

// Positions follow the list, then the blocks only edges reach; the list as
// edited after the graph's layout was last taken.
TEST(SCPackedBlockGraphTest, PositionsFollowTheListThenTheRest) {
    IRTestHarness h;
    SCCFG& cfg = h.cfg();
    std::vector<SCBlock*> b = h.Graph(4, {{0, 1}, {1, 2}, {2, 3}});
    ASSERT_EQ(cfg.Layout().Size(), 4u);
    cfg.MoveBlockBefore(b[3], b[1]);
    cfg.RemoveBlock(b[2]);
    const SCPackedBlockGraph g(ir::PassArena(h.compiler()), cfg, false);
    ASSERT_EQ(g.Size(), 4u);
    EXPECT_EQ(std::vector<SCBlock*>(g.Blocks(), g.Blocks() + g.Size()),
              (std::vector<SCBlock*>{b[0], b[3], b[1], b[2]}));
}

// With the list unchanged since the graph's layout was taken, packing reads
// that layout: no walk of the list's links and no array of its own left in
// the instruction arena, which lasts as long as the compile.
TEST(SCPackedBlockGraphTest, PackingSharesTheGraphsLayout) {
    IRTestHarness h;
    SCCFG& cfg = h.cfg();
    h.Graph(6, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}});
    const SCBlockLayout& layout = cfg.Layout();
    const size_t remaining = ir::InstArena(h.compiler()).Remaining();
    const SCPackedBlockGraph g(ir::PassArena(h.compiler()), cfg, false);
    EXPECT_EQ(ir::InstArena(h.compiler()).Remaining(), remaining);
    ASSERT_EQ(g.Size(), layout.Size());
    for (uint32_t at = 0; at < g.Size(); ++at) EXPECT_EQ(g.Block(at), layout[at]) << at;
}

} // namespace
