/*
 * Pins how a chip's family, revision and version map to a graphics and a DMA level, and which
 * swizzle components a format accepts. GetChipIpLevels returns whether the family is served and
 * writes the levels through its last argument, so a served chip can still come back with graphics
 * level 0.
 */
#include "core/ChipIpLevels.h"
#include "core/Formats.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace Platform;

constexpr uint32_t AllOnes = 0xFFFFFFFFu;

TEST(ChipIpLevels, EveryFamilyAndRevisionBandOfTheSimulatedChips) {
    // One revision from each band the simulated kernel driver knows, with the
    // version a known chip table entry passes.
    struct Case {
        uint32_t family;
        uint32_t revision;
        uint32_t gfx;
        uint32_t dma;
    };
    // Family 135 changes its graphics level partway: revisions 97, 100 and 254 give 4, while 96
    // and 255 give 3. Its DMA level stays 3.
    const Case cases[] = {
        {110, 5, 1, 1},   {110, 21, 1, 1}, {110, 41, 1, 1}, {110, 60, 1, 1},  {110, 254, 1, 1}, {120, 20, 2, 2},
        {120, 59, 2, 2},  {125, 1, 2, 2},  {125, 65, 2, 2}, {125, 129, 2, 2}, {125, 254, 2, 2}, {130, 1, 3, 3},
        {130, 20, 3, 3},  {130, 60, 3, 3}, {130, 80, 3, 3}, {130, 90, 3, 3},  {130, 100, 3, 3}, {130, 254, 3, 3},
        {135, 1, 3, 3},   {135, 32, 3, 3}, {135, 96, 3, 3}, {135, 97, 4, 3},  {135, 100, 4, 3}, {135, 254, 4, 3},
        {135, 255, 3, 3}, {141, 1, 5, 4},  {141, 39, 5, 4}, {142, 1, 5, 4},   {142, 254, 5, 4},
    };
    for (const Case& c : cases) {
        ChipIpLevels levels;
        // The 0xAB fill shows that the call writes both levels and both reserved words, since
        // leftover bytes would fail the comparisons.
        std::memset(&levels, 0xAB, sizeof levels);
        EXPECT_TRUE(GetChipIpLevels(c.family, c.revision, AllOnes, &levels)) << c.family << "/" << c.revision;
        EXPECT_EQ(levels.gfxIpLevel, c.gfx) << c.family << "/" << c.revision;
        EXPECT_EQ(levels.dmaIpLevel, c.dma) << c.family << "/" << c.revision;
        EXPECT_EQ(levels.reserved[0], 0u);
        EXPECT_EQ(levels.reserved[1], 0u);
    }
}

TEST(ChipIpLevels, VersionThresholdsAndUnservedFamilies) {
    struct Case {
        uint32_t family;
        uint32_t revision;
        uint32_t version;
        bool served;
        uint32_t gfx;
        uint32_t dma;
    };
    // A version below the threshold clears only the graphics level: family 120 at 24 is still
    // served, with DMA level 2, and at 25 gets graphics level 2 as well.
    const Case cases[] = {
        {110, 1, 25, true, 1, 1},   {110, 1, 24, true, 0, 1}, // last refused, first accepted
        {120, 1, 24, true, 0, 2},   {120, 1, 25, true, 2, 2},       {125, 1, 24, true, 0, 2},
        {135, 100, 28, true, 0, 3}, {135, 100, 29, true, 4, 3},     {130, 1, 0, true, 3, 3},
        {141, 1, 0, true, 5, 4},    {143, 1, AllOnes, false, 0, 0}, {200, 1, AllOnes, false, 0, 0},
        {0, 0, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        ChipIpLevels levels{};
        EXPECT_EQ(GetChipIpLevels(c.family, c.revision, c.version, &levels), c.served) << c.family << " " << c.version;
        EXPECT_EQ(levels.gfxIpLevel, c.gfx) << c.family << " " << c.version;
        EXPECT_EQ(levels.dmaIpLevel, c.dma) << c.family << " " << c.version;
    }
}

TEST(FormatSwizzle, ComponentsNameOnlyChannelsTheFormatHas) {
    uint32_t single = 0;
    uint32_t four = 0;
    // Starts at 1 because 0 stands for "not found yet"; the search ends once both masks have a
    // format.
    for (uint32_t f = 1; f < FormatCount && (single == 0 || four == 0); ++f) {
        const FormatInfo* info = GetFormatInfo(f);
        if (single == 0 && info->channelMask == 0x1) {
            single = f;
        }
        if (four == 0 && info->channelMask == 0xF) {
            four = f;
        }
    }
    ASSERT_NE(single, 0u);
    ASSERT_NE(four, 0u);
    const struct {
        uint32_t format;
        uint32_t component;
        bool allowed;
    } cases[] = {
        {single, 0, true}, {single, 1, true}, {single, 2, true},  {single, 3, false},      {single, 5, false},
        {four, 5, true},   {four, 6, false},  {single, 6, false}, {FormatCount, 2, false}, {FormatCount, 1, true},
    };
    // Components 0 and 1 need no channel, so 1 passes even for FormatCount, which is past the last
    // format. Component 2 passes with mask 0x1 but 3 and 5 do not, and 6 fails even with four
    // channels.
    for (const auto& c : cases) {
        EXPECT_EQ(FormatHasSwizzleChannel(c.format, c.component), c.allowed) << c.format << " " << c.component;
    }
}

} // namespace
