// The latency model: edge latencies between instruction classes, free
// moves and combines, the generations' latency facts, and the hazard
// tracker's wait counters.
#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCBlockDAGInfo.h"
#include "SCHazardTracker.h"
#include "SCInstDAGNode.h"
#include "SCInstHsaMem.h"
#include "SCLatencyModel.h"
#include "SCTargetInfo.h"
#include "TestOperands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sc {
namespace {

constexpr uint32_t kOpVectorMove = 824;
constexpr uint32_t kOpAddCarry = 537;
constexpr uint32_t kOpScalarMove = 447;
constexpr uint32_t kOpScalarLoad = 426;
constexpr uint32_t kOpBufferLoad = 508;
constexpr uint32_t kOpShareLoad = 90;
constexpr uint32_t kOpExport = 277;
constexpr uint32_t kOpBranchVccZero = 381;
constexpr uint32_t kOpCombine = 307;

// One block on a chosen chip, with a dependency graph made on demand. Add the instructions first,
// then ask for latencies or call Build.
class LatencyBench {
public:
    explicit LatencyBench(uint32_t chip = IRTestHarness::kChipFamily7) : h(chip) { block = h.Graph(1, {})[0]; }

    SCInst* Add(uint32_t opcode, uint32_t dstKind, int32_t dst, uint16_t dstBytes = 4,
                std::vector<SCOperand*> srcs = {}) {
        SCInst* inst = SCInst::Create(h.compiler(), opcode);
        if (dstKind != OPERAND_NONE) inst->SetDst(0, dstKind, dst, dstBytes);
        for (uint32_t i = 0; i < srcs.size(); ++i) {
            inst->SetSrcOperand(i, srcs[i]);
            // The slot size follows the operand's own size, so each source is read whole. The
            // combine tests rely on this to add up their parts.
            inst->SetSrcSlotSize(i, srcs[i]->size);
        }
        return h.Add(block, inst);
    }
    SCOperand* Reg(uint32_t kind, int32_t number, uint16_t bytes = 4) { return sc::Reg(h, kind, number, bytes); }
    // Each call makes a new record and replaces the one in `info`. Tests that need nodes or a
    // schedule call it after their last Add, since a graph covers what the block held when it was
    // built.
    SCBlockDAGInfo& Build() {
        info = ir::InstArena(h.compiler()).New<SCBlockDAGInfo>(h.compiler(), block);
        info->BuildDAG();
        return *info;
    }
    // Latencies are expected as this value plus a fixed number of cycles, so most checks do not
    // depend on how long an opcode takes to issue.
    uint32_t IssueLength(const SCInst* inst) {
        return static_cast<uint32_t>(ir::Target(h.compiler()).OpcodeAttr2(inst->opcode));
    }
    // The first query builds the graph and later ones reuse it. Instructions added in between are
    // not put into that graph, yet the query still takes them, as FreeMovesAndCombines does with
    // its self move.
    uint32_t Latency(SCInst* from, SCInst* to, uint32_t kind) {
        if (info == nullptr) Build();
        return info->EdgeLatency(from, to, kind);
    }

    IRTestHarness h;
    SCBlock* block = nullptr;
    SCBlockDAGInfo* info = nullptr;
};

TEST(LatencyModel, ResultsReachTheirReadersAfterTheirClassLatency) {
    LatencyBench b;
    SCInst* bufferLoad = b.Add(kOpBufferLoad, OPERAND_VECTOR_REG, 1);
    SCInst* shareLoad = b.Add(kOpShareLoad, OPERAND_VECTOR_REG, 2);
    SCInst* globalShareLoad = b.Add(kOpShareLoad, OPERAND_VECTOR_REG, 3);
    // The flag alone moves the same opcode from class 11 to class 12, and its latency to a vector
    // ALU reader from 20 to 48 cycles beyond issue.
    dynamic_cast<SCInstDataShare*>(globalShareLoad)->gds = 1;
    SCInst* scalarLoad = b.Add(kOpScalarLoad, OPERAND_SCALAR_REG, 4, 4);
    SCInst* wideScalarLoad = b.Add(kOpScalarLoad, OPERAND_SCALAR_REG, 8, 32);
    SCInst* vectorAlu = b.Add(kOpVectorMove, OPERAND_VECTOR_REG, 5);
    SCInst* scalarAlu = b.Add(kOpScalarMove, OPERAND_SCALAR_REG, 20);
    // The classes are asserted before the table because its latencies rest on them; a wrong class
    // ends the test here instead of failing many rows.
    ASSERT_EQ(SCLatencyModel::LatencyClass(*bufferLoad, 4), 8u);
    ASSERT_EQ(SCLatencyModel::LatencyClass(*shareLoad, 4), 11u);
    ASSERT_EQ(SCLatencyModel::LatencyClass(*globalShareLoad, 4), 12u);
    ASSERT_EQ(SCLatencyModel::LatencyClass(*scalarLoad, 4), 10u);
    ASSERT_EQ(SCLatencyModel::LatencyClass(*vectorAlu, 4), 0u);
    ASSERT_EQ(SCLatencyModel::LatencyClass(*scalarAlu, 4), 9u);
    struct Case {
        const char* what;
        SCInst* producer;
        SCInst* consumer;
        uint32_t kind;
        // Cycles expected on top of the producer's issue length; 0 means the reader can follow as
        // soon as the producer has issued.
        uint32_t beyondIssue;
    };
    // The instructions have no sources, so no row describes a value really passed on: the pair and
    // the operand kind are given to the query directly. For the wide scalar load, 32 bytes are
    // eight dwords, four beyond the first four, which gives 16 + 4 = 20.
    const Case cases[] = {
        {"vector memory to vector ALU", bufferLoad, vectorAlu, OPERAND_VECTOR_REG, 316},
        {"local data share to vector ALU", shareLoad, vectorAlu, OPERAND_VECTOR_REG, 20},
        {"global data share to vector ALU", globalShareLoad, vectorAlu, OPERAND_VECTOR_TEMP, 48},
        {"scalar load of one dword", scalarLoad, scalarAlu, OPERAND_SCALAR_REG, 16},
        // 32 bytes: one more cycle for each of the dwords beyond four.
        {"scalar load of eight dwords", wideScalarLoad, scalarAlu, OPERAND_SCALAR_TEMP, 20},
        {"vector ALU to scalar ALU", vectorAlu, scalarAlu, OPERAND_SCALAR_REG, 16},
        {"vector ALU to vector ALU", vectorAlu, vectorAlu, OPERAND_VECTOR_REG, 0},
        // The newest generation adds 8 cycles before a vector-memory reader.
        {"vector ALU to vector memory", vectorAlu, bufferLoad, OPERAND_VECTOR_REG, 8},
        {"vector ALU to data share", vectorAlu, shareLoad, OPERAND_VECTOR_REG, 8},
        {"scalar ALU to vector memory", scalarAlu, bufferLoad, OPERAND_SCALAR_REG, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(b.Latency(c.producer, c.consumer, c.kind), b.IssueLength(c.producer) + c.beyondIssue) << c.what;
}

TEST(LatencyModel, SpecialCasesOfCarriesAndExports) {
    LatencyBench b;
    SCInst* carry =
        b.Add(kOpAddCarry, OPERAND_VECTOR_REG, 2, 4, {b.Reg(OPERAND_VECTOR_REG, 7), b.Reg(OPERAND_VECTOR_REG, 8)});
    SCInst* branch = b.Add(kOpBranchVccZero, OPERAND_NONE, 0, 4, {b.Reg(OPERAND_VCC, 0, 8)});
    ASSERT_TRUE(carry->NeedsCarryOutSlot());
    ASSERT_TRUE(branch->IsCBranchVariant());
    // The operand kind picks out the carry: the query names VCC, although the destination set
    // above is a vector register. The 20 cycles are the CarryToBranchLatency that GenerationFacts
    // expects of each chip it tests.
    EXPECT_EQ(b.Latency(carry, branch, OPERAND_VCC), b.IssueLength(carry) + 20);

    // The query above has already built the graph of `b`, so the exports get a bench and a graph
    // of their own.
    LatencyBench e;
    SCInst* position = e.Add(kOpExport, OPERAND_POSITION_EXPORT, 0);
    SCInst* param = e.Add(kOpExport, OPERAND_PARAM_EXPORT, 0);
    SCInst* colour = e.Add(kOpExport, OPERAND_COLOR_EXPORT, 0);
    SCInst* depth = e.Add(kOpExport, OPERAND_DEPTH_EXPORT, 0);
    ASSERT_EQ(SCLatencyModel::LatencyClass(*position, 4), 14u);
    // Position to parameter and colour to depth have flat latencies that leave out the issue
    // length. The last pair, parameter to colour, has no such case and gets the producer's issue
    // length alone.
    EXPECT_EQ(e.Latency(position, param, OPERAND_NONE), 100u);
    EXPECT_EQ(e.Latency(colour, depth, OPERAND_NONE), 1u);
    EXPECT_EQ(e.Latency(param, colour, OPERAND_NONE), e.IssueLength(param));
}

TEST(LatencyModel, FreeMovesAndCombines) {
    LatencyBench b;
    SCInst* low = b.Add(kOpBufferLoad, OPERAND_VECTOR_REG, 4);
    SCInst* high = b.Add(kOpBufferLoad, OPERAND_VECTOR_REG, 5);
    // The 8-byte result covers registers 4 and 5, and the two 4-byte parts already sit there in
    // that order, so nothing has to move.
    SCInst* combine = b.Add(kOpCombine, OPERAND_VECTOR_REG, 4, 8, {low->GetDst(0), high->GetDst(0)});
    SCInst* reader = b.Add(kOpVectorMove, OPERAND_VECTOR_REG, 9, 4, {combine->GetDst(0)});
    // Parts already in place: the combine costs nothing and its readers wait
    // for the parts' loads.
    EXPECT_TRUE(SCLatencyModel::IsNoOpMove(*combine));
    // 316 is the latency from vector memory to vector ALU, so the combine passes on its parts'
    // wait and adds nothing. Both loads share an opcode, so the issue length of either will do.
    EXPECT_EQ(b.Latency(combine, reader, OPERAND_VECTOR_REG), b.IssueLength(low) + 316);
    // Register 5 would have to land in 4 and register 4 in 5, so the same two parts in the other
    // order need real moves.
    SCInst* swapped = b.Add(kOpCombine, OPERAND_VECTOR_REG, 4, 8, {high->GetDst(0), low->GetDst(0)});
    EXPECT_FALSE(SCLatencyModel::IsNoOpMove(*swapped));
    // Twelve bytes cover registers 4 to 6, but the parts fill only 4 and 5; parts in place are not
    // enough unless they make up the whole result.
    SCInst* partial = b.Add(kOpCombine, OPERAND_VECTOR_REG, 4, 12, {low->GetDst(0), high->GetDst(0)});
    EXPECT_FALSE(SCLatencyModel::IsNoOpMove(*partial));

    // A move onto its own register costs nothing once it carries the plain-move flag.
    SCInst* self = b.Add(kOpVectorMove, OPERAND_VECTOR_REG, 6, 4, {b.Reg(OPERAND_VECTOR_REG, 6)});
    EXPECT_FALSE(SCLatencyModel::IsNoOpMove(*self));
    self->flags |= 0x40;
    EXPECT_TRUE(SCLatencyModel::IsNoOpMove(*self));
    // The flag is set here too, but the value goes from register 6 to 7. Both conditions are
    // needed: the flag and an unchanged register.
    SCInst* other = b.Add(kOpVectorMove, OPERAND_VECTOR_REG, 7, 4, {b.Reg(OPERAND_VECTOR_REG, 6)});
    other->flags |= 0x40;
    EXPECT_FALSE(SCLatencyModel::IsNoOpMove(*other));
    // Not even the issue length is charged for a free move.
    EXPECT_EQ(b.Latency(self, reader, OPERAND_VECTOR_REG), 0u);
}

TEST(LatencyModel, GenerationFacts) {
    struct Row {
        uint32_t chip;
        // Cycles for each kind of reader, then the limit of wait counter 0, the one that
        // HazardTracker tests compare with the vector-memory queue.
        uint32_t toMemory, toExport, toDpp, execToDpp, carryToSpecial, vmemLimit;
        bool m0Read, m0Interp, vmemWritesExport;
    };
    // Only what varies between the chips has a column. The carry-to-branch latency and the limits
    // of counters 1 and 2 are the same for all three and are checked as constants in the loop.
    const Row rows[] = {
        {IRTestHarness::kChipFamily1, 12, 8, 0, 0, 0, 15, false, false, true},
        {IRTestHarness::kChipFamily4, 8, 0, 8, 20, 0, 15, true, false, false},
        {IRTestHarness::kChipFamily7, 8, 0, 8, 20, 4, 63, true, true, false},
    };
    for (const Row& r : rows) {
        // These facts come from the target alone, so a bare harness is enough and no block is
        // built.
        IRTestHarness h(r.chip);
        const SCTargetInfo& t = ir::Target(h.compiler());
        const std::string at = "family " + std::to_string(t.Family());
        EXPECT_EQ(t.VectorAluToMemoryLatency(), r.toMemory) << at;
        EXPECT_EQ(t.VectorAluToExportLatency(), r.toExport) << at;
        EXPECT_EQ(t.VectorAluToDppLatency(), r.toDpp) << at;
        EXPECT_EQ(t.ExecWriteToDppLatency(), r.execToDpp) << at;
        EXPECT_EQ(t.CarryToSpecialOpLatency(), r.carryToSpecial) << at;
        EXPECT_EQ(t.CarryToBranchLatency(), 20u) << at;
        EXPECT_EQ(t.WaitCounterLimit(0), r.vmemLimit) << at;
        EXPECT_EQ(t.WaitCounterLimit(1), 15u) << at;
        EXPECT_EQ(t.WaitCounterLimit(2), 7u) << at;
        EXPECT_EQ(t.HasM0ReadHazard(), r.m0Read) << at;
        EXPECT_EQ(t.HasM0InterpHazard(), r.m0Interp) << at;
        EXPECT_EQ(t.VmemWritesUseExportCounter(), r.vmemWritesExport) << at;
    }
}

TEST(HazardTracker, MixedKindsInOneCounterWaitForTheWholeQueue) {
    LatencyBench b;
    SCInst* scalarLoad = b.Add(kOpScalarLoad, OPERAND_SCALAR_REG, 4);
    SCInst* shareLoad = b.Add(kOpShareLoad, OPERAND_VECTOR_REG, 2);
    SCInst* secondScalar = b.Add(kOpScalarLoad, OPERAND_SCALAR_REG, 6);
    SCHazardTracker t(b.h.compiler());
    // The second argument is the cycle at which the result is in. The share load is recorded later
    // but done sooner, at 50, so its own cycle and the queue's latest, 100, can be told apart.
    t.RecordIssue(scalarLoad, 100);
    t.RecordIssue(shareLoad, 50);
    ASSERT_EQ(t.ScalarAndShare().Count(), 2u);
    // Either one waits for both.
    EXPECT_EQ(t.CompletionCycle(shareLoad, false), 100u);
    // Passing true commits the wait and removes the entries it covers, here both. The query before
    // passed false and left the queue alone; otherwise this one would have found nothing to wait
    // for.
    EXPECT_EQ(t.CompletionCycle(scalarLoad, true), 100u);
    EXPECT_EQ(t.ScalarAndShare().Count(), 0u);

    // One kind alone completes in order: a wait for the first leaves the second.
    t.Reset();
    t.RecordIssue(scalarLoad, 30);
    t.RecordIssue(secondScalar, 40);
    EXPECT_EQ(t.CompletionCycle(scalarLoad, true), 30u);
    EXPECT_EQ(t.ScalarAndShare().Count(), 1u);
    // The load's entry left with the committed wait, so nothing is outstanding for it and the
    // answer is 0, while the second load stays queued until 40.
    EXPECT_EQ(t.CompletionCycle(scalarLoad, false), 0u);
}

TEST(HazardTracker, AFullVectorMemoryCounterDelaysTheNextAccess) {
    for (uint32_t chip : {IRTestHarness::kChipFamily1, IRTestHarness::kChipFamily7}) {
        LatencyBench b(chip);
        SCHazardTracker t(b.h.compiler());
        const uint32_t limit = ir::Target(b.h.compiler()).WaitCounterLimit(0);
        std::vector<SCInst*> loads;
        // One load more than the counter can hold: with a limit of 15 that makes 16 loads, indices
        // 0 to 15.
        for (uint32_t i = 0; i <= limit; ++i) loads.push_back(b.Add(kOpBufferLoad, OPERAND_VECTOR_REG, 1));
        // QueueFullCycle takes graph nodes, not instructions, so the graph must exist before the
        // first query and hold every load.
        b.Build();
        // The last one accepted leaves the counter at its limit.
        for (uint32_t i = 0; i + 1 < limit; ++i) t.RecordIssue(loads[i], 1000 + i);
        // With a limit of 15, loads 0 to 13 are queued at this point. Load 14 finds 14 entries and
        // need not wait; recording it brings the count to 15.
        SCInstDAGNode& lastAccepted = *SCBlockDAGInfo::NodeOf(loads[limit - 1]);
        EXPECT_EQ(t.QueueFullCycle(lastAccepted, false), 0u);
        t.RecordIssue(loads[limit - 1], 1000 + limit - 1);
        ASSERT_EQ(t.VectorMemory().Count(), limit);
        // The first one over it waits for the oldest, which then leaves.
        SCInstDAGNode& next = *SCBlockDAGInfo::NodeOf(loads[limit]);
        // Load 15 would exceed the limit, so it waits for load 0, which is done at cycle 1000. The
        // query with false reports this and keeps all entries; the one with true drops the oldest,
        // leaving limit - 1.
        EXPECT_EQ(t.QueueFullCycle(next, false), 1000u);
        EXPECT_EQ(t.VectorMemory().Count(), limit);
        EXPECT_EQ(t.QueueFullCycle(next, true), 1000u);
        EXPECT_EQ(t.VectorMemory().Count(), limit - 1);
    }
}

TEST(HazardTracker, ALoadReaderIssuesWhenTheDataIsIn) {
    LatencyBench b;
    SCInst* load = b.Add(kOpBufferLoad, OPERAND_VECTOR_REG, 1, 4, {b.Reg(OPERAND_SCALAR_REG, 8, 16)});
    SCInst* reader = b.Add(kOpVectorMove, OPERAND_VECTOR_REG, 2, 4, {b.Reg(OPERAND_VECTOR_REG, 1)});
    SCBlockDAGInfo& info = b.Build();
    // Issue cycles and the tracker's queues are read only after scheduling has succeeded, since
    // they are results of the try.
    ASSERT_TRUE(info.ScheduleIdentical());
    const SCInstDAGNode* l = SCBlockDAGInfo::NodeOf(load);
    const SCInstDAGNode* r = SCBlockDAGInfo::NodeOf(reader);
    EXPECT_EQ(l->issueCycle, 0);
    // The load issues at cycle 0, so the reader's issue cycle equals the whole edge latency, the
    // same 316 beyond issue as in the class table.
    EXPECT_EQ(r->issueCycle, static_cast<int32_t>(b.IssueLength(load)) + 316);
    // Committing the reader waited for the load's counter entry.
    EXPECT_EQ(info.hazards->VectorMemory().Count(), 0u);
}

TEST(HazardTracker, StallsOfAluProducersAreCounted) {
    LatencyBench b;
    // A vector ALU result in a scalar register reaches a scalar reader 16
    // cycles after the producer's issue length.
    b.Add(kOpVectorMove, OPERAND_SCALAR_REG, 5, 4, {b.Reg(OPERAND_VECTOR_REG, 1)});
    SCInst* reader = b.Add(kOpScalarMove, OPERAND_SCALAR_REG, 6, 4, {b.Reg(OPERAND_SCALAR_REG, 5)});
    SCBlockDAGInfo& info = b.Build();
    ASSERT_TRUE(info.ScheduleIdentical());
    // The first instruction is the vector move, the producer; its issue length is the earliest
    // cycle at which the reader could follow without a stall.
    const auto f = static_cast<int32_t>(b.IssueLength(b.block->FirstInst()));
    EXPECT_EQ(SCBlockDAGInfo::NodeOf(reader)->issueCycle, f + 16);
    // Only the cycles beyond the producer's issue length count as a stall. Nothing else is in the
    // block to fill the gap, so all 16 are lost, and the collected statistics report the same
    // total.
    EXPECT_EQ(info.hazards->StallTotal(), 16);
    ScheduleStats stats;
    info.CollectScheduleStats(stats);
    EXPECT_EQ(stats.trackerStalls, 16);
}

} // namespace
} // namespace sc
