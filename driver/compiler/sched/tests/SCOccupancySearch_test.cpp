// The occupancy search of iterative mode and the live-in registers every
// block's tries start from.
#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCBlockDAGInfo.h"
#include "SCInstHsaMem.h"
#include "SCScheduler.h"
#include "SCShaderInfo.h"
#include "SCStageDescriptor.h"
#include "SCUseTables.h"

#include <gtest/gtest.h>

#include <vector>

namespace sc {
namespace {

constexpr uint32_t kOpMove = 824;
constexpr uint32_t kOpAdd = 540;
constexpr uint32_t kOpPhi = 311;
constexpr uint32_t kOpScalarMove = 447;
constexpr uint32_t kPixel = 1;

SCOperand* Value(IRTestHarness& h, SCBlock* block, uint32_t opcode, std::vector<SCOperand*> sources,
                 uint32_t kind = OPERAND_VECTOR_TEMP, int size = 4) {
    SCInst* inst = h.Def(opcode, kind, size);
    for (uint32_t i = 0; i < sources.size(); ++i) {
        inst->SetSrcOperand(i, sources[i]);
        inst->SetSrcSlotSize(i, static_cast<uint32_t>(sources[i]->size));
    }
    if (sources.empty()) inst->SetSrcImmed(0, 1);
    return h.Add(block, inst)->GetDst(0);
}

SCOperand* Load(IRTestHarness& h, SCBlock* block, SCOperand* resource) {
    SCInst* inst = SCInstUbufLoad::Create(ir::InstArena(h.compiler()), h.compiler(), 508,
                                          static_cast<int32_t>(ir::NextInstId(h.compiler())));
    inst->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(h.compiler().RegisterCounter(OPERAND_VECTOR_TEMP)++), 4);
    inst->SetSrcOperand(0, resource);
    inst->SetSrcSlotSize(0, 16);
    return h.Add(block, inst)->GetDst(0);
}

struct LiveIns {
    std::vector<int32_t> vector, scalar;
};

LiveIns Measure(IRTestHarness& h, const std::vector<SCBlock*>& blocks) {
    std::vector<SCBlockDAGInfo*> infos;
    for (SCBlock* block : blocks) infos.push_back(ir::InstArena(h.compiler()).New<SCBlockDAGInfo>(h.compiler(), block));
    SCScheduler scheduler(h.compiler());
    BuildUseTables(h.compiler());
    scheduler.ComputeBlockLiveIns(infos);
    ClearUseTables(h.compiler());
    LiveIns out;
    for (const SCBlockDAGInfo* info : infos) {
        out.vector.push_back(info->liveInVector);
        out.scalar.push_back(info->liveInScalar);
    }
    return out;
}

// Dwords, not values: a 64-bit value counts two. A value read two blocks
// on is live through the block between; a phi's sources are live out of
// their own predecessors only; a value read across a back edge is live
// around the whole loop.
TEST(BlockLiveIns, RegistersLiveIntoEachBlock) {
    {
        IRTestHarness h;
        auto b = h.Graph(4, {{0, 1}, {1, 2}, {2, 3}});
        SCOperand* wide = Value(h, b[0], kOpMove, {}, OPERAND_VECTOR_TEMP, 8);
        SCOperand* s = Value(h, b[0], kOpScalarMove, {}, OPERAND_SCALAR_TEMP, 4);
        SCOperand* local = Value(h, b[1], kOpMove, {});
        Value(h, b[1], kOpAdd, {local, s});
        Value(h, b[2], kOpAdd, {wide, wide});
        const LiveIns live = Measure(h, b);
        EXPECT_EQ(live.vector, (std::vector<int32_t>{0, 2, 2, 0}));
        EXPECT_EQ(live.scalar, (std::vector<int32_t>{0, 1, 0, 0}));
    }
    {
        // 0 -> 1 | 2 -> 3 with a phi in 3 of one value from each arm.
        IRTestHarness h;
        auto b = h.Graph(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
        SCOperand* kept = Value(h, b[0], kOpMove, {});
        SCOperand* left = Value(h, b[1], kOpMove, {});
        SCOperand* right = Value(h, b[2], kOpMove, {});
        SCOperand* joined = Value(h, b[3], kOpPhi, {left, right});
        Value(h, b[3], kOpAdd, {joined, kept});
        const LiveIns live = Measure(h, b);
        EXPECT_EQ(live.vector, (std::vector<int32_t>{0, 1, 1, 1}));
    }
    {
        // 0 -> 1 -> 2 -> 1 (back edge), 2 -> 3; a value of block 0 read in
        // the latch is live into the header and the latch, beside the
        // header's own value the latch reads.
        IRTestHarness h;
        auto b = h.Graph(4, {{0, 1}, {1, 2}, {2, 1}, {2, 3}});
        SCOperand* invariant = Value(h, b[0], kOpMove, {});
        SCOperand* step = Value(h, b[1], kOpMove, {});
        Value(h, b[2], kOpAdd, {step, invariant});
        const LiveIns live = Measure(h, b);
        EXPECT_EQ(live.vector, (std::vector<int32_t>{0, 1, 2, 0}));
    }
    {
        // The same loop with the header writing the value again before it
        // reads it: the latch's read makes it live into the latch alone,
        // the write ending the walk back both ways round the loop.
        IRTestHarness h;
        auto b = h.Graph(4, {{0, 1}, {1, 2}, {2, 1}, {2, 3}});
        SCOperand* x = Value(h, b[0], kOpMove, {});
        SCInst* again = h.Def(kOpMove);
        again->SetSrcImmed(0, 2);
        again->SetDstOperand(0, x);
        h.Add(b[1], again);
        Value(h, b[1], kOpAdd, {x, x});
        Value(h, b[2], kOpAdd, {x, x});
        const LiveIns live = Measure(h, b);
        EXPECT_EQ(live.vector, (std::vector<int32_t>{0, 0, 1, 0}));
    }
}

TEST(OccupancySearch, WaveChoiceWithTheScratchReserve) {
    using WaveCost = SCScheduler::WaveCost;
    struct Case {
        const char* name;
        uint32_t lowest;
        std::vector<WaveCost> costs;
        uint32_t waves;
        bool reserve;
    };
    const Case cases[] = {
        {"within 1 % more waves win", 4, {{1000, false, 0}, {1008, false, 0}}, 5, false},
        {"beyond 1 % the fewer stay", 4, {{1000, false, 0}, {1012, false, 0}}, 4, false},
        {"exactly 1 % is within", 4, {{1000, false, 0}, {1010, false, 0}}, 5, false},
        {"a fitting wave count beats one wave", 1, {{100, false, 0}, {500, false, 0}}, 2, false},
        {"a count that does not fit does not beat one wave", 1, {{100, false, 0}, {-500, false, 0}}, 1, false},
        {"the first reserve choice is taken", 3, {{1000, false, 0}, {0, true, 5000}}, 4, true},
        {"a later reserve choice must stay within 1 %", 3, {{0, true, 1000}, {0, true, 1020}}, 3, true},
        {"a choice without reserve after it drops it", 3, {{0, true, 1000}, {1005, false, 0}}, 4, false},
    };
    for (const Case& c : cases) {
        bool reserve = !c.reserve;
        const auto highest = c.lowest + static_cast<uint32_t>(c.costs.size()) - 1;
        EXPECT_EQ(SCScheduler::ChooseWaves(c.costs.data(), c.lowest, highest, &reserve), c.waves) << c.name;
        EXPECT_EQ(reserve, c.reserve) << c.name;
    }
}

struct PixelBench {
    PixelBench() {
        h.compiler().SetCurrentStage(kPixel);
        h.compiler().SetOption(108);
        info = CreateShaderInfo(h.compiler(), descriptor);
        h.compiler().SetShaderInfo(info);
    }
    ~PixelBench() { h.compiler().SetShaderInfo(nullptr); }

    // `width` loads, summed in the next block: all live at once whatever
    // the order.
    void Program(uint32_t width, bool relativeMove) {
        auto b = h.Graph(4, {{0, 1}, {1, 2}, {2, 3}});
        SCOperand* resource = Value(h, b[0], kOpScalarMove, {}, OPERAND_SCALAR_TEMP, 16);
        std::vector<SCOperand*> loaded;
        for (uint32_t i = 0; i < width; ++i) loaded.push_back(Load(h, b[1], resource));
        SCOperand* sum = loaded[0];
        for (uint32_t i = 1; i < width; ++i) sum = Value(h, b[2], kOpAdd, {sum, loaded[i]});
        if (relativeMove) {
            SCInst* relative = SCInst::Create(h.compiler(), 820);
            relative->SetDst(0, OPERAND_VECTOR_REG, 7, 4);
            h.Add(b[1], relative);
        }
        Value(h, b[3], kOpMove, {sum});
    }

    IRTestHarness h;
    SCStageDescriptor descriptor{};
    SCShaderInfo* info = nullptr;
};

// The search settles on the waves the program's registers allow: a lean
// program runs many waves, one that keeps a hundred loads in flight few.
// The budgets go to the shader information and bound every block.
TEST(OccupancySearch, WavesFollowTheProgramsRegisters) {
    uint32_t lean = 0;
    uint32_t wide = 0;
    for (uint32_t width : {4u, 100u}) {
        PixelBench bench;
        bench.Program(width, false);
        SCScheduler scheduler(bench.h.compiler());
        scheduler.Run();
        const uint32_t waves = scheduler.OccupancyTarget();
        ASSERT_GE(waves, 1u) << width;
        ASSERT_LE(waves, 10u) << width;
        const SCTargetInfo& target = ir::Target(bench.h.compiler());
        EXPECT_LE(bench.info->scheduleVectorBudget, target.VectorRegistersForWaves(waves)) << width;
        EXPECT_GT(bench.info->scheduleVectorBudget, 0u) << width;
        EXPECT_LE(bench.info->scheduleScalarBudget, target.RegisterCountForWaves(waves)) << width;
        // The reported counts stay those of the code.
        EXPECT_EQ(bench.info->numVgprs, 0u);
        EXPECT_EQ(bench.h.cfg().Verify(), "");
        (width == 4 ? lean : wide) = waves;
    }
    EXPECT_GT(lean, wide);
    EXPECT_LE(wide, 2u);
}

// A light program with a scratch area of 16 dwords that could live in
// registers: the search keeps those registers back from the blocks.
TEST(OccupancySearch, ScratchAreaRegistersAreKeptBack) {
    PixelBench bench;
    auto b = bench.h.Graph(3, {{0, 1}, {1, 2}});
    bench.h.cfg().NewScratchObjectDescriptor(16, 1);
    SCInst* load = SCInstUbufLoad::Create(ir::InstArena(bench.h.compiler()), bench.h.compiler(), 508,
                                          static_cast<int32_t>(ir::NextInstId(bench.h.compiler())));
    load->SetDst(0, OPERAND_VECTOR_TEMP,
                 static_cast<int32_t>(bench.h.compiler().RegisterCounter(OPERAND_VECTOR_TEMP)++), 4);
    load->SetSrcImmed(0, 0);
    SCOperand* area = SCOperand::Allocate(ir::InstArena(bench.h.compiler()));
    area->kind = 24;
    area->number = 0;
    area->size = 4;
    load->SetSrcOperand(1, area);
    bench.h.Add(b[1], load);
    Value(bench.h, b[2], kOpMove, {load->GetDst(0)});
    SCScheduler scheduler(bench.h.compiler());
    scheduler.Run();
    const uint32_t waves = scheduler.OccupancyTarget();
    ASSERT_GE(waves, 1u);
    const SCTargetInfo& target = ir::Target(bench.h.compiler());
    EXPECT_EQ(bench.info->scheduleVectorBudget + 16, target.VectorRegistersForWaves(waves));
    EXPECT_EQ(bench.info->scheduleScalarBudget, target.RegisterCountForWaves(waves));
}

// A relative-register move cannot be priced: no search, no budgets.
TEST(OccupancySearch, SkippedForRelativeRegisterMoves) {
    PixelBench bench;
    bench.Program(4, true);
    SCScheduler scheduler(bench.h.compiler());
    scheduler.Run();
    EXPECT_EQ(scheduler.OccupancyTarget(), 0u);
    EXPECT_EQ(bench.info->scheduleVectorBudget, 0u);
    EXPECT_EQ(bench.h.cfg().Verify(), "");
}

} // namespace
} // namespace sc
