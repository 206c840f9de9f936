// The IL expansion on the direct path: generated pixel shaders of 2,000 and
// 20,000 IL instructions (arithmetic, recipes, sampling) expanded into machine IR (CFG::Build with its
// direct-path phases), the frame included, so the time per instruction
// shows whether the expansion stays linear; and the same programs built
// into the stage graph on the front-end path, and taken on to its value
// form.
#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "BenchClient.h"
#include "CompilerBenchSupport.h"
#include "frontend/CFG.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace sc;

namespace {

using bench::Assemble;
using bench::LoopExitsShader;
using bench::PixelShader;

// The same shape through the recipe interpreter: opcodes that each become
// several machine instructions (dot products, interpolation, the cross
// product, the scalar reciprocals and logarithm).
std::vector<uint32_t> RecipeShader(int instructions) {
    static const char* const kForms[] = {"sub r%d, r%d, r%d\n",      "lrp r%d, r%d, r%d, l0\n",
                                         "dp3 r%d.x___, r%d, r%d\n", "dp4 r%d, r%d, r%d\n",
                                         "crs r%d, r%d, r%d\n",      "rcp_zeroop(infinity) r%d, r%d.x\n",
                                         "abs r%d, r%d\n",           "dp2add r%d, r%d, r%d, l0\n",
                                         "rsq r%d.x___, r%d.w\n",    "log_zeroop(fltmax) r%d, r%d\n"};
    std::string text = bench::kPixelHeader;
    for (int i = 0; i < instructions - 2; ++i) {
        int r = i % 32;
        const char* form = kForms[i % 10];
        char line[160];
        // One-source forms leave the last register unused.
        std::snprintf(line, sizeof line, form, r, (r + 3) % 32, (r + 5) % 32);
        text += line;
    }
    text += "mov o0, r0\nendmain\nend\n";
    return Assemble(text);
}

// Samples, gathers and loads mixed with the arithmetic that uses them: each
// sampling instruction copies its sources, builds an address and reads two
// descriptors.
std::vector<uint32_t> SamplingShader(int instructions) {
    static const char* const kForms[] = {"sample_l_resource(0)_sampler(0) r%d, r%d, r%d.x\n",
                                         "sample_c_lz_resource(1)_sampler(1) r%d, r%d, r%d.y\n",
                                         "fetch4_l_resource(0)_sampler(0) r%d, r%d, r%d.z\n",
                                         "load_resource(0) r%d, r%d\n",
                                         "mad r%d, r%d, r%d, l0\n",
                                         "add r%d, r%d, r%d\n"};
    std::string text = std::string(bench::kPixelHeader) +
                       "dcl_resource_id(0)_type(2d)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)\n"
                       "dcl_resource_id(1)_type(2darray)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)\n";
    for (int i = 0; i < instructions - 2; ++i) {
        int r = i % 32;
        char line[160];
        std::snprintf(line, sizeof line, kForms[i % 6], r, (r + 3) % 32, (r + 5) % 32);
        text += line;
    }
    text += "mov o0, r0\nendmain\nend\n";
    return Assemble(text);
}

// A compile's state at the start of the input's stage, on the chosen path.
void BeginStage(Compiler* compiler, const ShaderInput& input, bool frontEndPath) {
    compiler->ResetArenas(true);
    compiler->ResetCompileState();
    compiler->SetCurrentStage(ShaderInput::GetStage(&input));
    compiler->BuildStageOptions(nullptr);
    compiler->InitialiseControl();
    if (frontEndPath) compiler->Control()->modeFlags |= kModeFrontEnd;
}

void ExpandDirect(benchmark::State& state, const std::vector<uint32_t>& tokens) {
    const int instructions = static_cast<int>(state.range(0));
    bench::BenchClient client;
    Compiler* compiler = client.Create(14);
    ShaderInput input{};
    input.tokens = tokens.data();
    input.tokenCount = static_cast<uint32_t>(tokens.size());
    size_t allocationsBefore = client.AllocationCount();
    for (auto _ : state) {
        BeginStage(compiler, input, false);
        int32_t code = compiler->RunGuarded([&] { compiler->ExpandStage(&input); });
        if (code != 0 || compiler->Control()->restart != 0) {
            state.SkipWithError("the direct path did not expand the shader");
            break;
        }
        compiler->Reset(false);
    }
    state.SetItemsProcessed(state.iterations() * instructions);
    // The unit of the per-IL-instruction sweep in the bench table.
    state.counters["units"] = instructions;
    // Client allocations (arena blocks and the compile's own records) per
    // expansion: what the arenas ask of the driver.
    state.counters["allocations"] = benchmark::Counter(
        static_cast<double>(client.AllocationCount() - allocationsBefore) / static_cast<double>(state.iterations()));
    DestroyCompiler(compiler);
}
void BM_ExpandPixelShaderDirect(benchmark::State& state) {
    ExpandDirect(state, PixelShader(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ExpandPixelShaderDirect)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

void BM_ExpandRecipeShaderDirect(benchmark::State& state) {
    ExpandDirect(state, RecipeShader(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ExpandRecipeShaderDirect)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

void BM_ExpandSamplingShaderDirect(benchmark::State& state) {
    ExpandDirect(state, SamplingShader(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ExpandSamplingShaderDirect)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

// The stage graph on the front-end path: CFG::Build over the expansion, then
// the structural clean-up and the dead-code sweep that follow it.
void BuildFrontEnd(benchmark::State& state, const std::vector<uint32_t>& tokens) {
    const int instructions = static_cast<int>(state.range(0));
    bench::BenchClient client;
    Compiler* compiler = client.Create(14);
    ShaderInput input{};
    input.tokens = tokens.data();
    input.tokenCount = static_cast<uint32_t>(tokens.size());
    for (auto _ : state) {
        BeginStage(compiler, input, true);
        int32_t code = compiler->RunGuarded([&] {
            compiler->ExpandStage(&input);
            CFG* cfg = compiler->GetFrontEndCFG();
            cfg->SimplifyStructure();
            cfg->NormalizeStructuredBlocks();
            cfg->RemoveDeadInstructions();
        });
        if (code != 0) {
            state.SkipWithError("the front-end path did not build the shader");
            break;
        }
        compiler->Reset(false);
    }
    state.SetItemsProcessed(state.iterations() * instructions);
    DestroyCompiler(compiler);
}
void BM_BuildPixelShaderFrontEnd(benchmark::State& state) {
    BuildFrontEnd(state, PixelShader(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_BuildPixelShaderFrontEnd)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

// The same for samples, gathers and loads: each copies its sources and
// reads its descriptors, loaded once per block.
void BM_BuildSamplingShaderFrontEnd(benchmark::State& state) {
    BuildFrontEnd(state, SamplingShader(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_BuildSamplingShaderFrontEnd)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

// The front-end path after the build: liveness and the value form (phi
// placement and the value links) on the same programs, the build included
// (its own figure is the benchmark above).
// Liveness and the value form of `tokens` on the front-end path, the build
// included, with the cost per unit (an IL instruction, a loop) as a counter.
void RunFrontEndValueForm(benchmark::State& state, const std::vector<uint32_t>& tokens, int units) {
    bench::BenchClient client;
    Compiler* compiler = client.Create(14);
    ShaderInput input{};
    input.tokens = tokens.data();
    input.tokenCount = static_cast<uint32_t>(tokens.size());
    for (auto _ : state) {
        BeginStage(compiler, input, true);
        bool linked = false;
        int32_t code = compiler->RunGuarded([&] {
            compiler->ExpandStage(&input);
            CFG* cfg = compiler->GetFrontEndCFG();
            cfg->ComputeLiveness();
            linked = cfg->RunSSAPipeline();
        });
        if (code != 0 || !linked) {
            state.SkipWithError("the front-end path did not reach the value form");
            break;
        }
        compiler->Reset(false);
    }
    state.counters["units"] = units;
    state.counters["per_unit"] = benchmark::Counter(
        static_cast<double>(units), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    DestroyCompiler(compiler);
}

void BM_FrontEndValueFormPixelShader(benchmark::State& state) {
    const int instructions = static_cast<int>(state.range(0));
    RunFrontEndValueForm(state, PixelShader(instructions), instructions);
    state.SetItemsProcessed(state.iterations() * instructions);
}
BENCHMARK(BM_FrontEndValueFormPixelShader)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

// The stage graph on the front-end path of the loop-exit shader: CFG::Build
// lowers every break and continue to a flag (options 72 and 73), so the
// time per loop shows whether the restructuring stays linear.
void BM_BuildLoopExitsFrontEnd(benchmark::State& state) {
    const int loops = static_cast<int>(state.range(0));
    std::vector<uint32_t> tokens = LoopExitsShader(loops);
    bench::BenchClient client;
    Compiler* compiler = client.Create(14);
    ShaderInput input{};
    input.tokens = tokens.data();
    input.tokenCount = static_cast<uint32_t>(tokens.size());
    for (auto _ : state) {
        BeginStage(compiler, input, true);
        int32_t code = compiler->RunGuarded([&] { compiler->ExpandStage(&input); });
        if (code != 0 || compiler->GetFrontEndCFG()->TransfersLowered() != 5 * loops) {
            state.SkipWithError("the front-end path did not lower the loops' exits");
            break;
        }
        compiler->Reset(false);
    }
    state.counters["units"] = loops;
    state.counters["per_unit"] = benchmark::Counter(
        static_cast<double>(loops), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    DestroyCompiler(compiler);
}
BENCHMARK(BM_BuildLoopExitsFrontEnd)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The value form of the loop shader above (liveness, phi placement and the
// value links over the graph the flags leave): its many blocks and the
// flag temporaries live across them show whether liveness and placement
// grow with the blocks alone.
void BM_FrontEndValueFormLoopExits(benchmark::State& state) {
    const int loops = static_cast<int>(state.range(0));
    RunFrontEndValueForm(state, LoopExitsShader(loops), loops);
}
BENCHMARK(BM_FrontEndValueFormLoopExits)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

[[maybe_unused]] const bool kArenaBlocksKept = (bench::KeepArenaBlocks(), true);

} // namespace

BENCHMARK_MAIN();
