// The miscellaneous position vector of a vertex shader as the structured
// program computes it, run lane by lane: the layer in z and the viewport
// index in w, or on the newest family the index in bits 16-19 of z beside
// the layer's other bits (w 0); under the option that sends an index of 16
// or more as 0, such an index leaves only the layer.
#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "core/ExternalOptions.h"
#include "ir/SCCFG.h"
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

using Exports = std::vector<std::array<uint32_t, 4>>;

// The vertex input v0 arrives in registers 4 to 7.
constexpr int32_t kFirstInputRegister = 4;

struct LaneRun {
    Compiler* compiler;
    std::array<uint32_t, 4> input;
    Exports exports;
    std::string error;
    bool seen = false;
};

void Observe(void* context, const char* step, bool) {
    LaneRun& run = *static_cast<LaneRun*>(context);
    SCCFG* cfg = run.compiler->MachineCFG();
    if (cfg == nullptr || std::strcmp(step, "loop-invariant motion") != 0) return;
    run.seen = true;
    SCEvaluator lane;
    for (int c = 0; c < 4; ++c) lane.SetRegister(kFirstInputRegister + c, run.input[static_cast<size_t>(c)]);
    if (!lane.Run(*cfg)) run.error = lane.Error() + "\n" + DumpIR(*cfg);
    run.exports = lane.Exports();
}

// The export that is neither the position nor the parameter (both v0).
std::array<uint32_t, 4> MiscVector(const LaneRun& run) {
    for (const auto& e : run.exports)
        if (e != run.input) return e;
    return {};
}

TEST(MiscVectorLanes, TheViewportIndexBesideTheLayer) {
    const std::string text = "il_vs_2_0\ndcl_input_generic v0\ndcl_output_position o0\ndcl_output_generic o1\n"
                             "dcl_output_rendertarget_array_index o3\ndcl_output_viewport_array_index o2\n"
                             "mov o0, v0\nmov o1, v0\nmov o3.x___, v0.z\nmov o2.x___, v0.y\nendmain\nend\n";
    std::vector<uint32_t> tokens;
    std::string error;
    ILAssembler assembler;
    ASSERT_TRUE(assembler.Assemble(text, tokens, error)) << error;
    // (viewport index, layer): the index's last values in and out of range,
    // a layer with bits 16-19 set that the index replaces.
    const std::array<uint32_t, 2> cases[] = {{0, 0}, {3, 7}, {15, 2047}, {16, 5}, {0xffffffffu, 0x000f0abcu}};
    const struct {
        uint32_t chip;
        bool inRange;
    } targets[] = {{15, false}, {16, false}, {16, true}};
    for (const auto& t : targets) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "chip " << t.chip << (t.inRange ? " in range" : "") << " index " << c[0]
                                            << " layer " << c[1]);
            FakeClient client;
            LaneRun run{};
            run.compiler = client.Create(t.chip);
            ASSERT_NE(run.compiler, nullptr);
            run.input = {0x3f800000u, c[0], c[1], 0x40000000u};
            run.compiler->SetCompileRecorder(Observe, &run);
            ShaderInput input{};
            input.tokens = tokens.data();
            input.tokenCount = static_cast<uint32_t>(tokens.size());
            if (t.inRange) {
                const uint32_t bit = SCOption_ARDO4_SET_OUT_OF_BOUND_VIEWPORT_INDEX_ZERO;
                input.optionWords[bit / 32] |= 1u << (bit % 32);
            }
            ShaderOutput output{};
            EXPECT_EQ(CompileShader(run.compiler, &input, &output), 0);
            DestroyCompiler(run.compiler);
            ASSERT_TRUE(run.seen);
            ASSERT_EQ(run.error, "");
            ASSERT_EQ(run.exports.size(), 3u);
            const uint32_t viewport = t.inRange && c[0] >= 16 ? 0 : c[0];
            const std::array<uint32_t, 4> expected =
                t.chip == 16 ? std::array<uint32_t, 4>{0, 0, (viewport << 16 & 0xF0000u) | (c[1] & ~0xF0000u), 0}
                             : std::array<uint32_t, 4>{0, 0, c[1], c[0]};
            EXPECT_EQ(MiscVector(run), expected);
        }
    }
}

} // namespace
} // namespace sc
