#include "IRTestHarness.h"
#include "RegisteredInstSet.h"
#include "support/PointerHashMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kInputDefinition = SCCFG::kOpcodeInputDefinition;
constexpr uint32_t kMove = 824;

std::vector<int32_t> ListedIds(const SCCFG& cfg) {
    std::vector<int32_t> ids;
    cfg.InputDefinitions().ForEach([&](const SCInst* inst) { ids.push_back(inst->id); });
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<int32_t> Ids(std::vector<const SCInst*> insts) {
    std::vector<int32_t> ids;
    for (const SCInst* inst : insts) ids.push_back(inst->id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

class InputDefinitionListTest : public ::testing::Test {
protected:
    SCInst* Make(uint32_t opcode) { return SCInst::Create(h.compiler(), opcode); }
    IRTestHarness h;
};

// Every call that puts an instruction into a block lists an input
// definition, and only an input definition.
TEST_F(InputDefinitionListTest, EveryInsertionListsTheDefinition) {
    using Insert = void (*)(SCBlock*, SCInst*);
    struct Case {
        const char* what;
        Insert insert;
    };
    const Case cases[] = {
        {"append", [](SCBlock* b, SCInst* i) { b->Append(i); }},
        {"prepend", [](SCBlock* b, SCInst* i) { b->Prepend(i); }},
        {"after", [](SCBlock* b, SCInst* i) { SCBlock::InsertAfter(b, b->FirstInst(), i); }},
        {"before", [](SCBlock* b, SCInst* i) { SCBlock::InsertBefore(b, b->LastInst(), i); }},
        {"after the phis", [](SCBlock* b, SCInst* i) { b->InsertAfterPhis(i); }},
        {"after the header pseudos", [](SCBlock* b, SCInst* i) { b->InsertAfterHeaderPseudos(i); }},
        {"before the trailing branches", [](SCBlock* b, SCInst* i) { b->InsertBeforeTrailingBranches(i); }},
        {"before the branch", [](SCBlock* b, SCInst* i) { b->AppendBeforeBranch(i); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IRTestHarness fresh;
        SCBlock* b = fresh.cfg().AppendNewBlock();
        b->Append(SCInst::Create(fresh.compiler(), kMove));
        b->Append(SCInst::Create(fresh.compiler(), kMove));
        SCInst* def = SCInst::Create(fresh.compiler(), kInputDefinition);
        c.insert(b, def);
        c.insert(b, SCInst::Create(fresh.compiler(), kMove));
        EXPECT_EQ(ListedIds(fresh.cfg()), Ids({def}));
        EXPECT_EQ(fresh.cfg().Verify(), "");
    }
}

// A removal takes the definition out; a move (removal, then insertion in
// another block) lists it once with its new block; putting it back and
// taking it out again leaves nothing behind.
TEST_F(InputDefinitionListTest, RemovalAndMoveFollowTheBlocks) {
    SCBlock* a = h.cfg().AppendNewBlock();
    SCBlock* b = h.cfg().AppendNewBlock();
    SCInst* kept = Make(kInputDefinition);
    SCInst* moved = Make(kInputDefinition);
    a->Append(kept);
    a->Append(Make(kMove));
    a->Append(moved);
    EXPECT_EQ(ListedIds(h.cfg()), Ids({kept, moved}));

    a->Unlink(moved);
    EXPECT_EQ(ListedIds(h.cfg()), Ids({kept}));
    EXPECT_EQ(h.cfg().Verify(), "");
    b->Prepend(moved);
    EXPECT_EQ(ListedIds(h.cfg()), Ids({kept, moved}));
    EXPECT_EQ(moved->block, b);
    EXPECT_EQ(h.cfg().Verify(), "");

    a->Unlink(kept);
    b->Unlink(moved);
    EXPECT_TRUE(ListedIds(h.cfg()).empty());
    EXPECT_EQ(h.cfg().InputDefinitions().Count(), 0u);
    EXPECT_EQ(h.cfg().Verify(), "");
}

// Copies of a block's definitions are listed beside the originals; a block
// merged into its predecessor hands its definitions over and is gone.
TEST_F(InputDefinitionListTest, CopiesAndMergesKeepTheList) {
    auto b = h.Graph(4, {{0, 1}, {1, 2}, {2, 3}});
    SCInst* first = h.Add(b[1], h.Def(kInputDefinition));
    SCInst* second = h.Add(b[2], h.Def(kInputDefinition));
    h.Add(b[2], h.Def(kMove));
    h.cfg().BuildDominators();

    ArenaVector<SCBlock*> sources(&ir::PassArena(h.compiler()));
    sources.PushBack(b[2]);
    PointerHashMap blockMap{&ir::PassArena(h.compiler())};
    PointerHashMap valueMap{&ir::PassArena(h.compiler())};
    h.cfg().CloneBlocksAfter(sources, b[1], b[2], b[2], blockMap, valueMap);
    SCBlock* copy = blockMap.Lookup<SCBlock>(b[2]);
    ASSERT_NE(copy, nullptr);
    SCInst* secondCopy = copy->FirstInst();
    ASSERT_EQ(secondCopy->opcode, kInputDefinition);
    EXPECT_EQ(ListedIds(h.cfg()), Ids({first, second, secondCopy}));
    // The copy leaves the dominator tree to be built again; the list is
    // already whole.
    EXPECT_EQ(h.cfg().Verify().find("input definition"), std::string::npos) << h.cfg().Verify();

    IRTestHarness merged;
    auto m = merged.Graph(4, {{0, 1}, {1, 2}, {2, 3}});
    SCInst* stays = merged.Add(m[1], merged.Def(kInputDefinition));
    SCInst* mergedIn = merged.Add(m[2], merged.Def(kInputDefinition));
    merged.cfg().BuildDominators();
    ASSERT_TRUE(merged.cfg().MergeWithSuccessor(m[1], true));
    EXPECT_EQ(mergedIn->block, m[1]);
    EXPECT_EQ(ListedIds(merged.cfg()), Ids({stays, mergedIn}));
    EXPECT_EQ(merged.cfg().Verify(), "");
}

// The graph's check finds a list that no longer matches the blocks: an
// instruction that became an input definition in place, and one that
// stopped being one, while linked.
TEST_F(InputDefinitionListTest, VerifyFindsAListThatMissedAnEdit) {
    struct Case {
        const char* what;
        uint32_t made;
        uint32_t becomes;
        const char* message;
    };
    const Case cases[] = {
        {"became one", kMove, kInputDefinition, "missing from the graph's list"},
        {"stopped being one", kInputDefinition, kMove, "the list of input definitions holds 1 in the graph's blocks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IRTestHarness fresh;
        SCBlock* b = fresh.cfg().AppendNewBlock();
        SCInst* inst = SCInst::Create(fresh.compiler(), c.made);
        b->Append(inst);
        ASSERT_EQ(fresh.cfg().Verify(), "");
        inst->opcode = c.becomes;
        EXPECT_NE(fresh.cfg().Verify().find(c.message), std::string::npos) << fresh.cfg().Verify();
    }
}

// A block taken out of the graph's list keeps its definitions listed, and
// the check does not count them against the listed blocks.
TEST_F(InputDefinitionListTest, ABlockOutOfTheListKeepsItsEntries) {
    SCBlock* a = h.cfg().AppendNewBlock();
    SCBlock* b = h.cfg().AppendNewBlock();
    h.cfg().AppendNewBlock();
    a->Append(Make(kInputDefinition));
    SCInst* aside = Make(kInputDefinition);
    b->Append(aside);
    h.cfg().RemoveBlock(b);
    EXPECT_EQ(h.cfg().InputDefinitions().Count(), 2u);
    EXPECT_EQ(h.cfg().Verify(), "");
    b->Unlink(aside);
    EXPECT_EQ(h.cfg().InputDefinitions().Count(), 1u);
}

} // namespace
