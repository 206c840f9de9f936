// The IL's ballot run as a whole wave on the lowered graph: every live lane
// exports the mask of the live lanes whose source is set, lanes 0-31 in x
// and 32-63 in y, with every lane live, with a scattered set of them, and
// after discards that end some of the lanes that still run.
#include "FamilyListing.h"
#include "WaveRun.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sc {
namespace {

// Lane l's source: bit (l & 31) of kBits, and only below lane 50.
constexpr uint32_t kBits = 0xA5C3F00Fu;
constexpr int kBelow = 50;

bool SourceSet(int lane) { return ((kBits >> (lane & 31)) & 1u) != 0 && lane < kBelow; }

std::string BallotProgram(const char* beforeBallot) {
    return std::string("il_ps_2_0\n"
                       "dcl_literal l0, 0xA5C3F00F, 1, 50, 0\n"
                       "lane_id r1\n"
                       "ushr r2, l0.x, r1.x\n"
                       "iand r2, r2, l0.y\n"
                       "ult r3, r1.x, l0.z\n"
                       "iand r2, r2, r3\n") +
           beforeBallot +
           "ballot r0.xy__, r2.x\n"
           "mov o0, r0\n"
           "endmain\nend\n";
}

void ExpectBallot(const LaneRun& run, uint64_t live, uint32_t chip) {
    uint64_t want = 0;
    for (int l = 0; l < SCWaveEvaluator::kLanes; ++l)
        if (((live >> l) & 1u) && SourceSet(l)) want |= uint64_t{1} << l;
    for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) {
        if (!((live >> l) & 1u)) continue;
        const auto& exports = run.exports[static_cast<size_t>(l)];
        ASSERT_EQ(exports.size(), 1u) << chip << " lane " << l;
        EXPECT_EQ(exports[0][0], static_cast<uint32_t>(want)) << chip << " lane " << l;
        EXPECT_EQ(exports[0][1], static_cast<uint32_t>(want >> 32)) << chip << " lane " << l;
    }
}

TEST(Ballot, EachLaneGetsTheMaskOfTheRunningLanesWhoseSourceIsSet) {
    for (uint32_t chip : {14u, 16u}) {
        for (uint64_t live : {~0ull, 0xA5A5F00F0FF05A5Aull}) {
            LaneRun run;
            ASSERT_NO_FATAL_FAILURE(RunOnWave(BallotProgram(""), chip, live, &run));
            ExpectBallot(run, live, chip);
        }
    }
}

// Lanes 8-15 discarded before the ballot: they are in no lane's mask.
TEST(Ballot, DiscardedLanesAreNotInTheMask) {
    const std::string discard = "dcl_literal l1, 3, 0, 0, 0\n"
                                "ushr r4, r1.x, l1.x\n"
                                "ieq r4, r4, l0.y\n"
                                "discard_logicalnz r4.x\n";
    const uint64_t live = ~0ull & ~(uint64_t{0xFF} << 8);
    LaneRun run;
    ASSERT_NO_FATAL_FAILURE(RunOnWave(BallotProgram(discard.c_str()), 14, ~0ull, &run));
    ExpectBallot(run, live, 14);
}

// Inside an if on lane < 40, the ballot sees only the lanes in the if: they
// get the mask of those of them whose source is set; the others keep 0.
TEST(Ballot, InsideAnIfOnlyTheLanesInItCount) {
    const std::string text = "il_ps_2_0\n"
                             "dcl_literal l0, 0xA5C3F00F, 1, 50, 40\n"
                             "dcl_literal l1, 0, 0, 0, 0\n"
                             "lane_id r1\n"
                             "ushr r2, l0.x, r1.x\n"
                             "iand r2, r2, l0.y\n"
                             "ult r3, r1.x, l0.z\n"
                             "iand r2, r2, r3\n"
                             "mov r0, l1\n"
                             "ult r4, r1.x, l0.w\n"
                             "if_logicalnz r4.x\n"
                             "ballot r0.xy__, r2.x\n"
                             "endif\n"
                             "mov o0, r0\n"
                             "endmain\nend\n";
    uint64_t inIf = 0;
    for (int l = 0; l < 40; ++l)
        if (SourceSet(l)) inIf |= uint64_t{1} << l;
    for (uint32_t chip : {14u, 16u}) {
        LaneRun run;
        ASSERT_NO_FATAL_FAILURE(RunOnWave(text, chip, ~0ull, &run));
        for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) {
            const auto& exports = run.exports[static_cast<size_t>(l)];
            ASSERT_EQ(exports.size(), 1u) << chip << " lane " << l;
            const uint64_t want = l < 40 ? inIf : 0;
            EXPECT_EQ(exports[0][0], static_cast<uint32_t>(want)) << chip << " lane " << l;
            EXPECT_EQ(exports[0][1], static_cast<uint32_t>(want >> 32)) << chip << " lane " << l;
        }
    }
}

// Through the whole chain on every family, in a compute program: the mask
// is the compare's, kept to the lanes that run, stored as two dwords.
TEST(Ballot, CompileOnEveryFamily) {
    const std::vector<uint32_t> tokens = Assemble(Program("il_cs_2_0", "dcl_num_thread_per_group 64, 1, 1\n"
                                                                       "dcl_raw_uav_id(0)\n"
                                                                       "dcl_literal l0, 8, 0, 0, 0\n"
                                                                       "imul r0.x___, vAbsTidFlat.x, l0.x\n"
                                                                       "uav_raw_load_id(0) r1.x___, r0.x\n"
                                                                       "ballot r2.xy__, r1.x\n"
                                                                       "uav_raw_store_id(0) mem0.xy__, r0.x, r2\n"));
    for (uint32_t family = 1; family <= 7; ++family) {
        std::string listing;
        ASSERT_NO_FATAL_FAILURE(ListOnFamily(tokens, family, &listing));
        EXPECT_NE(listing.find("v_cmp_ne_u32"), std::string::npos) << family << "\n" << listing;
    }
}

} // namespace
} // namespace sc
