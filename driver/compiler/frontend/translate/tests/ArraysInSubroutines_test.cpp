// Indexed arrays read and written inside a subroutine on the front-end
// path. The front end inlines the calls (option 62 without 63), the
// direct path does too; with the calls kept the front-end expansion has no
// form for a call yet and ends the compile as not supported naming it,
// arrays or none, never with other code.
#include "LaneExports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <string>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kOptionKeepCalls = 63;
constexpr int32_t kILCall = 8;

// The subroutine reads the element the caller's index names, writes the
// next one and reads a third; the second call sees the first one's write.
const char* const kArrays =
    "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\ndcl_output_generic o1\n"
    "dcl_indexed_temp_array x0[4]\ndcl_literal l0, 1, 2, 3, 0\n"
    "ftoi r0, v0\niand r0, r0, l0.xxxx\nmov x0[0], v0\nmov x0[1], v0.wzyx\nmov x0[2], v0.yyxx\n"
    "call 1\nmov o0, r1\niadd r0, r0, l0.x\ncall 1\nmov o1, r1\nendmain\n"
    "func 1\nmov r1, x0[r0.x]\nmov x0[r0.y + 1], r1.yxwz\nadd r1, r1, x0[2]\nret\nendfunc\nend\n";

const char* const kNoArrays =
    "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\ndcl_output_generic o1\n"
    "dcl_literal l0, 0x3F800000, 0, 0, 0\n"
    "mov r5, v0\ncall 1\nmov o0, r1\nadd r5, r5, l0.x\ncall 1\nmov o1, r1\nendmain\n"
    "func 1\nmul r1, r5, r5.yxwz\nret\nendfunc\nend\n";

// A lane's inputs: barycentric i and j, and every attribute channel's
// plane `step` further than the last, so that the lanes' indices differ.
void SeedLane(SCEvaluator& evaluator, float i, float j, float step) {
    evaluator.SetRegister(0, std::bit_cast<uint32_t>(i));
    evaluator.SetRegister(1, std::bit_cast<uint32_t>(j));
    for (uint32_t channel = 0; channel < 32; ++channel) {
        const float f = static_cast<float>(channel) * step;
        evaluator.SetAttributePlane(channel, {f + 0.5f, 1.0f - f, 0.25f * f});
    }
}

TEST(ArraysInSubroutines, InlinedCallsExportTheDirectPathsValuesLaneByLane) {
    const float lanes[][3] = {{0.25f, 0.5f, 1.25f}, {0.0f, 0.0f, 0.125f}, {0.75f, 0.125f, 2.5f}, {9.5f, -0.5f, -0.75f}};
    for (uint32_t chip : {11u, 16u}) {
        std::vector<std::vector<std::array<uint32_t, 4>>> sent;
        for (const auto& lane : lanes) {
            SCOPED_TRACE(testing::Message() << "chip " << chip << " lane " << lane[0] << " " << lane[1]);
            const auto seed = [&](SCEvaluator& e) { SeedLane(e, lane[0], lane[1], lane[2]); };
            const LaneRun direct = EvaluateOnOnePath(kArrays, chip, false, nullptr, seed);
            const LaneRun frontEnd = EvaluateOnOnePath(kArrays, chip, true, nullptr, seed);
            ASSERT_EQ(direct.code, 0);
            ASSERT_EQ(frontEnd.code, 0);
            ASSERT_TRUE(direct.evaluated && frontEnd.evaluated);
            EXPECT_EQ(direct.error, "");
            EXPECT_EQ(frontEnd.error, "");
            EXPECT_EQ(frontEnd.exports.size(), 2u);
            EXPECT_EQ(frontEnd.exports, direct.exports);
            sent.push_back(direct.exports);
        }
        // The lanes pick different elements: a run that ignored the index
        // would compare nothing.
        std::sort(sent.begin(), sent.end());
        EXPECT_GT(std::unique(sent.begin(), sent.end()) - sent.begin(), 1) << chip;
    }
}

TEST(ArraysInSubroutines, KeptCallsAreRefusedNamingTheCall) {
    const auto keep = [](StageRun& run) {
        run.compiler->SetOption(kOptionKeepCalls);
        run.compiler->InitialiseControl();
    };
    for (const char* program : {kArrays, kNoArrays}) {
        for (uint32_t chip : {11u, 16u}) {
            SCOPED_TRACE(testing::Message() << "chip " << chip << (program == kArrays ? " arrays" : " no arrays"));
            EXPECT_EQ(CompileToCode(program, chip, false, keep).code, 0);
            StageRun run(program, chip, true);
            keep(run);
            EXPECT_EQ(CompileStage(run, true), CompilerBase::kErrorNotSupported);
            EXPECT_EQ(run.compiler->ErrorValue(), kILCall);
            EXPECT_EQ(run.output.programCode, nullptr);
        }
    }
}

} // namespace
