// The register allocator: a generated 2,000-instruction pixel shader, and
// generated programs of 20,000 and 200,000 instructions (per-instruction cost
// should stay flat), every instruction counted (phis, parts and combines
// too); the earlier phi-heavy shape (2,000 straight-line steps with a phi per
// live value at every loop and join, about 6,700 instructions) for
// comparison; unions of hybrid sets of 300 and 3,000 members.
#include "CompilerBenchSupport.h"
#include "HybridBitSet.h"
#include "RegAllocTestHarness.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCOperand.h"
#include "core/CompilerBase.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>

using namespace sc;

namespace {

// A digest of the allocated program: every instruction's opcode and every
// operand's kind, number, size (an immediate's bits) and sub-location, in
// program order. The
// generator is deterministic, so a change that should only make allocation
// faster must leave this figure as it was (printed as the counter
// "allocation", 32 bits, exact in a double).
uint32_t AllocationDigest(SCCFG& cfg) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    auto operand = [&mix](const SCOperand* op) {
        if (op == nullptr) return mix(0xFFFF);
        mix(static_cast<uint64_t>(op->kind));
        mix(static_cast<uint64_t>(static_cast<uint32_t>(op->number)));
        mix(op->size);
        if (op->kind == OPERAND_IMMEDIATE) mix(op->payload);
    };
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            mix(inst->opcode);
            for (uint32_t d = 0; d < inst->GetDstCount(); ++d) operand(inst->GetDst(d));
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
                operand(inst->GetSrcOperand(s));
                mix(inst->SrcSubLoc(s));
            }
        }
    return static_cast<uint32_t>(h ^ (h >> 32));
}

// Builds a fresh program per iteration and times only its allocation.
void AllocateGenerated(benchmark::State& state, uint32_t size, uint32_t pressure, bool countEvery) {
    uint32_t made = 0;
    uint32_t digest = 0;
    for (auto _ : state) {
        auto t = std::make_unique<RegAllocTestHarness>();
        made = t->Generate(7, size, pressure, false, true, countEvery);
        // Given back, with its records, before the harness.
        auto ra = std::make_unique<SCRegisterAllocator>(t->compiler(), &t->cfg());
        const auto start = std::chrono::steady_clock::now();
        ra->Run();
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(t->info().numVgprs);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        digest = AllocationDigest(t->cfg());
    }
    state.counters["instructions"] = made;
    state.counters["allocation"] = digest;
    // The per-instruction sweep of the goal table reads this counter.
    state.counters["units"] = made;
}

void BM_AllocatePixelShader2000(benchmark::State& state) { AllocateGenerated(state, 2000, 48, true); }
BENCHMARK(BM_AllocatePixelShader2000)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_AllocatePhiHeavy2000(benchmark::State& state) { AllocateGenerated(state, 2000, 48, false); }
BENCHMARK(BM_AllocatePhiHeavy2000)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_AllocateGenerated(benchmark::State& state) {
    AllocateGenerated(state, static_cast<uint32_t>(state.range(0)), 64, true);
}
BENCHMARK(BM_AllocateGenerated)->Arg(2000)->Arg(20000)->Arg(200000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Unions of two sparse sets over a universe 32 times the member count (so
// they stay sparse) and of two dense ones.
void BM_HybridSetUnion(benchmark::State& state) {
    const uint32_t members = static_cast<uint32_t>(state.range(0));
    RegAllocTestHarness t;
    Arena& arena = *t.compiler().GetArena(CompilerBase::kArenaScratch);
    const uint32_t universe = members * 64;
    HybridBitSet a(universe, &arena, false, true);
    HybridBitSet b(universe, &arena, false, true);
    for (uint32_t i = 0; i < members; ++i) {
        a.Insert(i * 64);
        b.Insert(i * 64 + 32);
    }
    HybridBitSet target(universe, &arena, false, true);
    ArenaVector<int> scratch(&arena);
    for (auto _ : state) {
        target.Assign(a);
        target.UnionUsingScratch(b, scratch);
        benchmark::DoNotOptimize(target.Count());
    }
}
BENCHMARK(BM_HybridSetUnion)->Arg(300)->Arg(3000);

[[maybe_unused]] const bool kArenaBlocksKept = (bench::KeepArenaBlocks(), true);

} // namespace

BENCHMARK_MAIN();
