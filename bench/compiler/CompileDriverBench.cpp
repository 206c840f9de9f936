// The compile driver on generated pixel shaders: the SSA steps alone per
// machine instruction, the whole stage compile per IL instruction (also
// step by step), and the pass manager's own cost for a pass that is
// switched off.
#include "BenchClient.h"
#include "CompilerBenchSupport.h"
#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/passes/PassManager.h"
#include "ir/passes/Passes.h"
#include "session/ShaderOutput.h"
#include "stages/StagePasses.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

using namespace sc;

namespace {

void StartStage(Compiler& compiler, ShaderInput& input) {
    compiler.ResetArenas(true);
    compiler.ResetCompileState();
    compiler.SetCurrentStage(ShaderInput::GetStage(&input));
    compiler.BuildStageOptions(nullptr);
    compiler.InitialiseControl();
}

uint32_t CountInstructions(SCCFG& cfg) {
    uint32_t n = 0;
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* i = b->FirstInst(); i != nullptr; i = i->NextInBlock()) ++n;
    return n;
}

// The SSA steps (liveness, phis, per-component definitions, renaming) over
// the expanded machine IR, per machine instruction after the expansion.
void BM_SSASteps(benchmark::State& state) {
    std::vector<uint32_t> tokens = bench::PixelShader(static_cast<int>(state.range(0)));
    bench::BenchClient client;
    Compiler* compiler = client.Create(14);
    ShaderInput input{};
    input.tokens = tokens.data();
    input.tokenCount = static_cast<uint32_t>(tokens.size());
    uint64_t machineInstructions = 0;
    for (auto _ : state) {
        state.PauseTiming();
        StartStage(*compiler, input);
        int32_t code = compiler->RunGuarded([&] { compiler->ExpandStage(&input); });
        machineInstructions += CountInstructions(*compiler->MachineCFG());
        state.ResumeTiming();
        if (code == 0) code = compiler->RunGuarded([&] { compiler->BuildSSA(); });
        state.PauseTiming();
        compiler->Reset(false);
        state.ResumeTiming();
        if (code != 0) {
            state.SkipWithError("the SSA steps failed");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(machineInstructions));
    state.counters["machine_instructions"] =
        static_cast<double>(machineInstructions) / static_cast<double>(state.iterations());
    // The unit of the per-instruction sweep in the bench table.
    state.counters["units"] = state.counters["machine_instructions"];
    DestroyCompiler(compiler);
}
// 20,000 and 200,000 machine instructions after the expansion.
BENCHMARK(BM_SSASteps)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

// Compiles the generated pixel shader of the state's size once per
// iteration through the entry point, on the newest generation, calling
// begin (with the compiler) before and end after each compile, and done before the compiler
// (and the client it allocates from) goes.
template <class Begin, class End, class Done>
void CompileEachIteration(benchmark::State& state, Begin begin, End end, Done done) {
    const int instructions = static_cast<int>(state.range(0));
    std::vector<uint32_t> tokens = bench::PixelShader(instructions);
    bench::BenchClient client;
    Compiler* compiler = client.CreateReusingCode(bench::NewestChip());
    ShaderInput input{};
    input.tokens = tokens.data();
    input.tokenCount = static_cast<uint32_t>(tokens.size());
    for (auto _ : state) {
        ShaderOutput output{};
        begin(*compiler);
        const int32_t result = CompileShader(compiler, &input, &output);
        end();
        if (result != 0) {
            const std::string why = "the shader did not compile: " + std::to_string(result) +
                                    (compiler->LastRefusal() ? std::string(" ") + compiler->LastRefusal() : "");
            state.SkipWithError(why.c_str());
            break;
        }
        benchmark::DoNotOptimize(output.codeLenInByte);
    }
    state.SetItemsProcessed(state.iterations() * instructions);
    // The unit of the per-IL-instruction sweep in the bench table.
    state.counters["units"] = instructions;
    done();
    DestroyCompiler(compiler);
}

// The whole stage compile through the entry point, per IL instruction.
void BM_CompilePixelShader(benchmark::State& state) {
    CompileEachIteration(
        state, [](Compiler&) {}, [] {}, [] {});
}
BENCHMARK(BM_CompilePixelShader)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Where the stage compile's time goes: the time from each recorded compile
// step to the next, in nanoseconds per IL instruction, one counter a step
// (a step run several times sums its runs). A step's time includes what the
// driver does between it and the next recorded one. Read against the whole
// compile's figure above, which carries no recording.
struct StepClock {
    using Clock = std::chrono::steady_clock;
    std::map<std::string, double> seconds;
    std::string current = "stage start";
    Clock::time_point since;

    void Start() {
        current = "stage start";
        since = Clock::now();
    }
    void Switch(const char* next) {
        const Clock::time_point now = Clock::now();
        seconds[current] += std::chrono::duration<double>(now - since).count();
        current = next;
        since = now;
    }
    static void Record(void* clock, const char* step, bool) { static_cast<StepClock*>(clock)->Switch(step); }
};

void BM_CompilePixelShaderSteps(benchmark::State& state) {
    StepClock clock;
    CompileEachIteration(
        state,
        [&](Compiler& compiler) {
            compiler.SetCompileRecorder(StepClock::Record, &clock);
            clock.Start();
        },
        [&] { clock.Switch("stage end"); },
        [&] {
            const double instructions = static_cast<double>(state.iterations()) * static_cast<double>(state.range(0));
            for (const auto& [step, seconds] : clock.seconds) state.counters[step] = seconds * 1e9 / instructions;
        });
}
BENCHMARK(BM_CompilePixelShaderSteps)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The whole stage compile on the front-end path (option 178 off: the
// expansion, the front-end phases, the translation and the back end), per
// unit of the shader.
void CompileFrontEndPath(benchmark::State& state, const std::vector<uint32_t>& tokens, int units) {
    bench::BenchClient client;
    Compiler* compiler = client.Create(bench::NewestChip());
    ShaderInput input{};
    input.tokens = tokens.data();
    input.tokenCount = static_cast<uint32_t>(tokens.size());
    for (auto _ : state) {
        ShaderOutput output{};
        StartStage(*compiler, input);
        compiler->SetStageEntry(compiler->CurrentStage(), &input);
        compiler->SetStageEntry(kTablePixelOutput, &output);
        compiler->ClearOption(178);
        compiler->InitialiseControl();
        const int32_t code = compiler->RunGuarded([&] {
            compiler->ExpandStage(&input);
            compiler->RunFrontEndPath();
            compiler->FinishStage(&input);
        });
        const bool translated = code == 0 && output.programCode != nullptr;
        compiler->Reset(false);
        if (!translated) {
            state.SkipWithError("the front-end path did not compile the shader");
            break;
        }
    }
    state.counters["units"] = units;
    state.counters["per_unit"] = benchmark::Counter(
        static_cast<double>(units), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    DestroyCompiler(compiler);
}

// The loop-exit shader, per loop: every break and continue is a flag, so
// the blocks and the flag temporaries grow with the loops.
void BM_CompileFrontEndLoopExits(benchmark::State& state) {
    const int loops = static_cast<int>(state.range(0));
    CompileFrontEndPath(state, bench::LoopExitsShader(loops), loops);
}
// 1,000 loops take minutes still (the assembler's wait-count walk).
BENCHMARK(BM_CompileFrontEndLoopExits)->Arg(30)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

// Ifs beside endless loops, per if: the clean-up keeps every loop, each
// weighed against the one dominator tree of the unchanged graph, so the
// time per if stays flat as the ifs grow.
void BM_CompileFrontEndEndlessArms(benchmark::State& state) {
    const int ifs = static_cast<int>(state.range(0));
    CompileFrontEndPath(state, bench::EndlessArmsShader(ifs), ifs);
}
BENCHMARK(BM_CompileFrontEndEndlessArms)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

// Kept and dropped endless loops by turns, per pair: each drop takes a
// construct out whole, which the kept tree follows, so the next loop is
// weighed against the same tree and the time per pair stays flat.
void BM_CompileFrontEndAlternatingArms(benchmark::State& state) {
    const int pairs = static_cast<int>(state.range(0));
    CompileFrontEndPath(state, bench::AlternatingArmsShader(pairs), pairs);
}
BENCHMARK(BM_CompileFrontEndAlternatingArms)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

// A pass switched off by name: what the manager spends before it decides
// not to run it (the name compare, the option test).
void BM_PassManagerSkippedPass(benchmark::State& state) {
    bench::BenchClient client;
    Compiler* compiler = client.Create(14);
    std::vector<uint32_t> tokens = bench::PixelShader(8);
    ShaderInput input{};
    input.tokens = tokens.data();
    input.tokenCount = static_cast<uint32_t>(tokens.size());
    StartStage(*compiler, input);
    compiler->RunGuarded([&] {
        compiler->ExpandStage(&input);
        PassManager manager(*compiler);
        const PassInfo* passes[] = {&kPropagateCopiesPass, &kExpanderFirstPass, &kExpanderEarlyPass,
                                    &kExpanderLatePass};
        for (const PassInfo* pass : passes) manager.Disable(pass->name);
        for (auto _ : state)
            for (const PassInfo* pass : passes) benchmark::DoNotOptimize(manager.Run(*pass));
    });
    state.SetItemsProcessed(state.iterations() * 4);
    compiler->Reset(false);
    DestroyCompiler(compiler);
}
BENCHMARK(BM_PassManagerSkippedPass);

[[maybe_unused]] const bool kArenaBlocksKept = (bench::KeepArenaBlocks(), true);

} // namespace

BENCHMARK_MAIN();
