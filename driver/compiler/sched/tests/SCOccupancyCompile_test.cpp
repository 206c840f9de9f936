// Whole compiles with the liveness-based scheduling option on, whose
// occupancy search reorders blocks with loops and branches before the
// registers are assigned, and with each scheduling strategy the stage
// options can name: every program still compiles, and right before
// allocation each lane of a wave exports what the program in its block
// order exports.
#include "SCWaveEvaluator.h"
#include "SCShaderInfo.h"
#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "session/ShaderOutput.h"
#include "tools/FakeClient.h"
#include "tools/ILAssembler.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace sc {
namespace {

constexpr int kLanes = SCWaveEvaluator::kLanes;
// The external option that turns on liveness-based scheduling.
constexpr uint32_t kLivenessScheduling = 83;
using Exports = std::vector<std::array<uint32_t, 4>>;

struct CompileRun {
    Compiler* compiler = nullptr;
    std::array<Exports, kLanes> exports;
    std::string error;
    bool observed = false;
    uint32_t vectorBudget = 0;
};

float Position(int lane, int c) { return static_cast<float>((lane * 7 + c * 3) % 17); }

void Observe(void* context, const char* step, bool) {
    CompileRun& run = *static_cast<CompileRun*>(context);
    SCCFG* cfg = run.compiler->MachineCFG();
    if (cfg == nullptr || std::strcmp(step, "register allocation") != 0) return;
    run.observed = true;
    if (const SCShaderInfo* info = run.compiler->ShaderInfo()) run.vectorBudget = info->scheduleVectorBudget;
    SCWaveEvaluator wave;
    for (int l = 0; l < kLanes; ++l)
        for (int c = 0; c < 4; ++c) {
            const float f = Position(l, c);
            uint32_t bits = 0;
            std::memcpy(&bits, &f, 4);
            wave.Lane(l).SetRegister(c, bits);
        }
    if (!wave.Run(*cfg, ~0ull)) run.error = wave.Error();
    for (int l = 0; l < kLanes; ++l) run.exports[static_cast<size_t>(l)] = wave.Lane(l).Exports();
}

CompileRun Compile(const std::vector<uint32_t>& tokens, bool livenessScheduling, uint32_t strategy = 0) {
    FakeClient client;
    CompileRun run;
    run.compiler = client.Create(16);
    run.compiler->SetCompileRecorder(Observe, &run);
    ShaderInput input{};
    input.tokens = tokens.data();
    input.tokenCount = static_cast<uint32_t>(tokens.size());
    CompileParams params{};
    params.hwStage = 5; // pixel
    params.userDataRegisterCount = 12;
    params.scheduleStrategy = strategy;
    if (strategy != 0) input.params = &params;
    if (livenessScheduling) input.optionWords[kLivenessScheduling / 32] |= 1u << (kLivenessScheduling % 32);
    ShaderOutput output{};
    const int32_t result = CompileShader(run.compiler, &input, &output);
    if (result != 0) run.error = "compile result " + std::to_string(result);
    DestroyCompiler(run.compiler);
    return run;
}

// Straight line, then branches and loops: blocks with live-ins.
const char* const kBodies[] = {
    "add r0, r0, v0\nmul r1, r0, v0\nadd r0, r1, r0\n",
    "lt r1, v0, l0.y\nif_logicalnz r1.x\nadd r0, r0, v0\nelse\nmov r0, l0.y\nendif\n",
    "whileloop\nlt r1, r0.x, v0.x\nbreak_logicalz r1.x\nadd r0, r0, r0\nendloop\n",
    "whileloop\nlt r1, r0.x, v0.x\nbreak_logicalz r1.x\nwhileloop\nlt r2, r0.y, v0.y\nbreak_logicalz r2.x\n"
    "add r0._y__, r0.y, r0.y\nendloop\nadd r0, r0, r0\nendloop\n",
};

std::vector<uint32_t> Tokens(const char* body) {
    const std::string text = std::string("il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
                                         "dcl_literal l0, 0x3F800000, 0x41000000, 0, 0\nmov r0, l0\n") +
                             body + "mov o0, r0\nendmain\nend\n";
    std::vector<uint32_t> tokens;
    std::string error;
    ILAssembler assembler;
    EXPECT_TRUE(assembler.Assemble(text, tokens, error)) << error;
    return tokens;
}

TEST(OccupancySearchCompile, ScheduledProgramsKeepTheirMeaning) {
    for (const char* body : kBodies) {
        const std::vector<uint32_t> tokens = Tokens(body);
        ASSERT_FALSE(tokens.empty()) << body;
        const CompileRun plain = Compile(tokens, false);
        const CompileRun searched = Compile(tokens, true);
        ASSERT_EQ(plain.error, "") << body;
        ASSERT_EQ(searched.error, "") << body;
        ASSERT_TRUE(plain.observed && searched.observed) << body;
        // The search ran only where the option asked for it.
        EXPECT_EQ(plain.vectorBudget, 0u) << body;
        EXPECT_GT(searched.vectorBudget, 0u) << body;
        for (int l = 0; l < kLanes; ++l) {
            ASSERT_EQ(searched.exports[static_cast<size_t>(l)].size(), 1u) << body << " lane " << l;
            EXPECT_EQ(searched.exports[static_cast<size_t>(l)], plain.exports[static_cast<size_t>(l)])
                << body << " lane " << l;
        }
    }
}

// Every strategy the stage options name (1 the block order, 2 the group
// strategy, 4 the second latency strategy, 5 the wave-based search, 6-12
// the class lists) keeps what each lane exports.
TEST(OccupancySearchCompile, EveryNamedStrategyKeepsTheMeaning) {
    for (const char* body : kBodies) {
        const std::vector<uint32_t> tokens = Tokens(body);
        ASSERT_FALSE(tokens.empty()) << body;
        const CompileRun blockOrder = Compile(tokens, false, 1);
        ASSERT_EQ(blockOrder.error, "") << body;
        ASSERT_TRUE(blockOrder.observed) << body;
        for (uint32_t strategy = 2; strategy <= 12; ++strategy) {
            const CompileRun run = Compile(tokens, false, strategy);
            ASSERT_EQ(run.error, "") << body << " strategy " << strategy;
            ASSERT_TRUE(run.observed) << body;
            for (int l = 0; l < kLanes; ++l) {
                ASSERT_EQ(run.exports[static_cast<size_t>(l)].size(), 1u) << body << " strategy " << strategy;
                EXPECT_EQ(run.exports[static_cast<size_t>(l)], blockOrder.exports[static_cast<size_t>(l)])
                    << body << " strategy " << strategy << " lane " << l;
            }
        }
    }
}

} // namespace
} // namespace sc
