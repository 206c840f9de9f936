#include "HybridBitSet.h"
#include "RegAllocTestHarness.h"
#include "SCBlock.h"
#include "SCUseDistanceMap.h"
#include "SCUseDistanceState.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

// Runs the allocator's phases up to the analyses of the vector class, then
// the distances the spill steps ask for.
class NextUseTest : public ::testing::Test {
protected:
    void Analyse() {
        ra = t.Analysed(kVectorClass);
        ra->ComputeSpillLiveness();
    }
    static int32_t DstNext(SCInst* inst) { return InstData(inst)->dstRecords[0].dwordNextUse->At(0); }
    static int32_t SrcNext(SCInst* inst, uint32_t slot) { return InstData(inst)->SourceNextUse(slot, 0); }

    RegAllocTestHarness t;
    SCRegisterAllocator* ra = nullptr;
};

TEST_F(NextUseTest, DistancesWithinABlock) {
    SCBlock* b = t.Graph(1, {})[0];
    SCInst* a = t.Const(b, 1);
    SCInst* x = t.Const(b, 2); // never read
    SCInst* y = t.Const(b, 3);
    SCInst* c = t.Op(b, RegAllocTestHarness::kVectorOp, {a, y});
    t.Use(b, {c, a});
    Analyse();
    EXPECT_EQ(DstNext(a), 3);
    EXPECT_EQ(DstNext(x), -1);
    EXPECT_EQ(DstNext(y), 1);
    EXPECT_EQ(SrcNext(c, 0), 1); // a is read again by the next instruction
    EXPECT_EQ(SrcNext(c, 1), -1);
}

TEST_F(NextUseTest, DistanceIntoTheSuccessor) {
    auto blocks = t.Graph(2, {{0, 1}});
    SCInst* v = t.Const(blocks[0], 1);
    t.Use(blocks[1], {v});
    Analyse();
    EXPECT_EQ(DstNext(v), 1);
}

TEST_F(NextUseTest, UsesReachedOnlyAroundTheLoopAreFar) {
    auto blocks = t.Graph(4, {{0, 1}, {1, 2}, {2, 1}, {1, 3}});
    SCInst* v = t.Const(blocks[0], 1);
    SCInst* head = t.Op(blocks[1], RegAllocTestHarness::kVectorOp, {v, v});
    SCInst* body = t.Op(blocks[2], RegAllocTestHarness::kVectorOp, {v, v});
    t.Use(blocks[3], {head, body});
    Analyse();
    EXPECT_EQ(DstNext(v), 1);
    EXPECT_GE(SrcNext(body, 0), 0x20000);
}

TEST(SCUseDistanceMapTest, SumsSaturateInsteadOfWrapping) {
    EXPECT_EQ(SCUseDistanceMap::Add(5, 7), 12u);
    EXPECT_EQ(SCUseDistanceMap::Add(SCUseDistanceMap::kFar - 1, 1), SCUseDistanceMap::kFar);
    EXPECT_EQ(SCUseDistanceMap::Add(SCUseDistanceMap::kFar, 0x20000), SCUseDistanceMap::kFar);
    EXPECT_EQ(SCUseDistanceMap::Add(0xfffff000u, 0x20000), SCUseDistanceMap::kFar);
}

TEST(SCUseDistanceMapTest, MergeAndTransfer) {
    RegAllocTestHarness t;
    Arena* arena = t.compiler().GetArena(CompilerBase::kArenaScratch);
    ArenaVector<uint64_t> scratch(arena);
    SCUseDistanceMap a(100, arena);
    SCUseDistanceMap b(100, arena);
    a.Set(3, 10);
    a.Set(7, 1);
    b.Set(3, 2);
    b.Set(9, 4);
    a.MergeMinWithOffset(b, 5, scratch);
    EXPECT_EQ(a.Get(3), 7u);
    EXPECT_EQ(a.Get(7), 1u);
    EXPECT_EQ(a.Get(9), 9u);
    SCUseDistanceMap target(100, arena);
    HybridBitSet* defs = HybridBitSet::MakeAlwaysSparse(100, arena);
    defs->Insert(9);
    EXPECT_TRUE(a.TransferInto(target, *defs, 2, scratch));
    EXPECT_EQ(target.Get(3), 9u);
    EXPECT_EQ(target.Get(9), SCUseDistanceMap::kNone);
    EXPECT_FALSE(a.TransferInto(target, *defs, 2, scratch));
}

// The walk in unit order, and a walk that goes on after the map changed
// under it: removals and insertions before the cursor are found again.
TEST(SCUseDistanceMapTest, NextEntrySurvivesChangesUnderTheCursor) {
    RegAllocTestHarness t;
    Arena* arena = t.compiler().GetArena(CompilerBase::kArenaScratch);
    SCUseDistanceMap map(100, arena);
    SCUseDistanceMap::Cursor empty;
    EXPECT_EQ(map.NextEntry(empty).unit, -1);
    for (uint32_t u : {4u, 9u, 15u, 22u}) map.Set(u, u * 10);
    SCUseDistanceMap::Cursor c;
    SCUseDistanceMap::Step s = map.NextEntry(c);
    EXPECT_EQ(s.unit, 4);
    EXPECT_EQ(s.distance, 40u);
    EXPECT_EQ(map.NextEntry(c).unit, 9);
    map.Set(1, 5); // an entry before the cursor moves the rest up
    EXPECT_EQ(map.NextEntry(c).unit, 15);
    map.Remove(15); // the last unit met is gone
    s = map.NextEntry(c);
    EXPECT_EQ(s.unit, 22);
    EXPECT_EQ(s.distance, 220u);
    s = map.NextEntry(c);
    EXPECT_EQ(s.unit, -1);
    EXPECT_EQ(s.distance, 0u);
    EXPECT_EQ(map.NextEntry(c).unit, -1) << "the end stays the end";
}

// The solver's state: one scratch list for every merge whatever map asks,
// and a block moved by its recorded length (none for an empty block).
TEST(SCUseDistanceStateTest, OneScratchListAndTransfersByTheBlockLength) {
    RegAllocTestHarness t;
    Arena* arena = t.compiler().GetArena(CompilerBase::kArenaScratch);
    auto& state = *arena->New<SCUseDistanceState>();
    EXPECT_EQ(state.scratch, nullptr);
    EXPECT_TRUE(state.blockLengths.empty());
    SCUseDistanceMap small(4, arena);
    SCUseDistanceMap wide(100, arena);
    ArenaVector<uint64_t>& list = state.GetScratchList(small);
    EXPECT_GE(list.Capacity(), 4u);
    EXPECT_EQ(&state.GetScratchList(wide), &list) << "made once, whatever map asks later";

    HybridBitSet* defs = HybridBitSet::MakeAlwaysSparse(100, arena);
    defs->Insert(9);
    wide.Set(3, 2);
    wide.Set(9, 1);
    state.RecordBlockLength(7, 0);
    state.RecordBlockLength(8, 5);
    state.RecordBlockLength(8, 50); // the first length measured stays
    SCUseDistanceMap target(100, arena);
    EXPECT_TRUE(state.TransferBlock(wide, target, *defs, 7));
    EXPECT_EQ(target.Get(3), 2u) << "an empty block moves distances unchanged";
    EXPECT_EQ(target.Get(9), SCUseDistanceMap::kNone) << "a unit the block writes does not pass";
    EXPECT_FALSE(state.TransferBlock(wide, target, *defs, 7));
    SCUseDistanceMap entry(100, arena);
    EXPECT_TRUE(state.TransferBlock(wide, entry, *defs, 8));
    EXPECT_EQ(entry.Get(3), 7u);
    EXPECT_EQ(state.scratch, &list);
}

} // namespace
