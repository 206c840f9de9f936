// The scheduler's block preparation (long blocks cut into nearly equal
// pieces) and its choice of the wave count.
#include "IRTestHarness.h"
#include "SCScheduler.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace sc {
namespace {

constexpr uint32_t kOpMove = 824;

// The instruction counts of the blocks between the entry and the exit after
// splitting a middle block of `count` moves; `shape` may change the moves.
std::string PiecesAfterSplit(uint32_t count, uint32_t stage,
                             const std::function<void(IRTestHarness&, std::vector<SCInst*>&)>& shape = {},
                             bool* excluded = nullptr) {
    IRTestHarness h;
    h.compiler().SetCurrentStage(stage);
    auto b = h.Graph(3, {{0, 1}, {1, 2}});
    std::vector<SCInst*> insts;
    for (uint32_t i = 0; i < count; ++i) insts.push_back(h.Add(b[1], h.Def(kOpMove)));
    if (shape) shape(h, insts);
    std::vector<SCInst*> before;
    for (SCInst* inst = b[1]->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) before.push_back(inst);
    SCScheduler scheduler(h.compiler());
    scheduler.SplitLongBlocks();
    if (excluded) *excluded = scheduler.ExcludedFromOccupancySearch();
    std::string out;
    std::vector<SCInst*> after;
    for (SCBlock* block = b[1]; block != b[2]; block = block->NextBlock()) {
        out += (out.empty() ? "" : " ") + std::to_string(block->InstCount());
        for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            EXPECT_EQ(inst->block, block);
            EXPECT_EQ(inst->flags & SCInst::FlagRemoved, 0u);
            after.push_back(inst);
        }
        EXPECT_EQ(block->SuccessorCount(), 1u);
        // Pieces are numbered in the order the cuts make them.
        if (block != b[1]) EXPECT_EQ(block->id, block->PrevBlock() == b[1] ? b[2]->id + 1 : block->PrevBlock()->id + 1);
    }
    // The pieces hold the block's instructions in their order, chained
    // block to block up to the exit.
    EXPECT_TRUE(before == after);
    EXPECT_EQ(b[2]->PredecessorCount(), 1u);
    EXPECT_EQ(h.cfg().Verify(), "");
    return out;
}

TEST(SchedulerBlocks, LongBlocksAreCutIntoNearlyEqualPieces) {
    EXPECT_EQ(PiecesAfterSplit(1023, 0), "1023");
    EXPECT_EQ(PiecesAfterSplit(1024, 0), "512 512");
    EXPECT_EQ(PiecesAfterSplit(2500, 0), "833 833 834");
    // Geometry shaders keep their blocks whole.
    EXPECT_EQ(PiecesAfterSplit(2500, 2), "2500");
    // Never between an instruction and the one it is bound to.
    EXPECT_EQ(
        PiecesAfterSplit(2500, 0, [](IRTestHarness&, std::vector<SCInst*>& insts) { insts[832]->flags |= 0x400; }),
        "834 833 833");
    // Nowhere to cut in a run of bound instructions: the block stays whole.
    EXPECT_EQ(PiecesAfterSplit(1025, 0,
                               [](IRTestHarness&, std::vector<SCInst*>& insts) {
                                   for (size_t i = 500; i < insts.size(); ++i) insts[i]->flags |= 0x400;
                               }),
              "1025");
    // A later piece with nowhere to cut keeps the rest whole behind the cuts made.
    EXPECT_EQ(PiecesAfterSplit(3000, 0,
                               [](IRTestHarness&, std::vector<SCInst*>& insts) {
                                   for (size_t i = 1200; i < insts.size(); ++i) insts[i]->flags |= 0x400;
                               }),
              "1000 2000");
    EXPECT_EQ(PiecesAfterSplit(10000, 0), "1000 1000 1000 1000 1000 1000 1000 1000 1000 1000");
    // A kill pseudo ends a piece early.
    EXPECT_EQ(PiecesAfterSplit(2500, 0,
                               [](IRTestHarness& h, std::vector<SCInst*>& insts) {
                                   SCInst* kill = SCInst::Create(h.compiler(), 299);
                                   SCBlock::InsertAfter(insts[99]->block, insts[99], kill);
                                   insts[99]->block->Unlink(insts[99]);
                               }),
              "100 833 833 734");
}

TEST(SchedulerBlocks, RelativeRegisterMovesExcludeTheOccupancySearch) {
    bool excluded = true;
    PiecesAfterSplit(10, 0, {}, &excluded);
    EXPECT_FALSE(excluded);
    PiecesAfterSplit(
        10, 0,
        [](IRTestHarness& h, std::vector<SCInst*>& insts) {
            h.Add(insts[0]->block, SCInst::Create(h.compiler(), 820));
        },
        &excluded);
    EXPECT_TRUE(excluded);
}

TEST(SchedulerBlocks, WaveChoiceTakesMoreWavesWithinOnePercent) {
    struct Case {
        const char* name;
        std::vector<double> costs;
        uint32_t lowest;
        uint32_t chosen;
    };
    const Case cases[] = {
        {"within one percent", {1000, 1008}, 4, 5},
        {"beyond one percent", {1000, 1012}, 4, 4},
        {"cheaper", {1000, 900, 950}, 4, 5},
        {"one wave gives way to two that fit", {100, 150}, 1, 2},
        {"registers that do not fit count by their size", {-500, 900}, 4, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            SCScheduler::ChooseWaves(c.costs.data(), c.lowest, c.lowest + static_cast<uint32_t>(c.costs.size()) - 1),
            c.chosen)
            << c.name;
    }
}

} // namespace
} // namespace sc
