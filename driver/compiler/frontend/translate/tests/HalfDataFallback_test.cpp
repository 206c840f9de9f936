// The program's permission to compute 16-bit data at 32 bits where a
// generation has no 16-bit form (bit 4 of its global flags) reaches the
// machine stages on the front-end path as on the direct path: there the
// stage's information is made after the expansion has read the flags.
#include "TranslationHarness.h"

#include "ir/SCShaderInfo.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

constexpr uint32_t kDclGlobalFlags = 349;
constexpr uint32_t kDclInput = 126;
// The input declaration's 16-bit data bit.
constexpr uint32_t kHalfInput = 1u << 24;

void SetTokenBits(StageRun& run, uint32_t opcode, uint32_t bits) {
    for (uint32_t& token : run.tokens) {
        if ((token & 0xFFFFu) == opcode) {
            token |= bits;
            break;
        }
    }
    run.input.tokens = run.tokens.data();
}

std::string WithGlobalFlags(const char* header, const std::string& body) {
    return std::string(header) + "\ndcl_global_flags\n" + body + "endmain\nend\n";
}

// Both paths hand the machine stages the flag as the program sets it, in
// a pixel and a compute stage, on an older family and the newest.
TEST(HalfDataFallback, TheStagesInformationCarriesTheProgramsFlagOnBothPaths) {
    const std::string programs[] = {
        WithGlobalFlags("il_ps_2_0", "dcl_input_generic_interp(linear) v0\ndcl_output_generic o0\nmov o0, v0\n"),
        WithGlobalFlags("il_cs_2_0", "dcl_num_thread_per_group 64, 1, 1\ndcl_raw_uav_id(0)\n"
                                     "mov r0, vAbsTidFlat.x\nuav_raw_store_id(0) mem0.x___, r0.x, r0.x\n"),
    };
    for (const std::string& text : programs) {
        for (uint32_t chip : {11u, 16u}) {
            for (uint32_t flags : {0u, 0x10u, 0x11u}) {
                for (bool frontEnd : {false, true}) {
                    SCOPED_TRACE(testing::Message() << text.substr(0, 9) << " chip " << chip << " flags " << flags
                                                    << (frontEnd ? " front end" : " direct"));
                    StageRun run(text, chip, frontEnd);
                    SetTokenBits(run, kDclGlobalFlags, flags << 16);
                    bool allowed = !(flags & 0x10u);
                    ASSERT_EQ(run.compiler->RunGuarded([&] {
                        run.compiler->ExpandStage(&run.input);
                        if (frontEnd) run.compiler->RunFrontEndPath();
                        allowed = run.compiler->ShaderInfo()->halfDataFallback;
                        run.compiler->FinishStage(&run.input);
                    }),
                              0);
                    EXPECT_EQ(allowed, (flags & 0x10u) != 0);
                }
            }
        }
    }
}

// A 16-bit pixel input the program lets fall back is interpolated at 32
// bits on the front-end path too: the direct path's code words, on the
// family without 16-bit interpolation and on the newest.
TEST(HalfDataFallback, AHalfInputTheProgramLetsFallBackIsTheDirectPathsCode) {
    const std::string text =
        WithGlobalFlags("il_ps_2_0", "dcl_input_generic_interp(linear) v0\ndcl_output_generic o0\nmov o0, v0\n");
    const auto prepare = [](StageRun& run) {
        SetTokenBits(run, kDclGlobalFlags, 0x10u << 16);
        SetTokenBits(run, kDclInput, kHalfInput);
    };
    ExpectTheDirectPathsCode(text, prepare);
}

} // namespace
} // namespace sc
