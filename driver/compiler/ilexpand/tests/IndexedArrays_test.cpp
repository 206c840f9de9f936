// Indexed arrays on the direct path, compiled through the compile entry and
// run as a whole wave before register allocation: each lane's elements live
// in its own scratch memory, written and read at fixed indices, at indices
// a register gives and at an offset from one, whole or through a mask.
#include "DirectRun.h"
#include "WaveRun.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace sc {
namespace {

// Lane l: i = l & 7, j = l & 3. x0[i] = l + (16, 32, 48, 64); x0[j + 4] =
// l in every component, which is x0[i] itself when l & 4; then x0[i].z = 0.
// Exports x0[i], x0[j + 4] and x1[1], which fixed indices filled.
const char* const kProgram = "il_ps_2_0\n"
                             "dcl_indexed_temp_array x0[8]\n"
                             "dcl_indexed_temp_array x1[2]\n"
                             "dcl_literal l0, 7, 3, 0, 0\n"
                             "dcl_literal l1, 16, 32, 48, 64\n"
                             "lane_id r1\n"
                             "iand r2, r1.x, l0.x\n"
                             "iand r3, r1.x, l0.y\n"
                             "mov x1[0], l1\n"
                             "mov x1[1], l1.wzyx\n"
                             "iadd r4, r1.x, l1\n"
                             "mov x0[r2.x], r4\n"
                             "mov x0[r3.x + 4], r1.x\n"
                             "mov x0[r2.x].__z_, l0.z\n"
                             "mov r5, x0[r2.x]\n"
                             "mov r6, x0[r3.x + 4]\n"
                             "mov r7, x1[1]\n"
                             "mov o0, r5\n"
                             "mov o1, r6\n"
                             "mov o2, r7\n"
                             "endmain\nend\n";

TEST(IndexedArrays, EachLaneReadsWhatItWroteToItsElements) {
    for (uint32_t chip : {14u, 16u}) {
        for (uint64_t live : {~0ull, 0xF00F0FF05A5AA5A5ull}) {
            LaneRun run;
            ASSERT_NO_FATAL_FAILURE(RunOnWave(kProgram, chip, live, &run));
            for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) {
                if (((live >> l) & 1u) == 0) continue;
                const auto lane = static_cast<uint32_t>(l);
                const bool same = (lane & 4u) != 0;
                const std::array<uint32_t, 4> first = same
                                                          ? std::array<uint32_t, 4>{lane, lane, 0, lane}
                                                          : std::array<uint32_t, 4>{lane + 16, lane + 32, 0, lane + 64};
                const std::array<uint32_t, 4> second = same ? std::array<uint32_t, 4>{lane, lane, 0, lane}
                                                            : std::array<uint32_t, 4>{lane, lane, lane, lane};
                const std::array<uint32_t, 4> third{64, 48, 32, 16};
                const auto& exports = run.exports[static_cast<size_t>(l)];
                ASSERT_EQ(exports.size(), 3u) << chip << " lane " << l;
                EXPECT_EQ(exports[0], first) << chip << " lane " << l;
                EXPECT_EQ(exports[1], second) << chip << " lane " << l;
                EXPECT_EQ(exports[2], third) << chip << " lane " << l;
            }
        }
    }
}

// Stores under control flow: odd lanes write x0[1] in the if, even ones in
// the else, after which every lane reads it; then a loop writes x0[k] = k
// for k = 3 down to 0 through an index register and the lane reads x0[l & 3].
TEST(IndexedArrays, StoresUnderControlFlowReachTheLoadsAfterIt) {
    const char* program = "il_ps_2_0\n"
                          "dcl_indexed_temp_array x0[4]\n"
                          "dcl_literal l0, 1, 3, 4, 100\n"
                          "dcl_literal l1, 0, 0xFFFFFFFF, 0, 0\n"
                          "lane_id r1\n"
                          "iand r2, r1.x, l0.x\n"
                          "mov x0[1], l0.w\n"
                          "if_logicalnz r2.x\n"
                          "iadd x0[1].x___, r1.x, l0.w\n"
                          "else\n"
                          "mov x0[1].x___, r1.x\n"
                          "endif\n"
                          "mov r3, x0[1]\n"
                          "mov r4.x___, l0.y\n"
                          "whileloop\n"
                          "ilt r5.x___, r4.x, l1.x\n"
                          "break_logicalnz r5.x\n"
                          "mov x0[r4.x], r4.x\n"
                          "iadd r4.x___, r4.x, l1.y\n"
                          "endloop\n"
                          "iand r6, r1.x, l0.y\n"
                          "mov r7, x0[r6.x]\n"
                          "mov o0, r3\n"
                          "mov o1, r7\n"
                          "endmain\nend\n";
    for (uint32_t chip : {14u, 16u}) {
        const uint64_t live = 0x0FF0F00F5AA5A55Aull;
        LaneRun run;
        ASSERT_NO_FATAL_FAILURE(RunOnWave(program, chip, live, &run));
        for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) {
            if (((live >> l) & 1u) == 0) continue;
            const auto lane = static_cast<uint32_t>(l);
            const uint32_t x = (lane & 1u) != 0 ? lane + 100 : lane;
            const auto& exports = run.exports[static_cast<size_t>(l)];
            ASSERT_EQ(exports.size(), 2u) << chip << " lane " << l;
            EXPECT_EQ(exports[0], (std::array<uint32_t, 4>{x, 100, 100, 100})) << chip << " lane " << l;
            const uint32_t k = lane & 3u;
            EXPECT_EQ(exports[1], (std::array<uint32_t, 4>{k, k, k, k})) << chip << " lane " << l;
        }
    }
}

// An array the program never declared has no place: reading or writing an
// element of it is a malformed program.
TEST(IndexedArrays, AnUndeclaredArrayIsMalformed) {
    const char* const bodies[] = {
        "dcl_indexed_temp_array x0[2]\nmov r0, x1[0]\nmov o0, r0\n",
        "dcl_indexed_temp_array x0[2]\nmov x1[1], r0\n",
    };
    for (const char* body : bodies) {
        DirectRun run(Assemble(Program("il_ps_2_0", body)));
        EXPECT_EQ(run.code(), 125) << body;
    }
}

} // namespace
} // namespace sc
