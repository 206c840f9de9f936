// Schedule strategies: the block order, and the priority list schedule,
// which on random blocks keeps every edge's producer before its consumer.
#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCBlockDAGInfo.h"
#include "SCInstDAGNode.h"
#include "SCInstHsaMem.h"
#include "SCInstImage.h"
#include "SCInstInternal.h"
#include "SCInstScalarMem.h"
#include "SCScheduler.h"
#include "SCUseTables.h"
#include "TestOperands.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace sc {
namespace {

constexpr uint32_t kOpMove = 824;
constexpr uint32_t kOpScalarMove = 447;

struct ScheduleBench {
    ScheduleBench() { block = h.Graph(1, {})[0]; }
    SCInst* Move(uint32_t kind, int32_t dst, uint32_t srcKind, int32_t src) {
        SCInst* inst = SCInst::Create(h.compiler(), kind == OPERAND_SCALAR_REG ? kOpScalarMove : kOpMove);
        inst->SetDst(0, kind, dst, 4);
        inst->SetSrcOperand(0, Reg(h, srcKind, src));
        inst->SetSrcSlotSize(0, 4);
        return h.Add(block, inst);
    }
    SCInst* Load(int32_t vgpr) {
        SCInst* inst = SCInstUbufLoad::Create(ir::InstArena(h.compiler()), h.compiler(), 508,
                                              static_cast<int32_t>(ir::NextInstId(h.compiler())));
        inst->SetDst(0, OPERAND_VECTOR_REG, vgpr, 4);
        inst->SetSrcOperand(0, Reg(h, OPERAND_SCALAR_REG, 8, 16));
        inst->SetSrcSlotSize(0, 16);
        return h.Add(block, inst);
    }
    SCBlockDAGInfo& Build() {
        info = ir::InstArena(h.compiler()).New<SCBlockDAGInfo>(h.compiler(), block);
        info->BuildDAG();
        return *info;
    }
    std::string Order() const {
        std::string out;
        for (const SCInstDAGNode* node : *info->output)
            out += (out.empty() ? "" : " ") + std::to_string(node->position);
        return out;
    }
    IRTestHarness h;
    SCBlock* block;
    SCBlockDAGInfo* info = nullptr;
};

TEST(ListSchedule, ReadyListClasses) {
    IRTestHarness h;
    Arena& arena = ir::InstArena(h.compiler());
    auto id = [&] { return static_cast<int32_t>(ir::NextInstId(h.compiler())); };
    SCInst* vectorLoad = SCInstUbufLoad::Create(arena, h.compiler(), 508, id());
    SCInst* vectorStore = SCInstUbufStore::Create(arena, h.compiler(), 530, id());
    SCInst* shareLoad = SCInstDataShareLoad::Create(arena, h.compiler(), 90, id());
    SCInst* shareStore = SCInstDataShareStore::Create(arena, h.compiler(), 100, id());
    SCInst* scalarLoad = SCInstScalarMemLoad::Create(arena, h.compiler(), 426, id());
    SCInst* exp = SCInst::Create(h.compiler(), 277);
    SCInst* kill = SCInst::Create(h.compiler(), 299);
    SCInst* alu = SCInst::Create(h.compiler(), kOpMove);
    const std::pair<SCInst*, uint32_t> cases[] = {{exp, 1},        {kill, 1},      {vectorStore, 2}, {shareStore, 3},
                                                  {vectorLoad, 4}, {shareLoad, 5}, {scalarLoad, 6},  {alu, 7}};
    for (const auto& [inst, list] : cases) EXPECT_EQ(SCBlockDAGInfo::ReadyListClass(*inst), list) << inst->opcode;
}

TEST(ListSchedule, IdenticalKeepsTheBlockOrder) {
    ScheduleBench b;
    b.Move(OPERAND_VECTOR_REG, 1, OPERAND_VECTOR_REG, 0);
    b.Move(OPERAND_VECTOR_REG, 2, OPERAND_VECTOR_REG, 1);
    b.Load(3);
    SCBlockDAGInfo& info = b.Build();
    EXPECT_TRUE(info.ScheduleIdentical());
    EXPECT_EQ(b.Order(), "0 1 2");
    // The second move waits for the first one's result; the load waits 8
    // cycles after the last vector ALU write of a vector register.
    const SCInstDAGNode* first = (*info.output)[0];
    const auto f = static_cast<int32_t>(first->issueLength);
    EXPECT_EQ(first->issueCycle, 0);
    EXPECT_EQ((*info.output)[1]->issueCycle, f);
    EXPECT_EQ((*info.output)[2]->issueCycle, f + 8);
}

TEST(ListSchedule, LoadsIssueEarly) {
    ScheduleBench b;
    b.Move(OPERAND_VECTOR_REG, 1, OPERAND_VECTOR_REG, 0);
    b.Move(OPERAND_VECTOR_REG, 2, OPERAND_VECTOR_REG, 1);
    b.Load(3);
    b.Move(OPERAND_VECTOR_REG, 4, OPERAND_VECTOR_REG, 3);
    SCBlockDAGInfo& info = b.Build();
    EXPECT_TRUE(info.ScheduleLatency1());
    // The load's result takes the longest to arrive: it goes first; the
    // chain keeps its order and the load's reader comes last.
    EXPECT_EQ(b.Order(), "2 0 1 3");
    info.ApplyOutputOrder();
    EXPECT_EQ(b.block->FirstInst()->opcode, 508u);
    EXPECT_EQ(b.h.cfg().Verify(), "");
}

TEST(ListSchedule, EmptyBlock) {
    ScheduleBench b;
    SCBlockDAGInfo& info = b.Build();
    EXPECT_TRUE(info.ScheduleLatency1());
    EXPECT_EQ(info.output->Size(), 0u);
}

// On random blocks of vector and scalar moves and loads over a few
// registers, every strategy issues each instruction once, after all it
// depends on and no earlier than its producers' results arrive.
TEST(ListSchedule, EveryEdgeKeepsItsOrderOnRandomBlocks) {
    std::mt19937 random(7);
    for (int program = 0; program < 100; ++program) {
        ScheduleBench b;
        for (int i = 0; i < 60; ++i) {
            const auto dst = static_cast<int32_t>(random() % 6);
            const auto src = static_cast<int32_t>(random() % 6);
            switch (random() % 4) {
            case 0: b.Load(dst); break;
            case 1: b.Move(OPERAND_SCALAR_REG, dst, OPERAND_SCALAR_REG, src); break;
            default: b.Move(OPERAND_VECTOR_REG, dst, OPERAND_VECTOR_REG, src); break;
            }
        }
        SCBlockDAGInfo& info = b.Build();
        info.latency2Allowed = true;
        info.groupStrategyAllowed = true;
        // Half the blocks with their loads gathered into clauses.
        if (program % 2 == 1) info.FormMemoryGroups();
        for (int strategy = 0; strategy < 6; ++strategy) {
            const bool made = strategy == 0   ? info.ScheduleLatency1()
                              : strategy == 1 ? info.ScheduleList()
                              : strategy == 2 ? info.ScheduleLatency2()
                              : strategy == 3 ? info.ScheduleLimited(2)
                              : strategy == 4 ? info.SchedulePostAllocation()
                                              : info.ScheduleGroup();
            ASSERT_TRUE(made) << program << " strategy " << strategy;
            ASSERT_EQ(info.output->Size(), info.nodes.Size()) << program;
            std::map<const SCInstDAGNode*, uint32_t> at;
            for (uint32_t i = 0; i < info.output->Size(); ++i) at[info.output->At(i)] = i;
            ASSERT_EQ(at.size(), info.nodes.Size()) << program;
            for (const SCInstDAGNode* node : info.nodes) {
                for (uint32_t e = 0; e < node->SuccessorCount(); ++e) {
                    const SCDAGEdge* edge = node->GetSuccessorEdge(e);
                    EXPECT_LT(at[node], at[edge->other]) << program << " strategy " << strategy;
                    // A consumer never issues before its producer's result.
                    EXPECT_GE(edge->other->issueCycle, node->issueCycle + static_cast<int32_t>(edge->latency))
                        << program << " strategy " << strategy;
                }
            }
        }
    }
}

// Clause markers: notes that open (8) and close (9) a run of image loads
// through one resource and sampler.
TEST(ListSchedule, ClauseMarkersAroundImageRuns) {
    struct Case {
        const char* name;
        std::vector<int> program; // resource register of a sample, -1 a move
        const char* marked;
    };
    const Case cases[] = {
        {"one resource", {16, 16}, "8 S S 9"},
        {"two resources", {16, 24}, "8 S 9 8 S 9"},
        {"another instruction between", {16, -1, 16}, "8 S 9 M 8 S 9"},
        {"a run goes on after a different one", {16, 24, 16}, "8 S 9 8 S 9 8 S 9"},
    };
    for (const Case& c : cases) {
        ScheduleBench b;
        for (int resource : c.program) {
            if (resource < 0) {
                b.Move(OPERAND_VECTOR_REG, 100, OPERAND_VECTOR_REG, 101);
                continue;
            }
            SCInst* sample = SCInstImageSample::Create(ir::InstArena(b.h.compiler()), b.h.compiler(), 600,
                                                       static_cast<int32_t>(ir::NextInstId(b.h.compiler())));
            sample->SetDst(0, OPERAND_VECTOR_REG, 10, 16);
            sample->SetSrcOperand(0, Reg(b.h, OPERAND_VECTOR_REG, 0));
            sample->SetSrcOperand(1, Reg(b.h, OPERAND_VECTOR_REG, 1));
            sample->SetSrcOperand(2, Reg(b.h, OPERAND_SCALAR_REG, resource, 32));
            sample->SetSrcOperand(3, Reg(b.h, OPERAND_SCALAR_REG, 40, 16));
            b.h.Add(b.block, sample);
        }
        SCBlockDAGInfo& info = b.Build();
        info.InsertClauseMarkers(false);
        std::string marked;
        for (SCInst* inst = b.block->FirstInst(); inst; inst = inst->NextInBlock()) {
            std::string text = inst->IsImage() ? "S" : "M";
            if (inst->opcode == 308) {
                text = std::to_string(static_cast<SCInstInternalNote*>(inst)->noteKind);
                EXPECT_NE(SCBlockDAGInfo::NodeOf(inst), nullptr) << c.name;
            }
            marked += (marked.empty() ? "" : " ") + text;
        }
        EXPECT_EQ(marked, c.marked) << c.name;
    }
}

// The class lists issue loads in bursts: once as many are ready as a burst
// holds and enough other work went since the last one, they go together.
TEST(ListSchedule, VectorLoadsIssueInBursts) {
    ScheduleBench b;
    for (int i = 0; i < 8; ++i) b.Move(OPERAND_VECTOR_REG, 20 + i, OPERAND_VECTOR_REG, 40);
    for (int i = 0; i < 4; ++i) b.Load(50 + i);
    SCBlockDAGInfo& info = b.Build();
    ASSERT_TRUE(info.ScheduleList());
    EXPECT_EQ(b.Order(), "0 1 2 3 8 9 10 11 4 5 6 7");
}

// Loads of four dwords into temporaries, each read by its own move after
// all loads: the wave-based strategies choose how many loads may be in
// flight at once.
struct LimitedBench {
    explicit LimitedBench(int n) {
        block = h.Graph(1, {})[0];
        for (int i = 0; i < n; ++i) {
            SCInst* load = h.Def(508, OPERAND_VECTOR_TEMP, 16);
            load->SetSrcOperand(0, Reg(h, OPERAND_SCALAR_REG, 8, 16));
            load->SetSrcSlotSize(0, 16);
            names[h.Add(block, load)] = "L" + std::to_string(i);
            loads.push_back(load);
        }
        for (int i = 0; i < n; ++i) {
            SCInst* reader = h.Def(kOpMove, OPERAND_VECTOR_TEMP, 4);
            reader->SetSrcOperand(0, loads[static_cast<size_t>(i)]->GetDst(0));
            reader->SetSrcSlotSize(0, 16);
            names[h.Add(block, reader)] = "R" + std::to_string(i);
        }
        BuildUseTables(h.compiler());
        info = ir::InstArena(h.compiler()).New<SCBlockDAGInfo>(h.compiler(), block);
        info->BuildDAG();
    }
    ~LimitedBench() { ClearUseTables(h.compiler()); }
    std::string Order() {
        std::string out;
        for (const SCInstDAGNode* node : *info->output) out += (out.empty() ? "" : " ") + names[node->inst];
        return out;
    }
    IRTestHarness h;
    SCBlock* block = nullptr;
    SCBlockDAGInfo* info = nullptr;
    std::vector<SCInst*> loads;
    std::map<const SCInst*, std::string> names;
};

TEST(LimitedSchedule, LoadsInFlightStayWithinTheLimit) {
    struct Case {
        int32_t limit;
        const char* order;
    };
    // One in flight: each load's result is read before the next load
    // leaves; three: all loads first.
    const Case cases[] = {{1, "L0 R0 L1 R1 L2 R2"}, {2, "L0 L1 R0 L2 R1 R2"}, {3, "L0 L1 L2 R0 R1 R2"}};
    for (const Case& c : cases) {
        LimitedBench b(3);
        ASSERT_TRUE(b.info->ScheduleLimited(c.limit));
        EXPECT_EQ(b.Order(), c.order) << c.limit;
    }
    LimitedBench min(3);
    ASSERT_TRUE(min.info->ScheduleIterativeMin());
    EXPECT_EQ(min.Order(), "L0 R0 L1 R1 L2 R2");
}

TEST(LimitedSchedule, IterativeTakesTheMostLoadsInFlightThatFit) {
    struct Case {
        int32_t vectorLimit;
        bool found;
        const char* order;
    };
    // Each load in flight holds four dwords; registers come in fours.
    const Case cases[] = {{128, true, "L0 L1 L2 R0 R1 R2"},
                          {12, true, "L0 L1 L2 R0 R1 R2"},
                          {8, true, "L0 L1 R0 L2 R1 R2"},
                          {4, true, "L0 R0 L1 R1 L2 R2"},
                          {3, false, ""}};
    for (const Case& c : cases) {
        LimitedBench b(3);
        b.info->vectorLimit = c.vectorLimit;
        SCScheduler scheduler(b.h.compiler());
        EXPECT_EQ(b.info->ScheduleIterative(scheduler), c.found) << c.vectorLimit;
        EXPECT_EQ(b.Order(), c.order) << c.vectorLimit;
    }
    // Without loads there is nothing to limit.
    ScheduleBench none;
    none.Move(OPERAND_VECTOR_REG, 1, OPERAND_VECTOR_REG, 0);
    SCBlockDAGInfo& info = none.Build();
    SCScheduler scheduler(none.h.compiler());
    EXPECT_FALSE(info.ScheduleIterative(scheduler));
    EXPECT_FALSE(info.ScheduleIterativeMin());
}

TEST(LimitedSchedule, ACarryIsReadRightAfterItsWriter) {
    for (int readers : {1, 2}) {
        ScheduleBench b;
        SCInst* add = SCInst::Create(b.h.compiler(), 537);
        add->SetDst(0, OPERAND_VECTOR_REG, 2, 4);
        add->SetDst(1, OPERAND_SCALAR_REG, 10, 8);
        add->SetSrcOperand(0, Reg(b.h, OPERAND_VECTOR_REG, 7));
        add->SetSrcOperand(1, Reg(b.h, OPERAND_VECTOR_REG, 8));
        b.h.Add(b.block, add);
        ASSERT_EQ(add->GetCarryOutDstIndex(), 1);
        b.Move(OPERAND_VECTOR_REG, 3, OPERAND_VECTOR_REG, 9);
        for (int r = 0; r < readers; ++r) b.Move(OPERAND_VECTOR_REG, 4 + r, OPERAND_SCALAR_REG, 10);
        SCBlockDAGInfo& info = b.Build();
        ASSERT_TRUE(info.ScheduleLimited(1));
        // The carry's only reader goes before the unrelated move of the same
        // priority; with two readers the priority order stands.
        EXPECT_EQ(b.Order(), readers == 1 ? "0 2 1" : "0 1 2 3") << readers;
    }
}

TEST(ChainSchedule, Latency2FollowsTheChainOfTheLastInstruction) {
    auto build = [](ScheduleBench& b) {
        b.Move(OPERAND_VECTOR_REG, 1, OPERAND_VECTOR_REG, 0);
        b.Move(OPERAND_VECTOR_REG, 2, OPERAND_VECTOR_REG, 1);
        b.Move(OPERAND_VECTOR_REG, 3, OPERAND_VECTOR_REG, 10);
        b.Move(OPERAND_VECTOR_REG, 4, OPERAND_VECTOR_REG, 3);
        b.Move(OPERAND_VECTOR_REG, 5, OPERAND_VECTOR_REG, 4);
        return &b.Build();
    };
    // By priority alone the two chains interleave.
    ScheduleBench first;
    ASSERT_TRUE(build(first)->ScheduleLatency1());
    EXPECT_EQ(first.Order(), "2 0 3 1 4");
    // The look-ahead keeps issuing the longer chain while its next step is
    // ready at once.
    ScheduleBench second;
    SCBlockDAGInfo* info = build(second);
    EXPECT_FALSE(info->ScheduleLatency2());
    info->latency2Allowed = true;
    ASSERT_TRUE(info->ScheduleLatency2());
    EXPECT_EQ(second.Order(), "2 3 4 0 1");
}

TEST(ListSchedule, Latency1FillsStallsAndPacesDataShareRuns) {
    // A vector move waiting for a load gives way to a scalar move that can
    // go at once.
    ScheduleBench stall;
    stall.Load(1);
    stall.Move(OPERAND_VECTOR_REG, 2, OPERAND_VECTOR_REG, 1);
    stall.Move(OPERAND_SCALAR_REG, 3, OPERAND_SCALAR_REG, 4);
    ASSERT_TRUE(stall.Build().ScheduleLatency1());
    EXPECT_EQ(stall.Order(), "0 2 1");

    // After a full counter's run of local data-share loads (15 on the
    // newest generation) the next one waits for an instruction of another
    // kind; one load short of it the run goes on.
    for (int loads : {16, 15}) {
        ScheduleBench share;
        for (int i = 0; i < loads; ++i) {
            SCInst* load = SCInst::Create(share.h.compiler(), 90);
            load->SetDst(0, OPERAND_VECTOR_REG, 20 + i, 4);
            share.h.Add(share.block, load);
        }
        share.Move(OPERAND_VECTOR_REG, 2, OPERAND_VECTOR_REG, 1);
        ASSERT_TRUE(share.Build().ScheduleLatency1());
        std::string expected;
        for (int i = 0; i < 15; ++i) expected += std::to_string(i) + " ";
        expected += loads == 16 ? "16 15" : "15";
        EXPECT_EQ(share.Order(), expected) << loads;
    }
}

TEST(ChainSchedule, AStalledChainStepRaisesWhatItWaitsFor) {
    for (int32_t record : {10, 3}) {
        ScheduleBench b;
        SCInst* a = b.Move(OPERAND_VECTOR_REG, 1, OPERAND_VECTOR_REG, 0);
        SCInst* reader = b.Move(OPERAND_VECTOR_REG, 2, OPERAND_VECTOR_REG, 1);
        SCInst* c = b.Move(OPERAND_VECTOR_REG, 3, OPERAND_VECTOR_REG, 9);
        SCBlockDAGInfo& info = b.Build();
        info.StartTry();
        info.record = record;
        info.ComputeHeights();
        SCInstDAGNode* na = SCBlockDAGInfo::NodeOf(a);
        SCInstDAGNode* nc = SCBlockDAGInfo::NodeOf(c);
        info.InsertReady(na, 1, 7);
        info.InsertReady(nc, 1, 7);
        ASSERT_EQ(info.readyHeads[7], na);
        // The lower one of the two ready moves, once urgent, leads the
        // priority list (the class-list strategies keep their lists).
        info.MarkStalledChain(nc);
        EXPECT_EQ(nc->urgency, 2);
        EXPECT_EQ(info.readyHeads[7], record == 10 ? nc : na) << record;
        // A step not ready yet passes the mark on to what it waits for.
        info.MarkStalledChain(SCBlockDAGInfo::NodeOf(reader));
        EXPECT_EQ(SCBlockDAGInfo::NodeOf(reader)->urgency, 2);
        EXPECT_EQ(na->urgency, 2);
        EXPECT_EQ(info.readyHeads[7], na) << record;
    }
}

} // namespace
} // namespace sc
