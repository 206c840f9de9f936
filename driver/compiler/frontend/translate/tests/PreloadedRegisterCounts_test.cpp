// The stage record names how many of the wave's vector registers the
// hardware loads: up to the highest system value the program reads. A
// vertex stage's primitive id is v2 and its instance id v3; a domain
// stage's location is v0-v1, its relative patch v2 and its primitive id v3
// (the newest family's export stage from v5, which its count leaves out).
// Each count on both paths and on a family of each generation.
#include "LaneExports.h"
#include "TranslationHarness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace sc;

namespace {

std::string Program(const char* header, const char* body) { return std::string(header) + body + "endmain\nend\n"; }

TEST(PreloadedRegisterCounts, TheRecordCountsUpToTheHighestSystemValueRead) {
    constexpr const char* kVertex = "il_vs_2_0\ndcl_output_position o0\n";
    constexpr const char* kDomain = "il_ds_2_0\ndcl_output_position o0\n";
    // The paths that compile the program: a read the direct path has no
    // form of restarts the compile on the front-end path, and the front end
    // does not translate the vertex fetch of the instance id.
    enum Paths { kBoth, kDirect, kFrontEnd };
    struct Case {
        const char* what;
        std::string program;
        uint32_t hwStage;
        // The front end lays out a domain stage's first register whole
        // (location and relative patch) where the direct path reads the
        // location alone.
        uint32_t direct, frontEnd;
        Paths paths;
    };
    const Case cases[] = {
        {"vertex id alone", CorpusProgramText("vs_passthrough"), 4, 0, 0, kBoth},
        {"vertex, primitive id", Program(kVertex, "mov o0, vPrimIndex\n"), 4, 0, 2, kFrontEnd},
        {"vertex, instance id", Program(kVertex, "dcl_input_instanceid v0\nmov o0, v0\n"), 4, 3, 0, kDirect},
        {"domain, location", CorpusProgramText("ds_domain"), 4, 1, 2, kBoth},
        {"domain, location and relative patch", CorpusProgramText("ds_patch_reads"), 4, 2, 2, kBoth},
        {"domain, primitive id", Program(kDomain, "mov o0, vPrimIndex\n"), 4, 0, 3, kFrontEnd},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.program.empty()) << c.what;
        for (const uint32_t chip : {11u, 14u, 16u}) {
            for (const bool frontEnd : {false, true}) {
                if (c.paths == (frontEnd ? kDirect : kFrontEnd)) continue;
                SCOPED_TRACE(std::string(c.what) + " chip " + std::to_string(chip) +
                             (frontEnd ? " front end" : " direct"));
                StageRun run(c.program, chip, frontEnd);
                CompileParams params{};
                params.hwStage = c.hwStage;
                params.userDataRegisterCount = 12;
                run.input.params = &params;
                run.compiler->SetStageEntry(kTableVertexOutput, &run.output);
                ASSERT_EQ(CompileStage(run, frontEnd), 0) << run.compiler->LastRefusal();
                ASSERT_EQ(run.compiler->Control()->restart, 0u);
                EXPECT_EQ(run.output.vgprCompCnt, frontEnd ? c.frontEnd : c.direct);
            }
        }
    }
}

} // namespace
