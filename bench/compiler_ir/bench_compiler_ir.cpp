// Dominators and regions on generated graphs of 10,000 to 640,000 blocks,
// and copy propagation over 25,000 to 1,600,000 instructions, each in every
// shape of the synthetic programs; the counter per_unit gives the time per
// block or per instruction, which must stay flat as the size grows.
#include "CFRegion.h"
#include "DominatorBase.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCDominanceInfo.h"
#include "SCInst.h"
#include "SCTargetInfo.h"
#include "SyntheticProgram.h"
#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "tools/FakeClient.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace sc;
using namespace synthetic;

namespace {

constexpr uint32_t kChipFamily7 = 16;

// A compiler with its arenas, a target and an empty graph.
class Session {
public:
    Session() : compiler_(client_.Create(kChipFamily7)) {
        compiler_->ResetArenas(true);
        Arena& arena = ir::InstArena(*compiler_);
        compiler_->SetTargetInfo(arena.New<SCTargetInfo>(static_cast<int>(compiler_->Family())));
        compiler_->SetMachineCFG(arena.New<SCCFG>(*compiler_));
    }
    ~Session() {
        compiler_->SetMachineCFG(nullptr);
        compiler_->SetTargetInfo(nullptr);
        DestroyCompiler(compiler_);
    }
    Compiler& compiler() { return *compiler_; }
    SCCFG& cfg() { return *compiler_->MachineCFG(); }

private:
    FakeClient client_;
    Compiler* compiler_;
};

void BM_DominatorsAndRegions(benchmark::State& state, Shape shape) {
    Session s;
    BuildGraph(s.cfg(), shape, static_cast<uint32_t>(state.range(0)));
    const uint32_t blocks = s.cfg().CountBlocks();
    Arena& pass = ir::PassArena(s.compiler());
    int32_t depthSum = 0;
    for (auto _ : state) {
        s.cfg().BuildDominators();
        for (SCBlock* b = s.cfg().FirstBlock(); b != nullptr; b = b->NextBlock())
            b->ipdom = b->pdomFirstChild = b->pdomNextSibling = nullptr;
        auto* post = pass.New<SCPostDominator>(s.cfg());
        post->Compute(false);
        auto* info = pass.New<SCDominanceInfo>(&pass, &s.cfg(), false);
        info->Build();
        info->BuildAncestorTable();
        for (SCBlock* b = s.cfg().FirstBlock(); b != nullptr; b = b->NextBlock()) {
            depthSum += b->region ? b->region->LoopDepth() : 0;
            benchmark::DoNotOptimize(info->NearestCommonDominator(b, s.cfg().LastBlock()));
        }
        pass.ReleaseAll();
    }
    benchmark::DoNotOptimize(depthSum);
    state.counters["units"] = blocks;
    state.counters["per_unit"] = benchmark::Counter(
        static_cast<double>(blocks), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PropagateCopies(benchmark::State& state, Shape shape) {
    uint32_t insts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* s = new Session();
        insts = BuildCopyProgram(s->cfg(), shape, static_cast<uint32_t>(state.range(0)));
        state.ResumeTiming();
        benchmark::DoNotOptimize(s->cfg().PropagateCopies());
        state.PauseTiming();
        delete s;
        state.ResumeTiming();
    }
    state.counters["units"] = insts;
    state.counters["per_unit"] = benchmark::Counter(
        static_cast<double>(insts), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Every pass at four sizes, each a factor of four apart, in every shape:
// names are BM_<pass>/<shape>/<size>.
void RegisterSweeps() {
    for (Shape shape : {Shape::StraightLine, Shape::DeepNesting, Shape::SmallBlocks}) {
        const std::string name = ShapeName(shape);
        benchmark::RegisterBenchmark(("BM_DominatorsAndRegions/" + name).c_str(), BM_DominatorsAndRegions, shape)
            ->Args({10000})
            ->Args({40000})
            ->Args({160000})
            ->Args({640000})
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_PropagateCopies/" + name).c_str(), BM_PropagateCopies, shape)
            ->Args({25000})
            ->Args({100000})
            ->Args({400000})
            ->Args({1600000})
            ->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char** argv) {
    RegisterSweeps();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
