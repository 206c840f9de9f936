/*
 * Checks a map from an operand to the instruction source slots that read it. The tests put
 * instructions into a single block, fill the map either with Build or by entering uses by hand,
 * and then compare its answers with the reads they set up. An entry is an instruction together
 * with a slot, so an instruction that reads a value twice counts twice. The last two tests run two
 * maps over the same operands, because the maps share what an operand remembers about its row and
 * must still answer independently.
 */
#include "IRTestHarness.h"
#include "SCOperandUseMap.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

using namespace sc;

namespace {

class SCOperandUseMapTest : public ::testing::Test {
protected:
    SCOperandUseMapTest() : block(h.Graph(1, {})[0]), map(h.compiler()) {}

    // Both sources are immediates, so a value adds no entry of its own and the sizes expected
    // below count only its readers.
    SCInst* Value() {
        SCInst* v = h.Add(block, h.Def(539));
        v->SetSrcImmed(0, 1);
        v->SetSrcImmed(1, 2);
        return v;
    }

    // Declaration order matters: the block and the map are both initialized from the harness, so
    // it has to be constructed before them and destroyed after them.
    IRTestHarness h;
    SCBlock* block;
    SCOperandUseMap map;
};

TEST_F(SCOperandUseMapTest, BuildRecordsRegisterSourcesOfLinkedInstructions) {
    SCInst* v = Value();
    SCInst* both = h.Add(block, h.Def(539));
    both->SetSrcOperand(0, v->GetDst(0));
    both->SetSrcOperand(1, v->GetDst(0));
    SCInst* removed = h.Add(block, h.Def(539));
    removed->SetSrcOperand(0, v->GetDst(0));
    // The source is set before the unlink, so this instruction still refers to v; only its absence
    // from the block keeps it out of Build.
    block->Unlink(removed);
    SCInst* odd = h.Add(block, h.Def(SCOpInterfaceRead));
    odd->SetSrcUndefined(0);
    odd->SetSrcBlock(1, block);
    map.Build();
    EXPECT_EQ(map.Size(), 2u) << "immediates, labels, undefined sources and removed instructions are not entered";
    SCUseList list(ArenaAllocator<SCUseEntry>(&ir::PassArena(h.compiler())));
    map.CopyUsesOf(v->GetDst(0), list);
    ASSERT_EQ(list.size(), 2u);
    // Removal matches the slot as well as the instruction: taking out slot 0 leaves the entry of
    // the same instruction at slot 1. The copy that follows replaces the list's old contents,
    // hence size 1 and not 3.
    map.RemoveUse(v->GetDst(0), SCUseEntry{both, 0});
    map.CopyUsesOf(v->GetDst(0), list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].slot, 1u);
    map.RemoveUse(v->GetDst(0), SCUseEntry{both, 7});
    EXPECT_EQ(map.Size(), 1u) << "removing an absent entry changes nothing";
}

TEST_F(SCOperandUseMapTest, CountsStopAtTheLimit) {
    SCInst* v = Value();
    SCInst* user = h.Add(block, h.Def(539));
    user->SetSrcOperand(0, v->GetDst(0));
    map.Build();
    // The limit is exclusive: with one use, "more than 0" holds and "more than 1" does not.
    EXPECT_TRUE(map.HasMoreUsesThan(v->GetDst(0), 0));
    EXPECT_FALSE(map.HasMoreUsesThan(v->GetDst(0), 1));
    EXPECT_FALSE(map.HasMoreUsesThan(user->GetDst(0), 0));
    EXPECT_TRUE(map.AnyDstHasUses(v));
    EXPECT_FALSE(map.AnyDstHasUses(user));
    // This drops the uses the instruction makes through its sources, not the uses of its result,
    // so it is v that ends up without readers.
    map.RemoveInstUses(user);
    EXPECT_FALSE(map.AnyDstHasUses(v));
}

TEST_F(SCOperandUseMapTest, ByteRangeOverlap) {
    SCInst* v = h.Add(block, h.Def(SCOpVectorMove64, OPERAND_VECTOR_TEMP, 8));
    v->SetSrcImmed64(0, 0);
    SCInst* user = h.Add(block, h.Def(SCOpVectorMove));
    // The user reads bytes 4 to 7 of the eight-byte value. A query of 6+1 falls inside them, while
    // 0+4 ends just where they begin and 8+4 starts just past them, so neither of those counts.
    user->SetSrcOperandSub(0, v->GetDst(0), 4, 4, h.compiler(), 0);
    map.Build();
    struct Case {
        int start;
        int size;
        bool counts;
    };
    for (const Case& c : {Case{0, 8, true}, Case{6, 1, true}, Case{0, 4, false}, Case{8, 4, false}})
        EXPECT_EQ(map.CountUsesInRange(v->GetDst(0), c.start, c.size, 0), c.counts) << c.start << "+" << c.size;
}

TEST_F(SCOperandUseMapTest, UsesComeNewestFirstThroughGrowthAndReuse) {
    // Enough operands to grow the table several times, and removed uses
    // whose pool entries are reused by later ones.
    std::vector<SCInst*> values;
    for (int i = 0; i < 300; ++i) values.push_back(Value());
    std::vector<SCInst*> users;
    for (int i = 0; i < 300; ++i) {
        SCInst* u = h.Add(block, h.Def(539));
        u->SetSrcOperand(0, values[i]->GetDst(0));
        // Since 7 and 300 share no factor, this slot also reaches each value exactly once, giving
        // every value two uses and the map 600. For values[7] they are users[7] at slot 0 and
        // users[1] at slot 1, as 1 * 7 = 7.
        u->SetSrcOperand(1, values[(i * 7) % 300]->GetDst(0));
        map.AddInstUses(u);
        users.push_back(u);
    }
    EXPECT_EQ(map.Size(), 600u);
    const SCOperand* op = values[7]->GetDst(0);
    map.RemoveUse(op, SCUseEntry{users[1], 1});
    // The entry is made by hand: slot 1 of users[299] really reads values[293], as 299 * 7 = 2093
    // leaves 293.
    map.AddUse(op, users[299], 1);
    std::vector<SCUseEntry> seen;
    auto range = map.EqualRange(op);
    for (auto it = range.first; it != range.second; ++it) {
        EXPECT_EQ(it->first, op);
        seen.push_back(it->second);
    }
    const std::vector<SCUseEntry> expected = {{users[299], 1}, {users[7], 0}};
    EXPECT_EQ(seen, expected) << "the latest use first, the removed one gone";
    for (int i = 0; i < 300; i += 37) EXPECT_TRUE(map.HasMoreUsesThan(values[i]->GetDst(0), 0)) << i;
    // Each removal goes by the instruction's actual sources, so the handmade entry under values[7]
    // is not found and remains as the single use left. The entry of users[1] already removed is
    // simply absent.
    for (SCInst* u : users) map.RemoveInstUses(u);
    EXPECT_EQ(map.Size(), 1u);
    EXPECT_TRUE(map.AnyDstHasUses(values[7]));
    EXPECT_FALSE(map.AnyDstHasUses(values[8]));
    map.Clear();
    EXPECT_EQ(map.Size(), 0u);
    EXPECT_FALSE(map.AnyDstHasUses(values[7]));
}

TEST_F(SCOperandUseMapTest, TwoMapsOverOneProgramKeepTheirOwnUses) {
    // Each map enters the operands in its own order, so each leaves the
    // operands' remembered rows wrong for the other; answers must not change.
    std::vector<SCInst*> values;
    for (int i = 0; i < 40; ++i) values.push_back(Value());
    SCOperandUseMap other(h.compiler());
    std::vector<SCInst*> users;
    for (int i = 0; i < 40; ++i) {
        SCInst* u = h.Add(block, h.Def(539));
        u->SetSrcOperand(0, values[i]->GetDst(0));
        u->SetSrcOperand(1, values[39 - i]->GetDst(0));
        users.push_back(u);
    }
    for (int i = 0; i < 40; ++i) map.AddInstUses(users[i]);
    // Only odd values enter the other map, from 39 down to 1, and only through slot 0.
    for (int i = 39; i >= 0; i -= 2) other.AddUse(users[i]->GetSrcOperand(0), users[i], 0);
    SCUseList list(ArenaAllocator<SCUseEntry>(&ir::PassArena(h.compiler())));
    for (int i = 0; i < 40; ++i) {
        const SCOperand* op = values[i]->GetDst(0);
        map.CopyUsesOf(op, list);
        const std::vector<SCUseEntry> mine(list.begin(), list.end());
        // Value i is read by users[i] at slot 0 and users[39 - i] at slot 1, and the
        // lower-numbered user was entered first. For i = 5 the early use is users[5] at slot 0 and
        // the late one users[34] at slot 1; for i = 34 the slots swap.
        const SCUseEntry early{users[std::min(i, 39 - i)], i < 20 ? 0u : 1u};
        const SCUseEntry late{users[std::max(i, 39 - i)], i < 20 ? 1u : 0u};
        const std::vector<SCUseEntry> expected = {late, early};
        EXPECT_EQ(mine, expected) << i;
        EXPECT_EQ(other.HasMoreUsesThan(op, 0), i % 2 == 1) << i;
    }
    map.RemoveUse(values[5]->GetDst(0), SCUseEntry{users[5], 0});
    EXPECT_TRUE(other.HasMoreUsesThan(values[5]->GetDst(0), 0)) << "a removal in one map leaves the other";
    EXPECT_FALSE(map.HasMoreUsesThan(values[5]->GetDst(0), 1));
    other.Clear();
    other.Build();
    // Build enters both slots of all 40 users, where the entries by hand had covered 20; the first
    // map keeps its 80 less the one removed.
    EXPECT_EQ(other.Size(), 80u);
    EXPECT_EQ(map.Size(), 79u);
    EXPECT_FALSE(map.AnyDstHasUses(users[0])) << "results nobody reads are in neither map";
    EXPECT_FALSE(other.AnyDstHasUses(users[0]));
}

TEST_F(SCOperandUseMapTest, AMapFindsItsOperandsAfterAnotherRewroteTheirRowsAtEveryStage) {
    // The other map enters each operand after this one and in the opposite
    // order, so every lookup here meets a row another map wrote: before this
    // map's index exists (the first such lookup makes it), for operands
    // entered once it exists (enough of them to grow it), and after a clear
    // drops it.
    std::vector<SCInst*> values;
    for (int i = 0; i < 200; ++i) values.push_back(Value());
    std::vector<SCInst*> users;
    for (int i = 0; i < 200; ++i) {
        SCInst* u = h.Add(block, h.Def(539));
        u->SetSrcOperand(0, values[i]->GetDst(0));
        u->SetSrcImmed(1, 0);
        users.push_back(u);
    }
    SCOperandUseMap other(h.compiler());
    const auto enter = [&](SCOperandUseMap& m, int from, int to) {
        for (int i = from; i < to; ++i) {
            // The other map runs backwards over the same range: from 20 to 200, i = 20 gives k =
            // 199 and i = 199 gives k = 20.
            const int k = &m == &map ? i : from + to - 1 - i;
            m.AddUse(values[k]->GetDst(0), users[k], 0);
        }
    };
    const auto holdsExactly = [&](int to) {
        for (int i = 0; i < 200; ++i) {
            const SCOperand* op = values[i]->GetDst(0);
            const auto range = map.EqualRange(op);
            if (i >= to) {
                EXPECT_TRUE(range.first == range.second) << i << " was never entered";
                continue;
            }
            // A failed assertion leaves only this lambda, but that is enough to keep the next line
            // from dereferencing an empty range.
            ASSERT_TRUE(range.first != range.second) << i;
            EXPECT_EQ(range.first->second.inst, users[i]) << i;
            EXPECT_FALSE(map.HasMoreUsesThan(op, 1)) << i << " entered once";
        }
    };
    for (const auto& [stage, to] :
         std::vector<std::pair<const char*, int>>{{"before the index", 20}, {"after it", 200}}) {
        SCOPED_TRACE(stage);
        // The second stage enters only 20 to 199, because entering the first 20 again would give
        // them a second use and break the "entered once" check.
        enter(map, to == 20 ? 0 : 20, to);
        enter(other, to == 20 ? 0 : 20, to);
        holdsExactly(to);
    }
    // Entering an operand the map holds adds a use to its row, not a row.
    map.AddUse(values[3]->GetDst(0), users[4], 0);
    EXPECT_TRUE(map.HasMoreUsesThan(values[3]->GetDst(0), 1));
    EXPECT_EQ(map.Size(), 201u);
    map.Clear();
    enter(map, 0, 50);
    other.Clear();
    enter(other, 0, 200);
    SCOPED_TRACE("after a clear");
    // Values 50 to 199 must now be absent although the other map has just entered them, and
    // values[3] must be back to one use.
    holdsExactly(50);
}

} // namespace
