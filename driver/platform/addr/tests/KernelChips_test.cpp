// Every chip the simulated kernel driver describes hands the library an
// address configuration word it accepts, with each field decoded.
#include "TestAllocator.h"
#include "TiledFixture.h"

#include "ChipFacts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace SurfaceAddr;
using Testing::LibraryFixture;

TEST(KernelChips, LibraryAcceptsEveryNewestChipsWord) {
    uint32_t chips = 0;
    for (uint32_t family : {141u, 142u}) {
        for (uint32_t revision = 1; revision <= 254; ++revision) {
            const kmt::ChipFacts chip = kmt::LookUpChipFacts(family, revision);
            const std::string where = std::to_string(family) + "/" + std::to_string(revision);
            ASSERT_TRUE(chip.newestGeneration) << where;
            LibraryFixture library(family, revision, chip.addrConfig);
            ASSERT_EQ(library.CreateResult(), Result::Ok) << where;
            EXPECT_GT(library.EquationCount(), 0u) << where;
            EXPECT_NE(library->Pipes(), 0u) << where;
            EXPECT_NE(library->PipeInterleave(), 0u) << where;
            EXPECT_NE(library->Banks(), 0u) << where;
            EXPECT_NE(library->ShaderEngines(), 0u) << where;
            EXPECT_NE(library->BackEndsPerEngine(), 0u) << where;
            ++chips;
        }
    }
    EXPECT_EQ(chips, 2u * 254u);
}

// Every older chip of the catalogue: its address configuration and its
// tiling rows make a library whose pipes are the rows' own, and a 32-bit
// macro-tiled image finds a row and lays out without padding.
TEST(KernelChips, LibraryAcceptsEveryOlderChipsRows) {
    for (uint32_t family : {110u, 120u, 125u, 130u, 135u}) {
        for (uint32_t revision = 1; revision <= 254; ++revision) {
            const kmt::ChipFacts chip = kmt::LookUpChipFacts(family, revision);
            const std::string where = std::to_string(family) + "/" + std::to_string(revision);
            ASSERT_FALSE(chip.newestGeneration) << where;
            Testing::TiledFixture library(family, revision, chip.addrConfig);
            ASSERT_EQ(library.CreateResult(), Result::Ok) << where;
            EXPECT_EQ(library->ChipPipes(), kmt::TilePipes(family, revision)) << where;
            TiledSurfaceInput in = Testing::TiledSurface(TileMode::MacroThin, 32, 1024, 1024);
            TiledSurfaceOutput out = Testing::TiledOutput();
            ASSERT_EQ(library->QuerySurfaceLayout(&in, &out), Result::Ok) << where;
            EXPECT_GE(out.tileIndex, 0) << where;
            EXPECT_EQ(out.tileMode, int32_t(TileMode::MacroThin)) << where;
            EXPECT_EQ(out.bytes, 1024u * 1024 * 4) << where;
            EXPECT_EQ(out.resultFlags & TiledResult::PipesDiffer, 0u) << where;
        }
    }
}

// The words differ where the chips do: the configurations the equations are
// checked against are the ones the kernel reports.
TEST(KernelChips, EachBandReportsItsOwnWord) {
    struct Case {
        uint32_t family, revision, word;
    };
    const Case cases[] = {
        {142, 1, 0x26010011},  {142, 128, 0x26010011}, {141, 1, 0x2A110012},   {141, 19, 0x2A110012},
        {141, 20, 0x26110011}, {141, 39, 0x26110011},  {110, 5, 0x02011003},   {110, 70, 0x02010001},
        {120, 39, 0x02011002}, {120, 40, 0x02011003},  {125, 129, 0x02010001}, {130, 1, 0x22010001},
        {130, 60, 0x22011003}, {135, 32, 0x22011003},  {135, 97, 0x22010001},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kmt::LookUpChipFacts(c.family, c.revision).addrConfig, c.word) << c.family << "/" << c.revision;
    }
}

} // namespace
