// The scheduler pass over a whole graph: each block priced and rewritten in
// the best order found, the graph sound afterwards.
#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCCFG.h"
#include "SCBlockDAGInfo.h"
#include "SCBlockLayout.h"
#include "SCInstDAGNode.h"
#include "SCInstHsaMem.h"
#include "SCScheduler.h"
#include "SCUseTables.h"
#include "TestOperands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sc {
namespace {

constexpr uint32_t kOpMove = 824;

SCInst* Move(IRTestHarness& h, SCBlock* block, int32_t dst, int32_t src) {
    SCInst* inst = SCInst::Create(h.compiler(), kOpMove);
    inst->SetDst(0, OPERAND_VECTOR_REG, dst, 4);
    inst->SetSrcOperand(0, Reg(h, OPERAND_VECTOR_REG, src));
    inst->SetSrcSlotSize(0, 4);
    return h.Add(block, inst);
}

SCInst* Load(IRTestHarness& h, SCBlock* block, int32_t dst) {
    SCInst* inst = SCInstUbufLoad::Create(ir::InstArena(h.compiler()), h.compiler(), 508,
                                          static_cast<int32_t>(ir::NextInstId(h.compiler())));
    inst->SetDst(0, OPERAND_VECTOR_REG, dst, 4);
    inst->SetSrcOperand(0, Reg(h, OPERAND_SCALAR_REG, 8, 16));
    inst->SetSrcSlotSize(0, 16);
    return h.Add(block, inst);
}

TEST(SchedulerRun, EveryBlockIsPricedAndKeepsAValidOrder) {
    IRTestHarness h;
    auto b = h.Graph(4, {{0, 1}, {1, 2}, {2, 3}});
    Move(h, b[1], 1, 0);
    Move(h, b[1], 2, 1);
    Load(h, b[1], 3);
    Move(h, b[1], 6, 3);
    Load(h, b[2], 4);
    Move(h, b[2], 5, 4);
    SCScheduler scheduler(h.compiler());
    scheduler.Run();
    EXPECT_EQ(h.cfg().Verify(), "");
    ASSERT_EQ(scheduler.BestCosts().size(), 2u);
    EXPECT_GE(scheduler.BestCosts()[0], scheduler.BestCosts()[1]);
    // Issued first, the load's latency overlaps the moves: the list order
    // wins. Where the load already leads, its reader still follows it.
    EXPECT_EQ(b[1]->FirstInst()->opcode, 508u);
    EXPECT_EQ(b[1]->LastInst()->opcode, kOpMove);
    EXPECT_EQ(b[2]->FirstInst()->opcode, 508u);
    EXPECT_EQ(b[2]->LastInst()->opcode, kOpMove);
    for (SCBlock* block = h.cfg().FirstBlock(); block; block = block->NextBlock())
        for (SCInst* inst = block->FirstInst(); inst; inst = inst->NextInBlock()) EXPECT_EQ(inst->passData, nullptr);
}

// Block at a time the graphs of blocks already done go once they hold a
// thousand instructions; the blocks after that release are scheduled in
// the memory given back, and order as the first ones did.
TEST(SchedulerRun, BlocksAfterTheGraphsAreReleasedOrderAsTheFirst) {
    IRTestHarness h;
    constexpr int kBlocks = 5;
    constexpr int kMoves = 298;
    auto b = h.Graph(kBlocks + 2, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}});
    for (int i = 1; i <= kBlocks; ++i) {
        for (int m = 0; m < kMoves; ++m) Move(h, b[i], 1, 0);
        Load(h, b[i], 3);
        Move(h, b[i], 6, 3);
    }
    SCScheduler scheduler(h.compiler());
    scheduler.Run();
    EXPECT_EQ(h.cfg().Verify(), "");
    // Where each block's load and its reader landed.
    auto places = [](SCBlock* block) {
        std::vector<int> at;
        int i = 0;
        for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock(), ++i)
            if (inst->opcode != kOpMove || inst->GetSrcOperand(0)->number == 3) at.push_back(i);
        at.push_back(i);
        return at;
    };
    const std::vector<int> first = places(b[1]);
    EXPECT_EQ(first.back(), kMoves + 2);
    for (int i = 2; i <= kBlocks; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(places(b[i]), first);
    }
}

// The first register move of each block holding one, of any of the three
// opcodes, is noted in list order for the move clean-up; a block of other
// instructions, an empty one, and a block whose moves are of other opcodes
// are not. The instructions of those blocks from each first move on are
// noted block after block, in the order written out. A second run notes
// afresh.
TEST(SchedulerRun, FirstMovesAreNotedInListOrder) {
    IRTestHarness h;
    auto b = h.Graph(7, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}});
    Load(h, b[1], 3);
    Load(h, b[2], 4);
    SCInst* move = Move(h, b[2], 5, 4);
    Move(h, b[2], 6, 5);
    SCInst* scalar = SCInst::Create(h.compiler(), 447);
    scalar->SetDst(0, OPERAND_SCALAR_REG, 9, 4);
    scalar->SetSrcImmed(0, 5);
    h.Add(b[3], scalar);
    SCInst* wide = SCInst::Create(h.compiler(), 825);
    wide->SetDst(0, OPERAND_VECTOR_REG, 10, 8);
    wide->SetSrcImmed(0, 5);
    h.Add(b[5], wide);
    // A 16-bit move is no copy the clean-up merges.
    SCInst* other = SCInst::Create(h.compiler(), 823);
    other->SetDst(0, OPERAND_VECTOR_REG, 11, 4);
    other->SetSrcOperand(0, Reg(h, OPERAND_VECTOR_REG, 0));
    h.Add(b[6], other);
    SCScheduler scheduler(h.compiler());
    scheduler.Run();
    const auto fromFirstMoves = [&scheduler] {
        std::vector<SCInst*> insts;
        for (SCInst* first : scheduler.FirstMoves())
            for (SCInst* inst = first; inst != nullptr; inst = inst->NextInBlock()) insts.push_back(inst);
        return insts;
    };
    EXPECT_EQ(scheduler.FirstMoves(), (std::vector<SCInst*>{move, scalar, wide}));
    EXPECT_EQ(scheduler.MoveBlockInsts(), fromFirstMoves());
    b[3]->Unlink(scalar);
    scheduler.Run();
    EXPECT_EQ(scheduler.FirstMoves(), (std::vector<SCInst*>{move, wide}));
    EXPECT_EQ(scheduler.MoveBlockInsts(), fromFirstMoves());
}

// The move noted is the block's first in the order written out, not in the
// order the block came in: the load and the chain reading it issue ahead of
// the move that led, and a walk from that move would pass over the chain.
TEST(SchedulerRun, TheFirstMoveNotedIsTheFirstOfTheOrderWrittenOut) {
    IRTestHarness h;
    auto b = h.Graph(3, {{0, 1}, {1, 2}});
    Move(h, b[1], 7, 0);
    Load(h, b[1], 3);
    SCInst* reader = Move(h, b[1], 6, 3);
    Move(h, b[1], 8, 6);
    SCScheduler scheduler(h.compiler());
    scheduler.Run();
    ASSERT_EQ(b[1]->FirstInst()->NextInBlock(), reader);
    EXPECT_EQ(scheduler.FirstMoves(), (std::vector<SCInst*>{reader}));
}

// The scheduler keeps its walk down the list as the graph's layout: the
// pieces of a block it cut are in it, in list order.
TEST(SchedulerRun, TheLayoutLeftHoldsTheCutPiecesInListOrder) {
    IRTestHarness h;
    auto b = h.Graph(3, {{0, 1}, {1, 2}});
    for (int i = 0; i < 1024; ++i) Move(h, b[1], 1, 0);
    SCScheduler(h.compiler()).Run();
    std::vector<SCBlock*> list;
    for (SCBlock* block = h.cfg().FirstBlock(); block != nullptr; block = block->NextBlock()) list.push_back(block);
    ASSERT_EQ(list.size(), 4u);
    const SCBlockLayout& layout = h.cfg().Layout();
    std::vector<SCBlock*> laid;
    for (uint32_t i = 0; i < layout.Size(); ++i) laid.push_back(layout[i]);
    EXPECT_EQ(laid, list);
}

TEST(SchedulerRun, StatisticsOfAnOrder) {
    IRTestHarness h;
    auto b = h.Graph(3, {{0, 1}, {1, 2}});
    Move(h, b[1], 1, 0);
    SCInst* load = Load(h, b[1], 2);
    auto* info = ir::InstArena(h.compiler()).New<SCBlockDAGInfo>(h.compiler(), b[1]);
    info->BuildDAG();
    ASSERT_TRUE(info->ScheduleIdentical());
    ScheduleStats stats;
    info->CollectScheduleStats(stats);
    EXPECT_TRUE(stats.valid);
    // The load issues 8 cycles after the move's vector register write, and
    // the block ends when its data is in: 320 cycles after it issued.
    const int32_t loadIssue = SCBlockDAGInfo::NodeOf(load)->issueCycle;
    EXPECT_EQ(loadIssue, 8);
    EXPECT_EQ(stats.lengthCycles, loadIssue + 320);
    EXPECT_GT(stats.vectorAluCycles, 0);
    EXPECT_GT(stats.vectorMemoryCycles, 0);
    // An empty block costs nothing and weighs one.
    auto* empty = ir::InstArena(h.compiler()).New<SCBlockDAGInfo>(h.compiler(), b[2]);
    empty->BuildDAG();
    ASSERT_TRUE(empty->ScheduleIdentical());
    ScheduleStats none;
    empty->CollectScheduleStats(none);
    EXPECT_EQ(none.lengthCycles, 0);
    EXPECT_EQ(none.vectorAluCycles, 0);
    EXPECT_EQ(none.stallCycles, 0);
}

// A value is live from its write to its last read: three values made
// before any is read are three registers at once; a try starts again from
// the saved counts.
TEST(SchedulerRun, RegisterPressureOfAnOrder) {
    IRTestHarness h;
    auto b = h.Graph(3, {{0, 1}, {1, 2}});
    SCBlock* block = b[1];
    auto def = [&](uint32_t opcode, std::vector<SCOperand*> sources) {
        SCInst* inst = h.Def(opcode, OPERAND_VECTOR_TEMP, 4);
        for (uint32_t i = 0; i < sources.size(); ++i) {
            inst->SetSrcOperand(i, sources[i]);
            inst->SetSrcSlotSize(i, 4);
        }
        return h.Add(block, inst)->GetDst(0);
    };
    SCOperand* input = Reg(h, OPERAND_VECTOR_REG, 0);
    SCOperand* x1 = def(kOpMove, {input});
    SCOperand* x2 = def(kOpMove, {input});
    SCOperand* x3 = def(kOpMove, {input});
    SCOperand* y1 = def(kOpMove, {x1});
    SCOperand* y2 = def(kOpMove, {x2});
    SCOperand* y3 = def(kOpMove, {x3});
    SCOperand* z = def(540, {y1, y2});
    def(540, {z, y3});
    BuildUseTables(h.compiler());
    auto* info = ir::InstArena(h.compiler()).New<SCBlockDAGInfo>(h.compiler(), block);
    info->BuildDAG();
    for (int attempt = 0; attempt < 2; ++attempt) {
        ASSERT_TRUE(info->ScheduleIdentical());
        EXPECT_EQ(info->peakVector, 3) << attempt;
        EXPECT_EQ(info->vectorPressure, 0) << attempt;
        EXPECT_EQ(info->peakScalar, 0) << attempt;
    }
    ScheduleStats stats;
    info->CollectScheduleStats(stats);
    EXPECT_EQ(stats.peakVector, 3);
    ClearUseTables(h.compiler());
    EXPECT_EQ(x1->passData, nullptr);
}

// Every read counts into its value's table, also one met before the value
// is made (a loop header's phi reading the latch's result, the latch's one
// read from another block); a value made nowhere in the graph has none. A
// read from another block than the definer's marks the value used outside.
TEST(SchedulerRun, UseTablesCountReadsBeforeAndAfterTheirDefinition) {
    IRTestHarness h;
    auto b = h.Graph(4, {{0, 1}, {1, 2}, {2, 1}, {2, 3}});
    auto def = [&](SCBlock* block, uint32_t opcode, std::vector<SCOperand*> sources) {
        SCInst* inst = h.Def(opcode, OPERAND_VECTOR_TEMP, 4);
        for (uint32_t i = 0; i < sources.size(); ++i) {
            inst->SetSrcOperand(i, sources[i]);
            inst->SetSrcSlotSize(i, 4);
        }
        return h.Add(block, inst);
    };
    SCOperand* outside = h.Def(kOpMove, OPERAND_VECTOR_TEMP, 4)->GetDst(0);
    SCOperand* entry = def(b[0], kOpMove, {Reg(h, OPERAND_VECTOR_REG, 0)})->GetDst(0);
    SCInst* phi = def(b[1], 311, {entry});
    SCOperand* latch = def(b[2], kOpMove, {phi->GetDst(0), outside})->GetDst(0);
    phi->SetSrcOperand(1, latch);
    phi->SetSrcSlotSize(1, 4);
    SCOperand* local = def(b[2], kOpMove, {latch})->GetDst(0);
    def(b[2], kOpMove, {local});
    def(b[3], kOpMove, {entry});
    BuildUseTables(h.compiler());
    struct Expect {
        const char* what;
        SCOperand* value;
        uint32_t uses;
        bool outside;
    };
    for (const Expect& e : {Expect{"entry", entry, 2, true}, Expect{"phi", phi->GetDst(0), 1, true},
                            Expect{"latch", latch, 2, true}, Expect{"local", local, 1, false}}) {
        const SCUseTable* table = SCUseTable::Of(e.value);
        ASSERT_NE(table, nullptr) << e.what;
        EXPECT_EQ(table->entries[0].uses, e.uses) << e.what;
        EXPECT_EQ(table->entries[0].savedUses, e.uses) << e.what;
        EXPECT_EQ((table->entries[0].flags & SCUseEntry::kUsedOutside) != 0, e.outside) << e.what;
    }
    EXPECT_EQ(SCUseTable::Of(outside), nullptr);
    ClearUseTables(h.compiler());
}

std::vector<uint32_t> Opcodes(SCBlock* block) {
    std::vector<uint32_t> out;
    for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) out.push_back(inst->opcode);
    return out;
}

TEST(SchedulerRun, AfterAllocationABlockIsRewrittenOnlyWhenItGetsFaster) {
    IRTestHarness h;
    auto b = h.Graph(5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}});
    // A load read at once stalls the moves behind it: they go first.
    Load(h, b[1], 1);
    SCInst* reader = Move(h, b[1], 2, 1);
    for (int32_t r = 3; r < 7; ++r) Move(h, b[1], r, 10 + r);
    // Independent moves: nothing to gain, the order stays.
    std::vector<SCInst*> moves;
    for (int32_t r = 3; r < 7; ++r) moves.push_back(Move(h, b[2], r, 10 + r));
    // A relative-register move keeps its block as it is.
    Load(h, b[3], 1);
    Move(h, b[3], 2, 1);
    SCInst* relative = SCInst::Create(h.compiler(), 820);
    relative->SetDst(0, OPERAND_VECTOR_REG, 7, 4);
    h.Add(b[3], relative);
    Move(h, b[3], 8, 9);
    const std::vector<uint32_t> keptOrder = Opcodes(b[3]);

    SCScheduler scheduler(h.compiler());
    scheduler.RescheduleAfterAllocation();
    EXPECT_EQ(scheduler.RescheduledBlocks(), 1u);
    EXPECT_EQ(b[1]->FirstInst()->opcode, 508u);
    EXPECT_EQ(b[1]->LastInst(), reader);
    uint32_t i = 0;
    for (SCInst* inst = b[2]->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) EXPECT_EQ(inst, moves[i++]);
    EXPECT_EQ(Opcodes(b[3]), keptOrder);
    EXPECT_EQ(h.cfg().Verify(), "");
    for (SCBlock* block = h.cfg().FirstBlock(); block; block = block->NextBlock())
        for (SCInst* inst = block->FirstInst(); inst; inst = inst->NextInBlock()) EXPECT_EQ(inst->passData, nullptr);
}

// Which strategies a block tries for each value of the stage's option.
TEST(SchedulerRun, TryOrders) {
    using Order = std::vector<int32_t>;
    const Order all = {0, 1, 2, 10, 3, 4, 5, 6, 7, 8, 9};
    struct Case {
        uint32_t strategy;
        bool iterative;
        Order order;
    };
    const Case cases[] = {
        {0, false, all},
        {1, false, {0}},
        {2, false, {1}},
        {3, false, {2}},
        {4, false, {10}},
        {5, false, {0, 11}},
        {6, false, {3}},
        {12, false, {9}},
        {13, false, {3}},
        {14, false, all},
        {0xFFFFFFFFu, false, all}, // unknown and negative: the default order
        {1, true, {0, 11, 1, 2, 10, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) EXPECT_EQ(SCScheduler::TryOrder(c.strategy, c.iterative), c.order) << c.strategy;
    EXPECT_STREQ(SCScheduler::kStrategyRecords[12].name, "IterativeMin");
    EXPECT_EQ(SCScheduler::kStrategyRecords[9].vmemLimit, 8);
}

} // namespace
} // namespace sc
