#include "LaneExports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <string>
#include <vector>

using namespace sc;

namespace {

// One lane's inputs: the input registers (barycentric i and j first, then
// the position where the program reads it) and the plane of every
// attribute channel the interpolations read.
struct Lane {
    float registers[8];
    float planeStep; // how far each channel's plane differs from the last
};

// Lanes at a vertex, inside and outside the triangle, and with values that
// send the programs' ifs, loops and switches either way.
const Lane kLanes[] = {
    {{0.0f, 0.0f, 0.5f, 1.5f, 0.25f, 1.0f, 0.0f, 0.0f}, 0.125f},
    {{0.25f, 0.5f, 3.0f, 0.5f, 7.5f, 2.0f, 0.0f, 0.0f}, -0.75f},
    {{9.5f, -0.5f, 9.0f, 12.5f, -1.0f, 0.5f, 0.0f, 0.0f}, 1.25f},
    {{0.75f, 0.125f, -2.0f, 6.0f, 0.0f, 4.0f, 0.0f, 0.0f}, 2.5f},
};

// The lane's inputs, set on the evaluator before it runs.
void SeedLane(SCEvaluator& evaluator, const Lane& lane) {
    for (int32_t n = 0; n < 8; ++n) evaluator.SetRegister(n, std::bit_cast<uint32_t>(lane.registers[n]));
    for (uint32_t channel = 0; channel < 32; ++channel) {
        const float f = static_cast<float>(channel) * lane.planeStep;
        evaluator.SetAttributePlane(channel, {f + 0.5f, 1.0f - f, 0.25f * f});
    }
}

LaneRun EvaluateLane(const std::string& text, uint32_t chip, bool frontEnd, const Lane& lane) {
    return EvaluateOnOnePath(text, chip, frontEnd, nullptr, [&](SCEvaluator& evaluator) { SeedLane(evaluator, lane); });
}

class CorpusProgramExports : public testing::TestWithParam<const char*> {};

// Corpus programs whose front-end code differs from the direct path's (the
// front end reshapes their control flow or calls) export, lane by lane,
// what the direct path's program exports, on an older family and the
// newest.
TEST_P(CorpusProgramExports, EveryLaneExportsWhatTheDirectPathExports) {
    const std::string text = CorpusProgramText(GetParam());
    ASSERT_FALSE(text.empty());
    for (uint32_t chip : {11u, 16u}) {
        std::vector<std::vector<std::array<uint32_t, 4>>> sent;
        for (size_t n = 0; n < std::size(kLanes); ++n) {
            SCOPED_TRACE("chip " + std::to_string(chip) + " lane " + std::to_string(n));
            const LaneRun direct = EvaluateLane(text, chip, false, kLanes[n]);
            const LaneRun frontEnd = EvaluateLane(text, chip, true, kLanes[n]);
            ASSERT_EQ(direct.code, 0);
            ASSERT_EQ(frontEnd.code, 0);
            ASSERT_TRUE(direct.evaluated && frontEnd.evaluated);
            EXPECT_EQ(direct.error, "");
            EXPECT_EQ(frontEnd.error, "");
            EXPECT_FALSE(direct.exports.empty());
            EXPECT_EQ(frontEnd.exports, direct.exports);
            sent.push_back(direct.exports);
        }
        // The lanes' inputs reach the exports: a run that ignored them
        // would compare nothing.
        std::sort(sent.begin(), sent.end());
        EXPECT_GT(std::unique(sent.begin(), sent.end()) - sent.begin(), 1) << chip;
    }
}

// A corpus program without inputs, whose front-end compile lost its
// arms' writes to a register completed after the if (the front end's
// liveness took the completing write for a first write), gives the direct
// path's code words.
TEST(CorpusProgramExports, ProgramsWithoutInputsGiveTheDirectPathsCode) {
    const std::string text = CorpusProgramText("ps_recipes");
    ASSERT_FALSE(text.empty());
    ExpectTheDirectPathsExports(text);
    ExpectTheDirectPathsCode(text);
}

INSTANTIATE_TEST_SUITE_P(ReshapedPrograms, CorpusProgramExports,
                         testing::Values("ps_blend", "ps_flow", "ps_lighting", "ps_loops", "ps_subroutines",
                                         "ps_kept_calls", "ps_facing"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
