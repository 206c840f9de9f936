// Reachability between kept subroutines through the calls their blocks end
// in: a chain of one or more calls, never the function itself without one;
// and the cycles of calls numbered from the same calls.
#include "ir/SCCallCycles.h"
#include "support/IRTestHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace sc {
namespace {

// The main program (blocks 0 -> 1) and four functions, a, b, c and d, each
// of two call blocks and an exit; `calls` names (caller, callee) pairs by
// function index, -1 for the main program (one call at most), each in the
// caller's next call block.
struct CallFixture {
    IRTestHarness h;
    std::vector<FuncRegion*> functions;

    explicit CallFixture(const std::vector<std::pair<int, int>>& calls) {
        const std::vector<SCBlock*> main = h.Graph(2, {{0, 1}});
        std::vector<std::vector<SCBlock*>> sites{{main[0]}};
        for (int f = 0; f < 4; ++f) {
            SCBlock* entry = h.cfg().AppendNewBlock();
            SCBlock* second = h.cfg().AppendNewBlock();
            SCBlock* exit = h.cfg().AppendNewBlock();
            SCBlock::AddSuccessor(entry, second);
            SCBlock::AddSuccessor(second, exit);
            functions.push_back(h.cfg().AddFunction(entry, exit));
            sites.push_back({entry, second});
        }
        std::vector<size_t> used(sites.size(), 0);
        for (const auto& [caller, callee] : calls) {
            SCInst* call = SCInst::Create(h.compiler(), SCOpCallBlock);
            call->SetSrcBlock(0, functions[static_cast<size_t>(callee)]->header);
            const auto from = static_cast<size_t>(caller + 1);
            h.Add(sites[from].at(used[from]++), call);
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
    SCInst* inner = SCInst::Create(f.h.compiler(), SCOpCallBlock);
    inner->SetSrcBlock(0, f.functions[2]->closing);
    f.h.Add(f.functions[2]->header, inner);
    EXPECT_EQ(f.h.cfg().CalleeOf(f.functions[2]->header), nullptr) << "a call of a block inside a function";
    f.h.Add(f.functions[0]->header, f.h.Def(539));
    EXPECT_EQ(f.h.cfg().CalleeOf(f.functions[0]->header), nullptr) << "a call not at the block's end";
}

// The label look-up the call graph shares: the main program's entry counts
// as a function's there, though a block calling it has no callee.
TEST(SCCFGCallsTest, ACallsLabelNamesTheFunctionStartingThere) {
    CallFixture f({{3, 3}});
    FuncRegion* main = f.h.cfg().FirstFunction();
    ASSERT_TRUE(main->mainMarker);
    SCInst* ofMain = SCInst::Create(f.h.compiler(), SCOpCallBlock);
    ofMain->SetSrcBlock(0, main->header);
    f.h.Add(f.functions[1]->header, ofMain);
    SCInst* noTarget = SCInst::Create(f.h.compiler(), SCOpCallBlock);
    f.h.Add(f.functions[2]->header, noTarget);
    EXPECT_EQ(f.h.cfg().FunctionCalledBy(f.functions[3]->header->LastInst()), f.functions[3]);
    EXPECT_EQ(f.h.cfg().FunctionCalledBy(ofMain), main);
    EXPECT_EQ(f.h.cfg().CalleeOf(f.functions[1]->header), nullptr) << "a call of the main program";
    EXPECT_EQ(f.h.cfg().FunctionCalledBy(noTarget), nullptr) << "a call without a target";
    EXPECT_EQ(f.h.cfg().CalleeOf(f.functions[2]->header), nullptr) << "a call without a target";
}

// Each function's cycle against the reachability both ways it stands for:
// the members are f and every function that f reaches and that reaches f.
TEST(SCCFGCallsTest, CyclesAreTheFunctionsThatCallEachOther) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> calls;
        // By function: whether recursive, and its cycle (f first, then the
        // list's order).
        std::vector<bool> recursive;
        std::vector<std::vector<int>> members;
    };
    const Case cases[] = {
        {"no calls", {}, {false, false, false, false}, {{0}, {1}, {2}, {3}}},
        {"a chain is no cycle", {{0, 1}, {1, 2}, {2, 3}}, {false, false, false, false}, {{0}, {1}, {2}, {3}}},
        {"a recursive pair", {{0, 1}, {1, 0}}, {true, true, false, false}, {{0, 1}, {1, 0}, {2}, {3}}},
        {"a self-call", {{2, 2}}, {false, false, true, false}, {{0}, {1}, {2}, {3}}},
        {"two separate cycles",
         {{0, 2}, {2, 0}, {1, 3}, {3, 1}},
         {true, true, true, true},
         {{0, 2}, {1, 3}, {2, 0}, {3, 1}}},
        {"a call into a cycle from outside",
         {{-1, 1}, {0, 1}, {1, 2}, {2, 1}, {2, 3}},
         {false, true, true, false},
         {{0}, {1, 2}, {2, 1}, {3}}},
        {"a cycle of three and a self-call inside it",
         {{0, 1}, {1, 2}, {2, 0}, {1, 1}},
         {true, true, true, false},
         {{0, 1, 2}, {1, 0, 2}, {2, 0, 1}, {3}}},
    };
    for (const Case& c : cases) {
        CallFixture f(c.calls);
        SCCallCycles cycles(f.h.cfg(), ir::PassArena(f.h.compiler()));
        for (size_t n = 0; n < f.functions.size(); ++n) {
            FuncRegion* fn = f.functions[n];
            EXPECT_EQ(cycles.Recursive(fn), c.recursive[n]) << c.name << ", function " << n;
            EXPECT_EQ(cycles.Recursive(fn), f.h.cfg().CallsThrough(fn, fn)) << c.name << ", function " << n;
            std::vector<FuncRegion*> expected;
            for (int m : c.members[n]) expected.push_back(f.functions[static_cast<size_t>(m)]);
            EXPECT_EQ(cycles.Members(fn), expected) << c.name << ", function " << n;
            for (FuncRegion* g : f.functions)
                if (g != fn)
                    EXPECT_EQ(std::find(expected.begin(), expected.end(), g) != expected.end(),
                              f.h.cfg().CallsThrough(fn, g) && f.h.cfg().CallsThrough(g, fn))
                        << c.name << ", function " << n;
        }
        FuncRegion* main = f.h.cfg().FirstFunction();
        ASSERT_TRUE(main->mainMarker);
        EXPECT_FALSE(cycles.Recursive(main)) << c.name;
        EXPECT_EQ(cycles.Members(main), std::vector<FuncRegion*>{main}) << c.name;
    }
}

} // namespace
} // namespace sc
