/*
 * Checks the conversion of signed platform results to API result codes, first for chosen values
 * and then for a few codes that must not come out of it.
 */
#include "api/ResultCodes.h"

#include <gtest/gtest.h>

namespace {

TEST(ConvertPlatformResult, EdgesOfTheTable) {
    struct Case {
        int32_t platform;
        GR_RESULT api;
    } const cases[] = {
        {0, 0x10000},
        {6, 0x10000},
        {8, 0x10000},
        {7, 0x210000},
        {1, 0x10001},
        {5, 0x10005},
        {-1, 0x11000},
        {-3, 0x11002},
        {-10, 0x1100A},
        {-11, 0x1100B},
        {-12, 0x1100D},
        {-18, 0x11013},
        {-32, 0x11021},
        {-33, 0x210001},
        {-38, 0x210006},
        {-39, 0x11015},
        {-49, 0x11000},
        {-50, 0x1100D},
        {-71, 0x310000},
        {-72, 0x310001},
        {-73, 0x310003},
        {-75, 0x11022},
        {-80, 0x1100F},
        {-81, 0x310004},
        {-83, 0x310006},
        {-84, 0x11008},
        // Outside the platform's range: a fault, never a read past the table.
        {-85, 0x11000},
        {9, 0x11000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Gr::ConvertPlatformResult(c.platform), c.api) << c.platform;
    }
}

TEST(ConvertPlatformResult, NoPlatformResultGivesTheCoreOnlyCodes) {
    // Both ends are included, so the loop tries 93 values. They are the outermost results inside
    // the platform's range: the neighbours -85 and 9 already give the general fault 0x11000 in the
    // test above.
    for (int32_t r = -84; r <= 8; ++r) {
        const GR_RESULT api = Gr::ConvertPlatformResult(r);
        EXPECT_NE(api, 0x1100Cu) << r;
        EXPECT_NE(api, 0x11009u) << r;
        EXPECT_NE(api, 0x310002u) << r;
    }
}

} // namespace
