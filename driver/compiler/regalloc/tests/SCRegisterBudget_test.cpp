/*
 * Checks how many registers of two classes the allocator may hand out, and the target arithmetic
 * beneath that. Each budget is built from a target and two client limits, then its demand fields
 * are filled in before the allocatable count is read, so the inputs are exact.
 */
#include "SCRegisterBudget.h"
#include "SCTargetInfo.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

// Zero client limits leave the hardware counts of 104 and 256 in force.
SCRegisterBudget Make(bool limitToReserve, uint32_t w0, uint32_t r0, uint32_t w1, uint32_t r1) {
    SCTargetInfo target(7);
    SCRegisterBudget b(target, 0, 0, limitToReserve);
    b.working[0] = w0;
    b.reserved[0] = r0;
    b.working[1] = w1;
    b.reserved[1] = r1;
    return b;
}

TEST(SCRegisterBudgetTest, AllocatableCounts) {
    struct Case {
        bool option15;
        int cls;
        uint32_t working;
        uint32_t reserved;
        uint32_t expected;
    };
    // In the fifth row 0 + 100 + 10 = 110 exceeds 104. In the last, 104 - 200 in unsigned
    // arithmetic would wrap to a huge count, so zero is expected.
    for (Case c : {
             Case{false, 0, 30, 6, 104 - 6}, // without the headroom rule: the hardware count less the reserve
             Case{false, 1, 4, 1, 256 - 1},
             Case{true, 0, 30, 6, 50 - 6}, // base max(50, 36) = 50, not below 6 + 30 + 10
             Case{true, 1, 4, 1, 33 - 1}, // r' = 3, W = 20: base 23, below 33, so 33
             Case{true, 0, 100, 0, 104}, // capped by the hardware count
             Case{false, 0, 0, 200, 0}, // a reserve above the file leaves nothing
         }) {
        const SCRegisterBudget b =
            c.cls == 0 ? Make(c.option15, c.working, c.reserved, 0, 0) : Make(c.option15, 0, 0, c.working, c.reserved);
        EXPECT_EQ(b.GetAllocatableCount(c.cls), c.expected) << c.option15 << " " << c.cls << " " << c.working;
    }
}

// 200 exceeds 104 and falls back to it; 64 fits within 256 and holds, leaving hwCount untouched.
TEST(SCRegisterBudgetTest, ClientLimitsAboveTheHardwareCountAreIgnored) {
    SCTargetInfo target(7);
    SCRegisterBudget b(target, 200, 64, false);
    EXPECT_EQ(b.limit[0], 104u);
    EXPECT_EQ(b.limit[1], 64u);
    EXPECT_EQ(b.hwCount[1], 256u);
}

TEST(SCRegisterBudgetTest, TargetRegisterQueries) {
    SCTargetInfo target(7);
    EXPECT_EQ(target.ClampRegisterCount(0), 10u);
    EXPECT_EQ(target.ClampRegisterCount(24), 10u);
    // 256 / 28 rounds down to 9, while 256 / 24 would also give 10.
    EXPECT_EQ(target.ClampRegisterCount(28), 9u);
    EXPECT_EQ(target.ClampRegisterCount(256), 1u);
    EXPECT_EQ(target.VectorRegistersForWaves(0), 256u);
    // 256 / 3 is 85, cut to 84, a multiple of 4.
    EXPECT_EQ(target.VectorRegistersForWaves(3), 84u);
    EXPECT_EQ(target.WavesForScalarRegisters(0), 10u);
    EXPECT_EQ(SCTargetInfo::RoundRegisterCount(5, true), 8u);
    // 15 drops to 8 rather than 12, so the step here is coarser than 4.
    EXPECT_EQ(SCTargetInfo::RoundDownRegisterCount(15, false), 8u);
    // The register swap exists on the newest generation only.
    EXPECT_TRUE(target.HasOpcode(967));
    EXPECT_FALSE(SCTargetInfo(6).HasOpcode(967));
}

} // namespace
