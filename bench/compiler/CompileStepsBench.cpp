// Each step of the back end timed inside whole stage compiles, per IL
// instruction, on generated pixel shaders of 2,000 and 20,000 instructions
// in two shapes (straight line; if-else diamonds, every fourth in a loop),
// and the exec-skip fill also per loop on loops that each break four times
// and continue once, 100 and 1,000 of them (the only shape whose compares
// it may move above a skip branch, each asking whether any read is left).
// A step's time runs from the compile recorder's note of it to the next
// note, so it holds what the compile does between the two (a step run
// twice sums both runs; the assembler's holds the stage output and its
// release; the stage set-up's holds the IL expansion, the SSA steps and the
// stage's finishing before the back end). Under callgrind started with
// --collect-atstart=no, collection runs over the same spans, so the counts
// are the step's alone, inlined code and the arena's release included, over
// a repetition's timed compiles only (the counter `compiles`: the untimed
// first compile runs without a recorder).
//
// The figures are made to repeat on a shared machine: every program is
// compiled once untimed in the process before its first timed compile, and
// the allocator keeps what a compile hands back, so no timed compile faults
// in fresh memory; and a repetition's figure is the median of its compiles,
// so at the smaller size one compile that another process slowed or switched
// out does not set it. At the larger size the median of two is their mean
// and a slowed compile moves it by half: there the repetitions' median is
// what leaves it out. The span stays on the wall clock: the thread's own CPU
// clock costs a system call here, a microsecond or more a read, more than
// the shortest steps take.
#include "BenchClient.h"
#include "CompilerBenchSupport.h"
#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "session/ShaderOutput.h"

#include <benchmark/benchmark.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#endif

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace sc;

namespace {

enum class Shape { StraightLine, Diamonds, LoopExits };

std::vector<uint32_t> Program(Shape shape, int instructions, int& units) {
    if (shape == Shape::Diamonds) return bench::DiamondsShader(instructions, units);
    units = instructions;
    if (shape == Shape::LoopExits) return bench::LoopExitsShader(instructions);
    return bench::PixelShader(instructions);
}

// The time between the recorder's note of one step and the next note.
struct StepClock {
    using Clock = std::chrono::steady_clock;
    const char* step = nullptr;
    bool inStep = false;
    int runs = 0;
    double seconds = 0;
    Clock::time_point since;

    static void Record(void* context, const char* name, bool ran) { static_cast<StepClock*>(context)->Note(name, ran); }
    void Note(const char* name, bool ran) {
        const Clock::time_point now = Clock::now();
        if (inStep) seconds += std::chrono::duration<double>(now - since).count();
        const bool was = inStep;
        inStep = ran && std::strcmp(name, step) == 0;
        runs += inStep;
#ifdef CALLGRIND_TOGGLE_COLLECT
        if (inStep != was) CALLGRIND_TOGGLE_COLLECT;
#endif
        since = now;
    }
};

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The process's memory held in huge pages, in MB, or -1 where the kernel
// does not tell: the arena asks for them on its large blocks, and whether
// the kernel grants them, which a run cannot choose, moves the figures of
// the largest programs.
double HugePageMegabytes() {
    std::FILE* file = std::fopen("/proc/self/smaps_rollup", "r");
    if (!file) return -1;
    double kilobytes = -1;
    char line[256];
    while (kilobytes < 0 && std::fgets(line, sizeof line, file))
        if (std::sscanf(line, "AnonHugePages: %lf kB", &kilobytes) != 1) kilobytes = -1;
    std::fclose(file);
    return kilobytes < 0 ? -1 : kilobytes / 1024;
}

// Whether the process has yet to compile this program: its first compile
// touches fresh memory (the largest program's takes thousands of page
// faults), and the allocator keeps that memory for every compile after.
bool FirstCompileOf(Shape shape, int instructions) {
    static std::set<std::pair<Shape, int>> compiled;
    return compiled.insert({shape, instructions}).second;
}

// Of an even count, the mean of the middle two.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void BM_CompileStep(benchmark::State& state, const char* step, Shape shape, int compiles) {
    const int instructions = static_cast<int>(state.range(0));
    int units = 0;
    std::vector<uint32_t> tokens = Program(shape, instructions, units);
    bench::BenchClient client;
    Compiler* compiler = client.CreateReusingCode(bench::NewestChip());
    ShaderInput input{};
    input.tokens = tokens.data();
    input.tokenCount = static_cast<uint32_t>(tokens.size());
    if (FirstCompileOf(shape, instructions)) {
        // Without a recorder, so callgrind collects nothing of it either.
        ShaderOutput output{};
        if (CompileShader(compiler, &input, &output) != 0) state.SkipWithError("the shader did not compile");
    }
    StepClock clock;
    clock.step = step;
    compiler->SetCompileRecorder(StepClock::Record, &clock);
    auto compile = [&] {
        clock.seconds = 0;
        clock.runs = 0;
        ShaderOutput output{};
        const int32_t result = CompileShader(compiler, &input, &output);
        clock.Note("", false);
        return result == 0 && clock.runs > 0;
    };
    std::vector<double> seconds(static_cast<size_t>(compiles));
    const long faultsBefore = MinorFaults();
    for (auto _ : state) {
        for (double& spent : seconds) {
            if (!compile()) {
                state.SkipWithError("the shader did not compile, or the step did not run");
                break;
            }
            spent = clock.seconds;
        }
        state.SetIterationTime(Median(seconds));
    }
    state.counters["units"] = units;
    state.counters["per_unit"] = benchmark::Counter(
        static_cast<double>(units), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["compiles"] = compiles;
    // Zero when the allocator kept the memory of the program's first
    // compile, as it should: a run where it is not has timed page faults.
    state.counters["faults"] = static_cast<double>(MinorFaults() - faultsBefore) / compiles;
    state.counters["huge_mb"] = HugePageMegabytes();
    DestroyCompiler(compiler);
}

// The steps a compile of these shaders runs on every program, by the name
// the recorder notes, and the benchmark's name for each: those no row of
// their own sweeps, and the scheduler, whose own rows sweep one block's
// length and not the number of blocks.
struct Step {
    const char* benchName;
    const char* recorded;
};
constexpr Step kSteps[] = {
    {"StageSetUp", "stage pixel"},
    {"WidePhiSplitting", "wide phi splitting"},
    {"IfConditionSimplification", "if-condition simplification"},
    {"InputRegisterPacking", "input register packing"},
    {"ExportFacts", "input and export facts"},
    {"D16ConversionFolding", "16-bit conversion folding"},
    {"PreAllocationScheduler", "pre-allocation scheduler"},
    {"MoveCleanUp", "move clean-up"},
    {"ExecCleanUp", "exec clean-up"},
    {"LargeBranches", "large branches"},
    {"VccAllocation", "vcc allocation"},
    {"ExecSkipFill", "exec-skip fill"},
    {"DeadCodeAfterAllocation", "dead code after allocation"},
    {"RegisterTracking", "register tracking"},
    {"Assembler", "assembler"},
};

// A repetition is one iteration of a few compiles, whose median is its
// figure: a step is a small share of each compile (a compile of 20,000
// instructions of diamonds takes a second or more), so the rounds are set
// by compiles, not by the step's time. Five at the smaller size, two at the
// larger, where they set most of the bench's run time: a third there cost
// a third more run time (240-313 s a run of 3 repetitions, against 178-189
// s) and gave no steadier figures on a loaded machine, where a repetition's
// compiles share the load of their moment and another repetition is what
// meets a different one.
void RegisterSizes(const std::string& name, const char* recorded, Shape shape, int smaller, int larger) {
    for (const auto& [size, compiles] : {std::pair{smaller, 5}, std::pair{larger, 2}})
        benchmark::RegisterBenchmark(name.c_str(), BM_CompileStep, recorded, shape, compiles)
            ->Arg(size)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
}

[[maybe_unused]] const bool kRegistered = [] {
    for (const Step& step : kSteps)
        for (Shape shape : {Shape::StraightLine, Shape::Diamonds})
            RegisterSizes(std::string("BM_CompileStep/") + step.benchName +
                              (shape == Shape::StraightLine ? "/StraightLine" : "/Diamonds"),
                          step.recorded, shape, 2000, 20000);
    RegisterSizes("BM_CompileStep/ExecSkipFill/LoopExits", "exec-skip fill", Shape::LoopExits, 100, 1000);
    bench::KeepArenaBlocks();
    return true;
}();

} // namespace

BENCHMARK_MAIN();
