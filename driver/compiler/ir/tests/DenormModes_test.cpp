/*
 * Pins down, with fixed pairs and one exhaustive loop, how denormal mode codes merge, when two
 * codes are compatible, and which code a pair of flush components yields.
 */
#include "DenormModes.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

TEST(DenormModesTest, Merge) {
    struct Case {
        uint8_t a;
        uint8_t b;
        uint8_t merged;
    };
    // Argument order matters: 1 with 5 gives 8, while 5 with 1 gives 1.
    const Case cases[] = {{0, 0, 5}, {1, 5, 8}, {5, 1, 1}, {2, 1, 0}, {1, 6, 1}, {6, 6, 6}, {7, 3, 0}, {8, 8, 8}};
    for (const Case& c : cases) EXPECT_EQ(DenormModeMerge(c.a, c.b), c.merged) << int(c.a) << "," << int(c.b);
}

TEST(DenormModesTest, Compatible) {
    EXPECT_TRUE(DenormModeCompatible(0, 0));
    // This is not the rule of DenormModes::Compatibility, which the loop below expects to reject 3
    // with 1.
    EXPECT_TRUE(DenormModeCompatible(3, 1));
    EXPECT_FALSE(DenormModeCompatible(4, 1));
    EXPECT_FALSE(DenormModeCompatible(1, 3));
}

TEST(DenormModesTest, CompatibilityFollowsTheComponentRule) {
    // Component pairs (result, source) of codes 1-9.
    const int comp[10][2] = {{-1, -1}, {1, 1}, {1, 0}, {0, 1}, {0, 0}, {2, 2}, {1, 2}, {0, 2}, {2, 1}, {2, 0}};
    for (uint8_t p = 1; p < 10; ++p) {
        for (uint8_t c = 1; c < 10; ++c) {
            // A 2 in c's pair matches whatever p has there, so p = 2, the pair (1, 0), accepts 2,
            // 5, 6 and 9.
            const bool rule =
                (comp[c][0] == comp[p][0] || comp[c][0] == 2) && (comp[c][1] == comp[p][1] || comp[c][1] == 2);
            EXPECT_EQ(DenormModes::Compatibility(p, c), rule) << int(p) << "," << int(c);
        }
        EXPECT_FALSE(DenormModes::Compatibility(p, 0));
    }
    EXPECT_TRUE(DenormModes::Compatibility(0, 0));
    for (uint8_t c : {2, 5, 6, 9}) EXPECT_TRUE(DenormModes::Compatibility(2, c));
    EXPECT_EQ(DenormModes::FromFlush(1, 1), 1);
    EXPECT_EQ(DenormModes::FromFlush(2, 2), 5);
}

} // namespace
