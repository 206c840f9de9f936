// Reachability between kept subroutines through the calls their blocks end
// in: a chain of one or more calls, never the function itself without one.
#include "support/IRTestHarness.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace sc {
namespace {

constexpr uint32_t kOpCallBlock = 271;

// The main program (blocks 0 -> 1) and three functions, a, b and c, each
// of a call block and an exit; `calls` names (caller, callee) pairs by
// function index, -1 for the main program.
struct CallFixture {
    IRTestHarness h;
    std::vector<FuncRegion*> functions;

    explicit CallFixture(const std::vector<std::pair<int, int>>& calls) {
        const std::vector<SCBlock*> main = h.Graph(2, {{0, 1}});
        std::vector<SCBlock*> sites{main[0]};
        for (int f = 0; f < 3; ++f) {
            SCBlock* entry = h.cfg().AppendNewBlock();
            SCBlock* exit = h.cfg().AppendNewBlock();
            SCBlock::AddSuccessor(entry, exit);
            functions.push_back(h.cfg().AddFunction(entry, exit));
            sites.push_back(entry);
        }
        for (const auto& [caller, callee] : calls) {
            SCInst* call = SCInst::Create(h.compiler(), kOpCallBlock);
            call->SetSrcBlock(0, functions[static_cast<size_t>(callee)]->header);
            h.Add(sites[static_cast<size_t>(caller + 1)], call);
        }
    }
};

TEST(SCCFGCallsTest, ACalleeIsReachedThroughAChainOfCalls) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> calls;
        int from, target;
        bool expected;
    };
    const Case cases[] = {
        {"a direct call", {{0, 1}}, 0, 1, true},
        {"calls go one way", {{0, 1}}, 1, 0, false},
        {"a chain of two", {{0, 1}, {1, 2}}, 0, 2, true},
        {"no call is no self-call", {{0, 1}}, 0, 0, false},
        {"a body calling itself", {{0, 0}}, 0, 0, true},
        {"a cycle of three comes back", {{0, 1}, {1, 2}, {2, 0}}, 1, 1, true},
        {"a cycle beside the target ends", {{0, 1}, {1, 0}}, 0, 2, false},
        {"the main program's call leads nowhere", {{-1, 0}}, 0, 0, false},
    };
    for (const Case& c : cases) {
        CallFixture f(c.calls);
        EXPECT_EQ(f.h.cfg().CallsThrough(f.functions[static_cast<size_t>(c.from)],
                                         f.functions[static_cast<size_t>(c.target)]),
                  c.expected)
            << c.name;
    }
}

TEST(SCCFGCallsTest, OnlyABlockEndingInACallOfAnEntryHasACallee) {
    CallFixture f({{0, 1}});
    EXPECT_EQ(f.h.cfg().CalleeOf(f.functions[0]->header), f.functions[1]);
    EXPECT_EQ(f.h.cfg().CalleeOf(f.functions[1]->header), nullptr) << "no call";
    SCInst* inner = SCInst::Create(f.h.compiler(), kOpCallBlock);
    inner->SetSrcBlock(0, f.functions[2]->closing);
    f.h.Add(f.functions[2]->header, inner);
    EXPECT_EQ(f.h.cfg().CalleeOf(f.functions[2]->header), nullptr) << "a call of a block inside a function";
    f.h.Add(f.functions[0]->header, f.h.Def(539));
    EXPECT_EQ(f.h.cfg().CalleeOf(f.functions[0]->header), nullptr) << "a call not at the block's end";
}

} // namespace
} // namespace sc
