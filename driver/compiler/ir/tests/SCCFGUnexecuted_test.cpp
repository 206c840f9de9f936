#include "CFRegion.h"
#include "IRContext.h"
#include "IRTestHarness.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace sc;

namespace {

bool Listed(SCCFG& cfg, const SCBlock* block) {
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
        if (b == block) return true;
    return false;
}

// B0 -> B1 (loop header) -> B2 (latch) -> B1, B1 -> B3 (exit) -> B4 (the
// function's end). A dead latch or exit under a running header keeps its
// place, without edges (the exit closes the loop for the walks down the
// list); under a dead header they go with the loop. The function's end
// stays, where the program ends, and so does a block of embedded data,
// even when nothing reaches them.
TEST(UnexecutedBlocks, ALatchAndExitStayWhileTheirHeaderRunsTheEndAndEmbeddedDataAlways) {
    struct Case {
        const char* what;
        std::set<int> dead;
        bool latchListed, headerListed, exitListed;
    };
    const Case cases[] = {
        {"a dead latch, a running header", {2}, true, true, true},
        {"a dead exit, a running header", {3}, true, true, true},
        {"a dead latch and exit, a running header", {2, 3}, true, true, true},
        {"a dead exit and the function's end", {3, 4}, true, true, true},
        {"a dead loop", {1, 2}, false, false, true},
        {"a dead loop and its exit", {1, 2, 3}, false, false, false},
    };
    for (const Case& c : cases) {
        IRTestHarness h;
        std::vector<SCBlock*> b = h.Graph(5, {{0, 1}, {1, 2}, {2, 1}, {1, 3}, {3, 4}});
        auto* loop = ir::NewInArena<WhileLoop>(ir::InstArena(h.compiler()), b[1], b[3], b[2], 1);
        loop->parent = b[0]->region;
        for (int k : {1, 2, 3}) b[static_cast<size_t>(k)]->region = loop;
        SCInst* body = h.Add(b[2], h.Def(824));
        body->SetSrcImmed(0, 1);
        SCBlock* data = h.cfg().NewBlockAfter(b[4]);
        data->region = b[4]->region;
        h.Add(data, SCInst::Create(h.compiler(), 305));
        const auto dead = [&](int k) { return c.dead.count(k) != 0; };
        const auto executable = [&](const SCBlock* block) {
            if (block == data) return false;
            for (int k : c.dead)
                if (block == b[static_cast<size_t>(k)]) return false;
            return true;
        };
        EXPECT_TRUE(h.cfg().RemoveUnexecutedBlocks(executable)) << c.what;
        EXPECT_EQ(Listed(h.cfg(), b[2]), c.latchListed) << c.what;
        EXPECT_EQ(Listed(h.cfg(), b[1]), c.headerListed) << c.what;
        EXPECT_EQ(Listed(h.cfg(), b[3]), c.exitListed) << c.what;
        for (int k : {2, 3, 4}) {
            if (dead(k)) {
                EXPECT_EQ(b[static_cast<size_t>(k)]->PredecessorCount() + b[static_cast<size_t>(k)]->SuccessorCount(),
                          0u)
                    << c.what << ", B" << k;
            }
        }
        EXPECT_EQ(body->IsLinked(), !dead(2)) << c.what;
        EXPECT_TRUE(Listed(h.cfg(), data)) << c.what;
        EXPECT_FALSE(data->IsEmpty()) << c.what;
        EXPECT_TRUE(Listed(h.cfg(), b[4])) << c.what;
    }
}

// A loop exit kept by one pruning has no way in; once a later one finds the
// loop's header dead, the exit goes with it (a kept exit with no loop
// around it would close a loop no walk opened).
TEST(UnexecutedBlocks, AnExitKeptEarlierGoesWithItsHeader) {
    IRTestHarness h;
    std::vector<SCBlock*> b = h.Graph(5, {{0, 1}, {1, 2}, {2, 1}, {1, 3}, {3, 4}});
    auto* loop = ir::NewInArena<WhileLoop>(ir::InstArena(h.compiler()), b[1], b[3], b[2], 1);
    loop->parent = b[0]->region;
    for (int k : {1, 2, 3}) b[static_cast<size_t>(k)]->region = loop;
    EXPECT_TRUE(h.cfg().RemoveUnexecutedBlocks([&](const SCBlock* block) { return block != b[3]; }));
    ASSERT_TRUE(Listed(h.cfg(), b[3]));
    ASSERT_EQ(b[3]->PredecessorCount() + b[3]->SuccessorCount(), 0u);
    // The kept exit reads as running: nothing branches to it.
    EXPECT_TRUE(h.cfg().RemoveUnexecutedBlocks([&](const SCBlock* block) { return block != b[1] && block != b[2]; }));
    EXPECT_FALSE(Listed(h.cfg(), b[1]));
    EXPECT_FALSE(Listed(h.cfg(), b[3]));
    EXPECT_TRUE(Listed(h.cfg(), b[4]));
}

// B0 -> B1 (loop header) -> B2 (latch) -> B1, B1 -> B3 (exit) -> B4, once
// the loop's header has gone: a latch an earlier pruning kept goes with it,
// and so does the loop when its header left the list some other way. What
// stays of the loop's blocks lies in the function, and no listed block has
// the loop around it.
TEST(UnexecutedBlocks, ALoopWhoseHeaderGoesLeavesNoBlockNamingIt) {
    struct Case {
        const char* what;
        std::set<int> firstDead, secondDead;
        bool takeHeaderOut;
        std::set<int> listed;
    };
    const Case cases[] = {
        {"a kept latch, then a dead header", {2}, {1, 3}, false, {0, 4}},
        {"a header out of the list", {}, {}, true, {0, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        IRTestHarness h;
        std::vector<SCBlock*> b = h.Graph(5, {{0, 1}, {1, 2}, {2, 1}, {1, 3}, {3, 4}});
        CFRegion* function = b[0]->region;
        auto* loop = ir::NewInArena<WhileLoop>(ir::InstArena(h.compiler()), b[1], b[3], b[2], 1);
        loop->parent = function;
        for (int k : {1, 2, 3}) b[static_cast<size_t>(k)]->region = loop;
        const auto runsBut = [&](const std::set<int>& dead) {
            return [&b, &dead](const SCBlock* block) {
                for (int k : dead)
                    if (block == b[static_cast<size_t>(k)]) return false;
                return true;
            };
        };
        if (!c.firstDead.empty()) {
            EXPECT_TRUE(h.cfg().RemoveUnexecutedBlocks(runsBut(c.firstDead))) << c.what;
            ASSERT_TRUE(Listed(h.cfg(), b[2])) << c.what;
        }
        if (c.takeHeaderOut) h.cfg().RemoveBlock(b[1]);
        EXPECT_TRUE(h.cfg().RemoveUnexecutedBlocks(runsBut(c.secondDead))) << c.what;
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(Listed(h.cfg(), b[static_cast<size_t>(k)]), c.listed.count(k) != 0) << c.what << ", B" << k;
        for (SCBlock* block = h.cfg().FirstBlock(); block != nullptr; block = block->NextBlock()) {
            EXPECT_EQ(block->region, function) << c.what << ", B" << block->id;
            for (const CFRegion* r = block->region; r != nullptr; r = r->parent)
                EXPECT_NE(r, loop) << c.what << ", B" << block->id;
        }
    }
}

} // namespace
