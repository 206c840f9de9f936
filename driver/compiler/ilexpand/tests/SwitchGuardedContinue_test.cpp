// A guarded continue between a switch and its first case runs for the lanes
// entering the switch: those that take it run none of the cases nor the
// rest of the loop body, the others their case. Both paths build it and
// end with the same sum. The direct path once left the cases under the
// continue's guard at the endswitch and called the program malformed.
#include "WaveRun.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace sc {
namespace {

// Iterations i = 1 to 3; where bit i of `continues` is set the iteration
// continues before the cases, else it adds 1, 10 or 100 by (offset + i) & 3
// (0, 1, else), then 1000 after the switch.
std::string GuardedContinueProgram(const char* ahead, uint32_t continues, uint32_t offset) {
    char literals[96];
    std::snprintf(literals, sizeof literals, "dcl_literal l2, %u, %u, 0, 0\n", continues, offset);
    return std::string("il_ps_2_0\ndcl_literal l0, 0, 1, 4, 3\ndcl_literal l1, 1, 10, 100, 1000\n") + literals +
           "mov r2, l0.x\nmov r4, l0.x\nwhileloop\niadd r2, r2, l0.y\nige r5, r2, l0.z\nbreak_logicalnz r5.x\n"
           "iadd r6, l2.y, r2\niand r6, r6, l0.w\nushr r7, l2.x, r2\niand r7, r7, l0.y\nswitch r6.x\n" +
           ahead +
           "case 0\niadd r4, r4, l1.x\nbreak\ncase 1\niadd r4, r4, l1.y\nbreak\ndefault\niadd r4, r4, l1.z\nbreak\n"
           "endswitch\niadd r4, r4, l1.w\nendloop\nmov o0, r4\nendmain\nend\n";
}

uint32_t ExpectedSum(uint32_t continues, uint32_t offset) {
    uint32_t sum = 0;
    for (uint32_t i = 1; i < 4; ++i) {
        if ((continues >> i) & 1u) continue;
        const uint32_t selector = (offset + i) & 3u;
        sum += selector == 0 ? 1 : selector == 1 ? 10 : 100;
        sum += 1000;
    }
    return sum;
}

TEST(SwitchGuardedContinue, AnIterationThatContinuesBeforeTheFirstCaseRunsNoneOfIt) {
    for (const char* ahead : {"continue_logicalnz r7.x\n", "if_logicalnz r7.x\ncontinue\nendif\n"}) {
        for (uint32_t continues : {0u, 2u, 4u, 10u, 14u}) {
            for (uint32_t offset : {0u, 1u, 2u, 3u}) {
                const std::string text = GuardedContinueProgram(ahead, continues, offset);
                for (uint32_t chip : {14u, 16u}) {
                    for (bool frontEnd : {false, true}) {
                        const std::string what = std::string(ahead) + "continues " + std::to_string(continues) +
                                                 ", offset " + std::to_string(offset) + ", chip " +
                                                 std::to_string(chip) + (frontEnd ? ", front end" : "");
                        LaneRun run;
                        run.frontEnd = frontEnd;
                        ASSERT_NO_FATAL_FAILURE(RunOnWave(text, chip, ~0ull, &run)) << what;
                        for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) {
                            ASSERT_EQ(run.exports[static_cast<size_t>(l)].size(), 1u) << what << ", lane " << l;
                            EXPECT_EQ(run.exports[static_cast<size_t>(l)][0][0], ExpectedSum(continues, offset))
                                << what << ", lane " << l;
                        }
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace sc
