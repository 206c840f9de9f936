// An instruction whose destination writes no component leaves its register
// as it was, on both paths: the register's earlier value is what follows
// reads. The direct path once wrote all four components of such a move,
// the front-end path took the register for undefined from there on.
#include "WaveRun.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace sc {
namespace {

TEST(EmptyWriteMask, TheRegisterKeepsItsValue) {
    const char* writes[] = {
        "mov r0.____, l0.wwww\n",
        "add r0.____, r0, l0\n",
        "rsq r0.____, r0.x\n",
        "mad r0.____, r0, r0, l0\n",
        "mov r1, l0.wzyx\nmov r0.____, r1\n",
    };
    const std::array<uint32_t, 4> want = {0x3F800000u, 0x40000000u, 0x40400000u, 0x40800000u};
    for (const char* write : writes) {
        const std::string text =
            std::string("il_ps_2_0\ndcl_output_generic o0\n"
                        "dcl_literal l0, 0x3F800000, 0x40000000, 0x40400000, 0x40800000\nmov r0, l0\n") +
            write + "mov o0, r0\nendmain\nend\n";
        for (uint32_t chip : {14u, 16u}) {
            for (bool frontEnd : {false, true}) {
                LaneRun run;
                run.frontEnd = frontEnd;
                ASSERT_NO_FATAL_FAILURE(RunOnWave(text, chip, ~0ull, &run)) << write << chip;
                ASSERT_EQ(run.exports[0].size(), 1u) << write << chip << frontEnd;
                EXPECT_EQ(run.exports[0][0], want) << write << "chip " << chip << (frontEnd ? ", front end" : "");
            }
        }
    }
}

} // namespace
} // namespace sc
