// Scheduling one block of 500 and 5,000 instructions: the dependence DAG,
// the memory clauses and the priority list schedule; and blocks whose loads
// read computed addresses, grouped and issued by the group strategy. A block of 500 should
// take under 1 ms, and the cost per instruction should stay near flat.
#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCBlockDAGInfo.h"
#include "SCInstDAGNode.h"
#include "SCInstHsaMem.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <memory>

using namespace sc;

namespace {

SCOperand* Reg(IRTestHarness& h, uint32_t kind, int32_t number, uint16_t size = 4) {
    SCOperand* op = SCOperand::Allocate(ir::InstArena(h.compiler()));
    op->kind = kind;
    op->number = number;
    op->size = size;
    return op;
}

// Buffer loads into a rotating window of registers and vector adds reading
// them, with scalar moves between.
SCBlock* BuildBlock(IRTestHarness& h, uint32_t size) {
    SCBlock* block = h.Graph(1, {})[0];
    for (uint32_t i = 0; i < size; ++i) {
        SCInst* inst = nullptr;
        const auto v = static_cast<int32_t>(i % 48);
        switch (i % 4) {
        case 0:
            inst = SCInstUbufLoad::Create(ir::InstArena(h.compiler()), h.compiler(), 508,
                                          static_cast<int32_t>(ir::NextInstId(h.compiler())));
            inst->SetDst(0, OPERAND_VECTOR_REG, v, 4);
            inst->SetSrcOperand(0, Reg(h, OPERAND_SCALAR_REG, 8, 16));
            inst->SetSrcSlotSize(0, 16);
            break;
        case 3:
            inst = SCInst::Create(h.compiler(), 447);
            inst->SetDst(0, OPERAND_SCALAR_REG, static_cast<int32_t>(i % 16), 4);
            inst->SetSrcOperand(0, Reg(h, OPERAND_SCALAR_REG, static_cast<int32_t>((i + 3) % 16)));
            break;
        default:
            inst = SCInst::Create(h.compiler(), 540);
            inst->SetDst(0, OPERAND_VECTOR_REG, 48 + v, 4);
            inst->SetSrcOperand(0, Reg(h, OPERAND_VECTOR_REG, v));
            inst->SetSrcOperand(1, Reg(h, OPERAND_VECTOR_REG, static_cast<int32_t>((i + 5) % 48)));
            break;
        }
        h.Add(block, inst);
    }
    return block;
}

// Builds a fresh block per iteration and times its DAG, groups and one
// strategy's order; `grouped` counts the instructions the groups hold.
template <class Build, class Schedule>
void TimeSchedule(benchmark::State& state, Build build, bool groupStrategy, Schedule schedule) {
    const auto size = static_cast<uint32_t>(state.range(0));
    uint32_t grouped = 0;
    for (auto _ : state) {
        auto h = std::make_unique<IRTestHarness>(IRTestHarness::kChipFamily7);
        SCBlock* block = build(*h, size);
        const auto start = std::chrono::steady_clock::now();
        auto* info = ir::InstArena(h->compiler()).New<SCBlockDAGInfo>(h->compiler(), block);
        info->BuildDAG();
        info->groupStrategyAllowed = groupStrategy;
        info->FormMemoryGroups();
        const bool done = schedule(*info);
        const auto end = std::chrono::steady_clock::now();
        if (!done) state.SkipWithError("no order");
        benchmark::DoNotOptimize(info->output->Size());
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        grouped = 0;
        for (const SCInstDAGNode* node : info->nodes) grouped += node->group != nullptr ? 1 : 0;
    }
    state.SetItemsProcessed(static_cast<int64_t>(size) * static_cast<int64_t>(state.iterations()));
    state.counters["units"] = static_cast<double>(size);
    state.counters["grouped"] = static_cast<double>(grouped);
}

void BM_ScheduleBlock(benchmark::State& state) {
    TimeSchedule(state, BuildBlock, false, [](SCBlockDAGInfo& info) { return info.ScheduleLatency1(); });
}
BENCHMARK(BM_ScheduleBlock)->Arg(500)->Arg(5000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Loads whose addresses two adds compute and a combine gathers, the shape a
// clause grows over: the dependence DAG, the clauses with their growth and
// the group strategy.
SCBlock* BuildAddressedBlock(IRTestHarness& h, uint32_t size) {
    SCBlock* block = h.Graph(1, {})[0];
    for (uint32_t i = 0; i < size; ++i) {
        SCInst* inst = nullptr;
        const auto v = static_cast<int32_t>(i % 48);
        const auto window = static_cast<int32_t>(64 + (i / 4) % 16 * 4);
        switch (i % 4) {
        case 0:
        case 1:
            inst = SCInst::Create(h.compiler(), 540);
            inst->SetDst(0, OPERAND_VECTOR_REG, window + static_cast<int32_t>(i % 4), 4);
            inst->SetSrcOperand(0, Reg(h, OPERAND_VECTOR_REG, v));
            inst->SetSrcOperand(1, Reg(h, OPERAND_VECTOR_REG, static_cast<int32_t>((i + 5) % 48)));
            break;
        case 2:
            inst = SCInst::Create(h.compiler(), 307);
            inst->SetDst(0, OPERAND_VECTOR_REG, window + 2, 8);
            inst->SetSrcOperand(0, Reg(h, OPERAND_VECTOR_REG, window));
            inst->SetSrcOperand(1, Reg(h, OPERAND_VECTOR_REG, window + 1));
            break;
        default:
            inst = SCInstUbufLoad::Create(ir::InstArena(h.compiler()), h.compiler(), 508,
                                          static_cast<int32_t>(ir::NextInstId(h.compiler())));
            inst->SetDst(0, OPERAND_VECTOR_REG, v, 4);
            inst->SetSrcOperand(0, Reg(h, OPERAND_SCALAR_REG, 8, 16));
            inst->SetSrcSlotSize(0, 16);
            inst->SetSrcOperand(1, Reg(h, OPERAND_VECTOR_REG, window + 2, 8));
            inst->SetSrcSlotSize(1, 8);
            break;
        }
        h.Add(block, inst);
    }
    return block;
}

void BM_GroupBlock(benchmark::State& state) {
    TimeSchedule(state, BuildAddressedBlock, true, [](SCBlockDAGInfo& info) { return info.ScheduleGroup(); });
}
BENCHMARK(BM_GroupBlock)->Arg(500)->Arg(5000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The driver's allocator keeps the arena blocks a compile hands back; glibc
// would return them to the system between iterations and the figures would
// measure page faults.
[[maybe_unused]] const bool kArenaBlocksKept =
    (mallopt(M_TRIM_THRESHOLD, 64 << 20), mallopt(M_MMAP_THRESHOLD, 64 << 20), true);

} // namespace

BENCHMARK_MAIN();
