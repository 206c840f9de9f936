#include "IRTestHarness.h"
#include "IRContext.h"
#include "RegisteredInstSet.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace sc;

namespace {

std::multiset<SCInst*> Members(const RegisteredInstSet& set) {
    std::multiset<SCInst*> seen;
    set.ForEachWithId([&](SCInst* inst, int32_t id) {
        EXPECT_EQ(id, inst->id);
        seen.insert(inst);
    });
    return seen;
}

// Enough members for several runs of entries and several growths of the
// table, two instructions sharing an id, removals whose entries are taken
// again: every member is found and walked once, nothing else is.
TEST(RegisteredInstSet, MembersAcrossRunsAndReusedEntriesAreFoundAndWalkedOnce) {
    IRTestHarness h;
    RegisteredInstSet set(&ir::InstArena(h.compiler()));
    std::vector<SCInst*> insts;
    for (int i = 0; i < 300; ++i) insts.push_back(h.Def(539));
    SCInst* twin = SCInst::CreateWithId(ir::InstArena(h.compiler()), h.compiler(), 539, insts[7]->id);
    insts.push_back(twin);
    for (SCInst* inst : insts) EXPECT_EQ(set.Insert(inst), inst);
    EXPECT_EQ(set.Insert(insts[3]), insts[3]);
    EXPECT_EQ(set.Count(), insts.size());

    std::multiset<SCInst*> expected(insts.begin(), insts.end());
    for (size_t i = 1; i < insts.size(); i += 3) {
        set.Remove(insts[i]);
        expected.erase(insts[i]);
    }
    EXPECT_EQ(set.Find(insts[7]), nullptr);
    EXPECT_EQ(set.Find(twin), twin);
    for (size_t i = 1; i < insts.size(); i += 6) {
        set.Insert(insts[i]);
        expected.insert(insts[i]);
    }
    EXPECT_EQ(set.Count(), expected.size());
    EXPECT_EQ(Members(set), expected);
    for (SCInst* inst : insts) EXPECT_EQ(set.Find(inst), expected.count(inst) ? inst : nullptr);
}

} // namespace
