// Returning atomics run as a wave once registers are placed: the old value
// is written over the data's registers, so each must reach the register its
// reader was given, with the constant addresses and the other values still
// held around it, in straight code, in a loop and in a called function.
#include "DirectRun.h"
#include "WaveRun.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace sc {
namespace returning_atomic_lanes_test {
namespace {

// The buffer's dwords at 0, 4, 8 and 12 before the run.
constexpr uint32_t kFirst[] = {400, 800, 1200, 1600};

const std::string kHead = "il_ps_2_0\ndcl_raw_uav_id(0)\ndcl_literal l0, 8, 1, 0, 4\ndcl_literal l1, 12, 3, 0, 0\n";

struct Case {
    const char* what;
    std::string text;
    // Lane l's exported components.
    std::function<std::array<uint32_t, 4>(uint32_t)> exported;
    // How far each dword moved.
    std::array<uint32_t, 4> added;
    // The front-end path translates no atomic of a view inside a loop.
    bool frontEndBuilds = true;
};

TEST(ReturningAtomicLanes, EachOldValueReachesItsRegisterAfterAllocation) {
    const Case cases[] = {
        // Three adds of 1 returning their old values beside a fourth whose
        // old value nothing reads; the three and their sum exported.
        {"straight",
         kHead + "uav_read_add_id(0) r1.x___, l0.z, l0.y\nuav_read_add_id(0) r3.x___, l0.w, l0.y\n"
                 "uav_read_add_id(0) r4.x___, l0.x, l0.y\nuav_add_id(0) l1.x, l0.y\n"
                 "mov r5.x___, r1.x\nmov r5._y__, r3.x\nmov r5.__z_, r4.x\n"
                 "iadd r6.x___, r1.x, r3.x\niadd r5.___w, r6.x, r4.x\nmov o0, r5\nendmain\nend\n",
         [](uint32_t l) {
             return std::array<uint32_t, 4>{400 + l, 800 + l, 1200 + l, 2400 + 3 * l};
         },
         {64, 64, 64, 64}},
        // Three turns of two adds, the old values summed across the turns.
        {"loop",
         kHead + "mov r0.x___, l0.z\nmov r2.x___, l0.z\nwhileloop\nige r9.x___, r0.x, l1.y\nbreak_logicalnz r9.x\n"
                 "uav_read_add_id(0) r1.x___, l0.z, l0.y\nuav_read_add_id(0) r3.x___, l0.w, l0.y\n"
                 "iadd r2.x___, r2.x, r1.x\niadd r2.x___, r2.x, r3.x\niadd r0.x___, r0.x, l0.y\nendloop\n"
                 "mov r5.x___, r2.x\nmov r5._y__, r0.x\nmov r5.__zw, l0.zzzz\nmov o0, r5\nendmain\nend\n",
         // Turn t gives lane l 400 + 64 t + l and 800 + 64 t + l.
         [](uint32_t l) {
             return std::array<uint32_t, 4>{3 * 1200 + 2 * 64 * 3 + 6 * l, 3, 0, 0};
         },
         {192, 192, 0, 0},
         false},
        // The add in a function called twice, its old value in a register
        // the caller reads.
        {"called",
         kHead + "mov r2.x___, l0.x\ncall 1\nmov r5.x___, r1.x\ncall 1\nmov r5._y__, r1.x\nmov r5.__z_, r2.x\n"
                 "mov r5.___w, l0.z\nmov o0, r5\nendmain\nfunc 1\nuav_read_add_id(0) r1.x___, l0.w, r2.x\nret\n"
                 "endfunc\nend\n",
         [](uint32_t l) {
             return std::array<uint32_t, 4>{800 + 8 * l, 800 + 8 * 64 + 8 * l, 8, 0};
         },
         {0, 2 * 64 * 8, 0, 0}},
    };
    for (const Case& c : cases)
        for (uint32_t family : {1u, 4u, 7u})
            for (const bool frontEnd : {false, true}) {
                if (frontEnd && !c.frontEndBuilds) continue;
                SCOPED_TRACE(std::string(c.what) + " " + std::to_string(family) +
                             (frontEnd ? " front end" : " direct"));
                LaneRun run;
                run.frontEnd = frontEnd;
                run.step = "dead code after allocation";
                run.prepare = [](SCCFG&, SCWaveEvaluator& wave) {
                    wave.SetPhysical(true);
                    for (uint32_t d = 0; d < 4; ++d) wave.SetBufferDword(4 * d, kFirst[d]);
                };
                ASSERT_NO_FATAL_FAILURE(RunOnWave(c.text, FirstChipOf(family), ~0ull, &run));
                // The lanes take their turns in lane order.
                for (uint32_t l = 0; l < SCWaveEvaluator::kLanes; ++l) {
                    const auto& exports = run.exports[l];
                    ASSERT_EQ(exports.size(), 1u) << l;
                    EXPECT_EQ(exports[0], c.exported(l)) << l;
                }
                for (uint32_t d = 0; d < 4; ++d) EXPECT_EQ(run.buffer.at(4 * d), kFirst[d] + c.added[d]) << d;
            }
}

} // namespace
} // namespace returning_atomic_lanes_test
} // namespace sc
