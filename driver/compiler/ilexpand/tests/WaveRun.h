#pragma once
// A program compiled through the compile entry and, just before register
// allocation, run as a whole wave on the lowered graph: each live lane's
// exports.
#include "SCWaveEvaluator.h"
#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "ir/SCCFG.h"
#include "session/ShaderOutput.h"
#include "tools/FakeClient.h"
#include "tools/ILAssembler.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace sc {

struct LaneRun {
    Compiler* compiler = nullptr;
    // The step before which the wave runs.
    const char* step = "register allocation";
    uint64_t live = 0;
    bool ran = false;
    std::string error;
    std::vector<std::vector<std::array<uint32_t, 4>>> exports;
    // Gives the wave the inputs the test sets, before it runs.
    std::function<void(SCCFG&, SCWaveEvaluator&)> prepare;
    // Sets the stage's options up before it is expanded.
    std::function<void(Compiler&)> atStageStart;
    // The sleeps and the messages of the run.
    int sleeps = 0;
    std::vector<uint32_t> messages;
    // The wave's buffer memory after the run (the prepare step may fill it).
    std::map<uint64_t, uint32_t> buffer;
    // Compiles through the front-end path instead of the direct one.
    bool frontEnd = false;
};

inline void RunWaveBeforeAllocation(void* context, const char* step, bool) {
    auto& run = *static_cast<LaneRun*>(context);
    if (run.atStageStart && std::strncmp(step, "stage ", 6) == 0) run.atStageStart(*run.compiler);
    if (std::strcmp(step, run.step) != 0 || run.ran) return;
    SCCFG* cfg = run.compiler->MachineCFG();
    if (cfg == nullptr) return;
    run.ran = true;
    SCWaveEvaluator wave;
    if (run.prepare) run.prepare(*cfg, wave);
    if (!wave.Run(*cfg, run.live)) run.error = wave.Error();
    run.sleeps = wave.Sleeps();
    run.messages = wave.Messages();
    run.buffer = wave.Buffer();
    run.exports.clear();
    for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) run.exports.push_back(wave.Lane(l).Exports());
}

// Each live lane's four exported components, from the program compiled for
// `chip` and run as a wave with the lanes of `live`. With `wholeChain`
// false the wave runs once the float modes are due, the last step before
// the carries' registers are placed, and the compile may stop after it (a
// later pass not built yet).
inline void RunOnWave(const std::string& text, uint32_t chip, uint64_t live, LaneRun* run, bool wholeChain = true) {
    std::vector<uint32_t> tokens;
    std::string error;
    ILAssembler assembler;
    ASSERT_TRUE(assembler.Assemble(text, tokens, error)) << error;
    FakeClient client;
    run->compiler = client.Create(chip);
    ASSERT_NE(run->compiler, nullptr);
    run->live = live;
    run->compiler->ChooseFrontEndPath(run->frontEnd);
    if (!wholeChain) run->step = "float modes";
    run->compiler->SetCompileRecorder(RunWaveBeforeAllocation, run);
    ShaderInput input{};
    input.tokens = tokens.data();
    input.tokenCount = static_cast<uint32_t>(tokens.size());
    ShaderOutput output{};
    const int32_t result = CompileShader(run->compiler, &input, &output);
    const char* refusal = run->compiler->LastRefusal();
    if (wholeChain)
        EXPECT_EQ(result, 0) << chip << " " << (refusal ? refusal : "") << " " << run->compiler->ErrorValue();
    DestroyCompiler(run->compiler);
    ASSERT_TRUE(run->ran) << chip;
    ASSERT_EQ(run->error, "") << chip;
}

} // namespace sc
