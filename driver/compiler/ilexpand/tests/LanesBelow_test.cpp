// The IL's mbcnt (the set bits of a 64-bit lane mask below each lane) and
// lane_id run as a whole wave on the lowered graph: every live lane exports
// its own count or number, bit for bit, with all lanes live and with a
// scattered set of them.
#include "WaveRun.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace sc {
namespace {

void ExpectEachLane(const LaneRun& run, uint32_t chip, uint32_t (*want)(int lane)) {
    for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) {
        if (!((run.live >> l) & 1u)) continue;
        ASSERT_EQ(run.exports[static_cast<size_t>(l)].size(), 1u) << chip << " lane " << l;
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(run.exports[static_cast<size_t>(l)][0][static_cast<size_t>(c)], want(l))
                << chip << " lane " << l << " component " << c;
    }
}

constexpr uint32_t kLow = 0x8000F00Fu, kHigh = 0x80000001u;
constexpr uint64_t kMask = static_cast<uint64_t>(kHigh) << 32 | kLow;

TEST(LanesBelow, EachLaneCountsTheMaskBitsBelowIt) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "il_ps_2_0\ndcl_literal l0, 0x%08X, 0x%08X, 0, 0\nmbcnt r0, l0\nmov o0, r0\nendmain\nend\n", kLow,
                  kHigh);
    for (uint32_t chip : {14u, 16u}) {
        for (uint64_t live : {~0ull, 0xA5A5F00F0FF05A5Aull}) {
            LaneRun run;
            ASSERT_NO_FATAL_FAILURE(RunOnWave(text, chip, live, &run));
            ExpectEachLane(run, chip,
                           [](int l) { return static_cast<uint32_t>(std::popcount(kMask & ((1ull << l) - 1))); });
        }
    }
}

TEST(LanesBelow, EachLaneGetsItsNumber) {
    for (uint32_t chip : {14u, 16u}) {
        for (uint64_t live : {~0ull, 0xA5A5F00F0FF05A5Aull}) {
            LaneRun run;
            ASSERT_NO_FATAL_FAILURE(RunOnWave("il_ps_2_0\nlane_id r0\nmov o0, r0\nendmain\nend\n", chip, live, &run));
            ExpectEachLane(run, chip, [](int l) { return static_cast<uint32_t>(l); });
        }
    }
}

} // namespace
} // namespace sc
