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

// B0 -> B1 (loop header) -> B2 (latch) -> B1, B1 -> B3 (exit) -> B4. A
// dead latch under a running header keeps its place, without edges; under
// a dead header it goes with the loop. A block of embedded data stays even
// when nothing reaches it.
TEST(UnexecutedBlocks, ALatchStaysWhileItsHeaderRunsAndEmbeddedDataAlways) {
    struct Case {
        const char* what;
        std::set<int> dead;
        bool latchListed, headerListed;
    };
    const Case cases[] = {
        {"a dead latch, a running header", {2}, true, true},
        {"a dead loop", {1, 2}, false, false},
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
        const auto executable = [&](const SCBlock* block) {
            if (block == data) return false;
            for (int k : c.dead)
                if (block == b[static_cast<size_t>(k)]) return false;
            return true;
        };
        EXPECT_TRUE(h.cfg().RemoveUnexecutedBlocks(executable)) << c.what;
        EXPECT_EQ(Listed(h.cfg(), b[2]), c.latchListed) << c.what;
        EXPECT_EQ(Listed(h.cfg(), b[1]), c.headerListed) << c.what;
        EXPECT_EQ(b[2]->PredecessorCount() + b[2]->SuccessorCount(), 0u) << c.what;
        EXPECT_FALSE(body->IsLinked()) << c.what;
        EXPECT_TRUE(Listed(h.cfg(), data)) << c.what;
        EXPECT_FALSE(data->IsEmpty()) << c.what;
        EXPECT_TRUE(Listed(h.cfg(), b[3]) && Listed(h.cfg(), b[4])) << c.what;
    }
}

} // namespace
