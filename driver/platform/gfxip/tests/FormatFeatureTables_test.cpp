/*
 * Checks the format feature tables of the five levels, each an array indexed by format number that
 * holds one bit mask for linear and one for optimal tiling. The first test pins exact masks for
 * chosen rows; the second checks what all levels must share. Both reach the tables through one
 * helper, which hides that two generations supply them.
 */
#include "core/Formats.h"
#include "core/ImageTypes.h"
#include "gfxip/FormatFeatureTables.h"

#include <gtest/gtest.h>

namespace {

using Platform::FormatSupport;

// Level 5 comes from the newest generation, which has a single table; other levels are passed on,
// so an unknown one gives the null of the older lookup.
const FormatSupport* TableOf(uint32_t level) {
    return level == 5 ? Ardo4::GetFormatFeatureTable() : Ardo1::GetFormatFeatureTable(level);
}

// Rows that tell the generations apart, and the common formats a game
// makes images of.
TEST(FormatFeatureTables, RowsByLevel) {
    struct Row {
        uint32_t level;
        uint32_t format;
        uint32_t linear;
        uint32_t optimal;
    };
    // Neighbouring levels differ by single bits or whole rows: format 6 lacks bit 13 (0x2000) at
    // level 3 but has it at level 4, and format 10 is empty at level 1 and filled at level 2.
    const Row rows[] = {
        {5, 0, 0, 0},
        {1, 0, 0, 0},
        {5, 1, 0, 0},
        {5, 2, 0, 0},
        {1, 1, 0x14005, 0x14005},
        {4, 2, 0x14005, 0x14005},
        {5, 3, 0x1C005, 0x1C005},
        {5, 6, 0x3E30F, 0x3F30F},
        {1, 6, 0x3E30F, 0x3F30F},
        {3, 6, 0x3C30F, 0x3D30F},
        {4, 6, 0x3E30F, 0x3F30F},
        {5, 72, 0x381FF, 0x391FF},
        {1, 72, 0x301FF, 0x311FF},
        {4, 72, 0x301FF, 0x311FF},
        {2, 10, 0x3E30F, 0x3F30F},
        {1, 10, 0, 0},
        {3, 101, 0, 0},
        {5, 111, 0, 0},
        {4, 152, 0, 0},
        {5, 153, 0x14005, 0x14005},
        {4, 101, 0x14005, 0x14005},
    };
    for (const Row& r : rows) {
        const FormatSupport* table = TableOf(r.level);
        // This has to stop the test, since the next lines index the table.
        ASSERT_NE(table, nullptr) << r.level;
        EXPECT_EQ(table[r.format].linear, r.linear) << "level " << r.level << " format " << r.format;
        EXPECT_EQ(table[r.format].optimal, r.optimal) << "level " << r.level << " format " << r.format;
    }
    // The older lookup covers levels 1 to 4 and answers null on both sides of that range.
    EXPECT_EQ(Ardo1::GetFormatFeatureTable(0), nullptr);
    EXPECT_EQ(Ardo1::GetFormatFeatureTable(5), nullptr);
}

TEST(FormatFeatureTables, EveryLevelOffersTheCommonFormats) {
    using namespace Platform;
    for (uint32_t level = 1; level <= 5; ++level) {
        const FormatSupport* t = TableOf(level);
        // 8-bit RGBA colour targets, sampled block-compressed textures and a
        // depth-stencil target with optimal tiling only.
        EXPECT_EQ(t[32].optimal & (FormatFeatureColorTarget | FormatFeatureShaderRead | FormatFeatureMsaa),
                  FormatFeatureColorTarget | FormatFeatureShaderRead | FormatFeatureMsaa)
            << level;
        EXPECT_NE(t[87].optimal & FormatFeatureShaderRead, 0u) << level;
        EXPECT_EQ(t[87].optimal & FormatFeatureColorTarget, 0u) << level;
        EXPECT_EQ(t[84].linear, 0u) << level;
        EXPECT_EQ(t[84].optimal & (FormatFeatureDepthTarget | FormatFeatureStencilTarget),
                  FormatFeatureDepthTarget | FormatFeatureStencilTarget)
            << level;
        // Only bits 0-17 carry features.
        for (uint32_t f = 0; f < FormatCount; ++f) {
            // Joining both masks before the shift lets one check catch a stray high bit in either
            // tiling.
            EXPECT_EQ((t[f].linear | t[f].optimal) >> 18, 0u) << level << " " << f;
        }
    }
}

} // namespace
