/*
 * Checks two helpers for passes: the reset of the per-pass data pointers across the whole graph,
 * and the ordering of instructions by the number of their first destination. The first test marks
 * every kind of holder with a stale pointer and looks at which ones the reset clears.
 */
#include "CFRegion.h"
#include "IRTestHarness.h"
#include "SCInst.h"
#include "SCOperand.h"

#include <gtest/gtest.h>

#include <set>

using namespace sc;

namespace {

TEST(SCPhaseDataTest, ResetReachesBlocksRegionsInstructionsAndDestinationsOnly) {
    for (bool poison : {false, true}) {
        IRTestHarness h;
        // With option 9 set the reset writes a recognisable pattern instead of null, so both
        // outcomes are tried.
        if (poison) h.compiler().SetOption(9);
        std::vector<SCBlock*> b = h.Graph(3, {{0, 1}, {1, 2}});
        SCInst* def = h.Add(b[1], h.Def(539));
        SCInst* use = h.Add(b[2], h.Def(539));
        use->SetSrcOperand(0, def->GetDst(0));
        use->SetSrcImmed(1, 7);
        int stale = 0;
        SCOperand* immediate = use->GetSrcOperand(1);
        // An immediate is no instruction's destination, so a reset that visits destinations does
        // not come across it.
        immediate->passData = &stale;
        for (SCBlock* block : b) block->passData = &stale;
        b[0]->region->passData = &stale;
        def->passData = use->passData = &stale;
        def->GetDst(0)->passData = use->GetDst(0)->passData = &stale;

        h.cfg().ResetPhaseData();
        // The braces reject narrowing, so this line compiles only where pointers have 64 bits.
        void* const expected = poison ? reinterpret_cast<void*>(uintptr_t{0xdeadbeefdeadbeefull}) : nullptr;
        for (SCBlock* block : b) EXPECT_EQ(block->passData, expected) << poison;
        EXPECT_EQ(b[0]->region->passData, expected);
        EXPECT_EQ(def->passData, expected);
        EXPECT_EQ(use->passData, expected);
        EXPECT_EQ(def->GetDst(0)->passData, expected) << "also read by the use as its source";
        EXPECT_EQ(use->GetDst(0)->passData, expected);
        EXPECT_EQ(immediate->passData, &stale) << "an immediate source keeps its data";
    }
}

TEST(SCPhaseDataTest, OrderByFirstDestinationNumberGroupsOneRegister) {
    IRTestHarness h;
    auto withNumber = [&](int32_t number) {
        SCInst* inst = h.Def(539);
        inst->GetDst(0)->number = number;
        return inst;
    };
    SCInst* a = withNumber(-3);
    SCInst* b = withNumber(5);
    SCInst* c = withNumber(5);
    EXPECT_TRUE(SCInst::OrderByFirstDstNumber(a, b)) << "numbers compare signed";
    EXPECT_FALSE(SCInst::OrderByFirstDstNumber(b, a));
    // Neither of two equal numbers comes before the other, which is what makes an ordered
    // container treat them as equivalent.
    EXPECT_FALSE(SCInst::OrderByFirstDstNumber(b, c));
    EXPECT_FALSE(SCInst::OrderByFirstDstNumber(c, b));
    // A plain set would drop the second writer of register 5; the multiset keeps both, giving -3,
    // 5, 5, 9.
    std::multiset<SCInst*, decltype(&SCInst::OrderByFirstDstNumber)> set(&SCInst::OrderByFirstDstNumber);
    for (SCInst* i : {b, a, c, withNumber(9)}) set.insert(i);
    auto [first, last] = set.equal_range(b);
    EXPECT_EQ(std::distance(first, last), 2) << "both writers of register 5 in one range";
    EXPECT_EQ(*set.begin(), a);
}

} // namespace
