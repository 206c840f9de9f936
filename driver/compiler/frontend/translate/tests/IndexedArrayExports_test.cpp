// Indexed arrays where the front-end path's code differs from the direct
// path's: the front end loads only the components an element's readers
// need, the direct path every one the read's swizzle names. Each exports
// on the front-end path what it exports on the direct path.
#include "LaneExports.h"
#include "SCWaveEvaluator.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

using namespace sc;

namespace {

// Each lane's exports of the program compiled on one path, the whole wave
// run just before register allocation (the scratch accesses made).
struct WaveExports {
    int32_t code = -1;
    bool ran = false;
    std::string error;
    std::vector<std::vector<std::array<uint32_t, 4>>> lanes;
};

WaveExports RunWave(const std::string& text, uint32_t chip, bool frontEnd) {
    struct Context {
        Compiler* compiler;
        WaveExports* result;
    };
    WaveExports result;
    StageRun run(text, chip, frontEnd);
    Context context{run.compiler, &result};
    run.compiler->SetCompileRecorder(
        [](void* opaque, const char* step, bool) {
            auto* c = static_cast<Context*>(opaque);
            if (c->result->ran || std::strcmp(step, "register allocation") != 0) return;
            SCCFG* cfg = c->compiler->MachineCFG();
            if (!cfg) return;
            c->result->ran = true;
            SCWaveEvaluator wave;
            if (!wave.Run(*cfg, ~0ull)) c->result->error = wave.Error();
            for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) c->result->lanes.push_back(wave.Lane(l).Exports());
        },
        &context);
    result.code = CompileStage(run, frontEnd);
    return result;
}

TEST(IndexedArrayExports, ReadsOfFewerComponentsExportTheDirectPathsValues) {
    const std::string head =
        "il_ps_2_0\ndcl_output_generic o0\ndcl_output_generic o1\n"
        "dcl_indexed_temp_array x0[4]\ndcl_indexed_temp_array x1[2]\n"
        "dcl_literal l0, 2, 1, 16, 0x40400000\ndcl_literal l1, 0x3F800000, 0x40000000, 0x40400000, 0x40800000\n"
        "dcl_literal l2, 0xFFFFFFFF, 0, 0, 0\n"
        "mov r1, l0\nmov x0[0], l1\nmov x0[1], l1.zzww\nmov x0[3], l1.yyyy\n"
        "mov x0[r1.x], l1.wzyx\nmov x0[r1.y + 2].xy__, l0.zwzw\n"
        "mov x1[1], l1.yyzz\n";
    const std::string tails[] = {
        // Only x and y of the element are read.
        "mov r2, x0[r1.x]\nadd o0, r2.xyxy, x1[1]\nmov o1, x0[0]\n",
        // One component read in a loop that rewrites the element (x0[2],
        // then x0[1]).
        "mov r3, l1.xxxx\nmov r4.x___, l0.x\nwhileloop\nbreak_logicalz r4.x\nmov r2, x0[r4.x]\n"
        "add r3.x___, r3.x, r2.y\nmov x0[r4.x]._y__, r3.x\niadd r4.x___, r4.x, l2.x\nendloop\n"
        "mov o0, r3\nmov o1, x0[3]\n",
    };
    for (const std::string& tail : tails) {
        SCOPED_TRACE(tail);
        const std::string program = head + tail + "endmain\nend\n";
        for (uint32_t chip : {11u, 16u}) {
            const WaveExports direct = RunWave(program, chip, false);
            const WaveExports frontEnd = RunWave(program, chip, true);
            ASSERT_EQ(direct.code, 0) << chip;
            ASSERT_EQ(frontEnd.code, 0) << chip;
            ASSERT_TRUE(direct.ran && frontEnd.ran) << chip;
            EXPECT_EQ(direct.error, "") << chip;
            EXPECT_EQ(frontEnd.error, "") << chip;
            ASSERT_FALSE(frontEnd.lanes.empty() || frontEnd.lanes[0].empty()) << chip;
            EXPECT_EQ(frontEnd.lanes, direct.lanes) << chip;
            // The code is not the direct path's: fewer loads.
            EXPECT_NE(CompileToCode(program, chip, true).words, CompileToCode(program, chip, false).words) << chip;
        }
    }
}

} // namespace
