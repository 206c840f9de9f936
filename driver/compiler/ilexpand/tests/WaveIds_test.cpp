// The IL's wave ids through the whole chain on every family: each is read
// from the hardware identification register, a run of adjacent fields at a
// time, into a scalar register the store takes; an id of several runs joins
// them (the values by evaluation: the late stage's HardwareIds tests).
#include "FamilyListing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sc {
namespace {

struct Id {
    const char* il;
    // The field runs read on the oldest family and on the others (the
    // shader engine field is one bit wider there), as the listing names them.
    std::vector<const char*> oldest, later;
};

TEST(WaveIds, EachIdReadsItsFieldsOfTheIdentificationRegister) {
    const Id ids[] = {
        {"wave_id",
         {"hwreg(HW_REG_HW_ID, 0, 6)", "hwreg(HW_REG_HW_ID, 8, 6)"},
         {"hwreg(HW_REG_HW_ID, 0, 6)", "hwreg(HW_REG_HW_ID, 8, 7)"}},
        {"simd_id",
         {"hwreg(HW_REG_HW_ID, 4, 2)", "hwreg(HW_REG_HW_ID, 8, 6)"},
         {"hwreg(HW_REG_HW_ID, 4, 2)", "hwreg(HW_REG_HW_ID, 8, 7)"}},
        {"cu_id", {"hwreg(HW_REG_HW_ID, 8, 6)"}, {"hwreg(HW_REG_HW_ID, 8, 7)"}},
        {"sh_id", {"hwreg(HW_REG_HW_ID, 12, 2)"}, {"hwreg(HW_REG_HW_ID, 12, 3)"}},
        {"se_id", {"hwreg(HW_REG_HW_ID, 13, 1)"}, {"hwreg(HW_REG_HW_ID, 13, 2)"}},
        {"tg_id", {"hwreg(HW_REG_HW_ID, 16, 4)"}, {"hwreg(HW_REG_HW_ID, 16, 4)"}},
        {"queue_id", {"hwreg(HW_REG_HW_ID, 24, 3)"}, {"hwreg(HW_REG_HW_ID, 24, 3)"}},
        {"state_id", {"hwreg(HW_REG_HW_ID, 27, 3)"}, {"hwreg(HW_REG_HW_ID, 27, 3)"}},
    };
    for (const Id& id : ids) {
        const std::vector<uint32_t> tokens =
            Assemble(Program("il_cs_2_0", std::string("dcl_num_thread_per_group 64, 1, 1\n"
                                                      "dcl_raw_uav_id(0)\n"
                                                      "dcl_literal l0, 4, 0, 0, 0\n"
                                                      "imul r0.x___, vAbsTidFlat.x, l0.x\n") +
                                              id.il +
                                              " r1.x___\n"
                                              "uav_raw_store_id(0) mem0.x___, r0.x, r1.x\n"));
        for (uint32_t family = 1; family <= 7; ++family) {
            std::string listing;
            ASSERT_NO_FATAL_FAILURE(ListOnFamily(tokens, family, &listing)) << id.il;
            const std::vector<const char*>& runs = family == 1 ? id.oldest : id.later;
            size_t reads = 0;
            for (size_t at = listing.find("s_getreg_b32"); at != std::string::npos;
                 at = listing.find("s_getreg_b32", at + 1))
                ++reads;
            EXPECT_EQ(reads, runs.size()) << id.il << " family " << family << "\n" << listing;
            for (const char* run : runs)
                EXPECT_NE(listing.find(run), std::string::npos) << id.il << " family " << family << "\n" << listing;
        }
    }
}

} // namespace
} // namespace sc
