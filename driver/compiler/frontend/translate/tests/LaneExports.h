#pragma once

#include "TranslationHarness.h"

#include "SCEvaluator.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

// What one lane of a compiled program exports, evaluated on the structured
// machine graph (after the stage's expansion, before the back end reshapes
// its control flow), so the translator's tests can compare a front-end
// compile with the direct path's where their code differs.
namespace sc {

struct LaneRun {
    int32_t code = -1;
    bool evaluated = false;
    std::string error;
    std::vector<std::array<uint32_t, 4>> exports;
    // A geometry stage's ring: slot, vertex and channel to value.
    std::map<std::array<uint32_t, 3>, uint32_t> ring;
    // Per lane run, what its data-share and buffer stores left.
    std::vector<std::map<uint64_t, uint32_t>> dataShare;
    std::vector<std::map<std::pair<uint32_t, uint64_t>, uint32_t>> memory;
};

// The stage compiled to the end on one path.
inline int32_t CompileStage(StageRun& run, bool frontEnd) {
    return run.compiler->RunGuarded([&] {
        run.compiler->ExpandStage(&run.input);
        if (frontEnd) run.compiler->RunFrontEndPath();
        run.compiler->FinishStage(&run.input);
    });
}

// `prepare` adjusts the stage before the compile (options, supplied
// constants); `seed` gives the lane its inputs (registers, attribute
// planes) before the evaluator runs.
// `step` is the back-end step before which the evaluator runs: by default
// the first that may move code out of its block; a geometry stage's ring
// exports are read before the early expansion makes them stores. With
// `lanes` above 1 the program runs once for each of lanes 0 to lanes - 1
// (the seed sets each one up, its lane already set); the exports and the
// ring are lane 0's, the error the first failing lane's.
inline LaneRun EvaluateOnOnePath(const std::string& text, uint32_t chip, bool frontEnd,
                                 const std::function<void(StageRun&)>& prepare = nullptr,
                                 const std::function<void(SCEvaluator&)>& seed = nullptr,
                                 const char* step = "loop-invariant motion", int lanes = 1) {
    struct Context {
        Compiler* compiler;
        const std::function<void(SCEvaluator&)>* seed;
        LaneRun* result;
        const char* step;
        int lanes;
    };
    LaneRun result;
    StageRun run(text, chip, frontEnd);
    if (prepare) prepare(run);
    Context context{run.compiler, &seed, &result, step, lanes};
    run.compiler->SetCompileRecorder(
        [](void* opaque, const char* step, bool) {
            auto* c = static_cast<Context*>(opaque);
            if (c->result->evaluated || std::strcmp(step, c->step) != 0) return;
            SCCFG* cfg = c->compiler->MachineCFG();
            if (!cfg) return;
            c->result->evaluated = true;
            for (int lane = 0; lane < c->lanes; ++lane) {
                SCEvaluator evaluator;
                evaluator.SetLane(lane);
                if (*c->seed) (*c->seed)(evaluator);
                if (!evaluator.Run(*cfg) && c->result->error.empty()) c->result->error = evaluator.Error();
                if (lane == 0) {
                    c->result->exports = evaluator.Exports();
                    c->result->ring = evaluator.Ring();
                }
                c->result->dataShare.push_back(evaluator.DataShare());
                c->result->memory.push_back(evaluator.BufferMemory());
            }
        },
        &context);
    result.code = CompileStage(run, frontEnd);
    return result;
}

// The program compiles on both paths, on an older family and the newest,
// and exports on the front-end path what it exports on the direct path.
inline void ExpectTheDirectPathsExports(const std::string& program,
                                        const std::function<void(StageRun&)>& prepare = nullptr) {
    for (uint32_t chip : {11u, 16u}) {
        const LaneRun direct = EvaluateOnOnePath(program, chip, false, prepare);
        const LaneRun frontEnd = EvaluateOnOnePath(program, chip, true, prepare);
        ASSERT_EQ(direct.code, 0) << chip;
        ASSERT_EQ(frontEnd.code, 0) << chip;
        ASSERT_TRUE(direct.evaluated && frontEnd.evaluated) << chip;
        EXPECT_EQ(direct.error, "") << chip;
        EXPECT_EQ(frontEnd.error, "") << chip;
        EXPECT_FALSE(frontEnd.exports.empty()) << chip;
        EXPECT_EQ(frontEnd.exports, direct.exports) << chip;
    }
}

} // namespace sc
