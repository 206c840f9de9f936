// Creation of the tiled back ends: which chips get which back end, the
// chip flags of each family band, the decoding of the kernel driver's
// words, and the configurations refused.
#include "TiledFixture.h"

#include "ChipFacts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace SurfaceAddr;
using Testing::CountingAllocator;
using Testing::MakeTiledInput;
using Testing::TiledConfig;
using Testing::TiledFixture;

// Row 0 a 2-pipe depth row; the others zero.
struct Words {
    // Both arrays have the longest length creation accepts, 32 tile words and 16 macro words. Zero
    // filling lets a test set just the rows it cares about.
    uint32_t tile[32] = {};
    uint32_t macro[16] = {};
    // The returned config points into this object rather than copying the words, so the Words must
    // stay alive until creation has read them. A word edited after this call but before creation
    // is still seen.
    TiledConfig Config() const {
        TiledConfig c;
        c.tileWords = tile;
        c.macroWords = macro;
        return c;
    }
};

// The asserted result comes first in each pass because a failed creation leaves no library for the
// later checks to query.
TEST(TiledConfig, FamiliesChooseTheBackEnd) {
    struct Case {
        uint32_t family;
        uint32_t chipClass;
        uint32_t internal;
    };
    const Case cases[] = {{110, 10, 5}, {120, 11, 6}, {125, 11, 6}, {130, 11, 7}, {135, 11, 7}};
    for (const Case& c : cases) {
        TiledFixture lib(c.family, 1, 0x22010001);
        ASSERT_EQ(lib.CreateResult(), Result::Ok) << c.family;
        EXPECT_EQ(lib->ChipClass(), c.chipClass) << c.family;
        EXPECT_EQ(lib->InternalFamily(), c.internal) << c.family;
        EXPECT_NE(lib->Elements(), nullptr);
    }
    // Neighbours of the accepted families are refused too: 111 sits just above 110. An unknown
    // family gives Failed, not the BadConfiguration that bad words give.
    for (uint32_t family : {100u, 111u, 140u, 141u}) {
        TiledFixture lib(family, 1, 0x22010001);
        EXPECT_EQ(lib.CreateResult(), Result::Failed) << family;
    }
}

TEST(TiledConfig, ChipFlagsOfEachBand) {
    struct Case {
        uint32_t family, revision, flags;
    };
    // Each value joins a family bit with at most one revision bit: 0x6000 is 0x2000 for family 130
    // plus 0x4000 for its band. Revisions on both sides of a boundary pin the bands, so 125/64
    // gives 0x300 and 125/65 gives 0x500. Revisions outside the bands, such as 125/0, 125/255 and
    // 130/45, keep the family bit alone.
    const Case cases[] = {
        {110, 5, 0x3},        {110, 19, 0x3},     {110, 20, 0x5},     {110, 40, 0x9},     {110, 60, 0x11},
        {110, 70, 0x21},      {120, 19, 0x40},    {120, 20, 0xC0},    {120, 39, 0xC0},    {120, 40, 0x1040},
        {120, 60, 0x40},      {125, 0, 0x100},    {125, 1, 0x300},    {125, 64, 0x300},   {125, 65, 0x500},
        {125, 129, 0x900},    {125, 254, 0x900},  {125, 255, 0x100},  {130, 19, 0x6000},  {130, 20, 0xA000},
        {130, 45, 0x2000},    {130, 60, 0x12000}, {130, 80, 0x22000}, {130, 90, 0x42000}, {130, 100, 0x82000},
        {130, 110, 0x102000}, {135, 1, 0x202000},
    };
    for (const Case& c : cases) {
        TiledFixture lib(c.family, c.revision, 0x22010001);
        ASSERT_EQ(lib.CreateResult(), Result::Ok) << c.family << "/" << c.revision;
        EXPECT_EQ(lib->ChipFlags(), c.flags) << c.family << "/" << c.revision;
    }
}

TEST(TiledConfig, AddressConfigurationFields) {
    struct Case {
        uint32_t word, bankCode, rankCode;
        Result result;
        uint32_t interleave, row, banks, ranks;
    };
    // Interleave is 256 shifted by the field at bit 4, row size 1024 shifted by the field at bit
    // 28, banks 4 shifted by the bank code, and ranks 1 shifted by the rank code. Thus 0x20000010
    // with codes 2 and 1 gives 512, 4096, 16 and 2. Each refused case pushes one field one step
    // past its largest accepted value; its omitted expectations are zero and go unread.
    const Case cases[] = {
        {0x00000000, 0, 0, Result::Ok, 256, 1024, 4, 1}, {0x20000010, 2, 1, Result::Ok, 512, 4096, 16, 2},
        {0x10000000, 1, 0, Result::Ok, 256, 2048, 8, 1}, {0x00000020, 1, 0, Result::BadConfiguration},
        {0x30000000, 1, 0, Result::BadConfiguration},    {0x00000000, 3, 0, Result::BadConfiguration},
        {0x00000000, 1, 2, Result::BadConfiguration},
    };
    for (uint32_t family : {110u, 130u}) {
        for (const Case& c : cases) {
            Words w;
            TiledConfig config = w.Config();
            config.addrConfig = c.word;
            config.bankCode = c.bankCode;
            config.rankCode = c.rankCode;
            TiledFixture lib(family, 1, config);
            const std::string where = std::to_string(family) + " " + std::to_string(c.word);
            ASSERT_EQ(lib.CreateResult(), c.result) << where;
            // A refused configuration must already have returned its memory, while a successful
            // library still holds blocks here because the fixture is alive.
            EXPECT_EQ(lib.Allocator().live.empty(), c.result != Result::Ok) << where;
            if (c.result == Result::Ok) {
                EXPECT_EQ(lib->InterleaveBytes(), c.interleave) << where;
                EXPECT_EQ(lib->DramRowBytes(), c.row) << where;
                EXPECT_EQ(lib->BankCount(), c.banks) << where;
                // Ranks multiply the banks: 16 banks in 2 ranks make 32.
                EXPECT_EQ(lib->TotalBanks(), c.banks * c.ranks) << where;
            }
        }
    }
}

TEST(TiledConfig, MissingOrOverlongWordArraysAreRefused) {
    Words w;
    for (uint32_t family : {110u, 130u}) {
        TiledConfig c = w.Config();
        c.tileWords = nullptr;
        EXPECT_EQ(TiledFixture(family, 1, c).CreateResult(), Result::BadConfiguration) << family;
        c = w.Config();
        // One past the 32-word limit is refused; the same config with 32 then succeeds, so the
        // count alone caused the refusal.
        c.tileCount = 33;
        EXPECT_EQ(TiledFixture(family, 1, c).CreateResult(), Result::BadConfiguration) << family;
        c.tileCount = 32;
        EXPECT_EQ(TiledFixture(family, 1, c).CreateResult(), Result::Ok) << family;
    }
    TiledConfig c = w.Config();
    // The same null pointer is fatal to family 130 and harmless to 110, so the check has to stay
    // specific to the back end.
    c.macroWords = nullptr;
    EXPECT_EQ(TiledFixture(130, 1, c).CreateResult(), Result::BadConfiguration);
    EXPECT_EQ(TiledFixture(110, 1, c).CreateResult(), Result::Ok); // family 110 has no macro modes
    c = w.Config();
    c.macroCount = 17;
    EXPECT_EQ(TiledFixture(130, 1, c).CreateResult(), Result::BadConfiguration);
}

TEST(TiledConfig, TileWordsOfTheFirstLayout) {
    Words w;
    // Mode field 8, 14 and 15 name modes 16, 17 and 18; kind in bits 0-1;
    // banks 2 << 3, bank width 1 << 1, height 1 << 2, aspect 1 << 3, split
    // 64 << 5, pipe layout 9 + 1.
    const uint32_t fields = (9u << 6) | (5u << 11) | (1u << 14) | (2u << 16) | (3u << 18) | (3u << 20);
    // The mode field starts at bit 2 and is not always the mode number: 8 becomes 16, while row
    // 3's 7 stays 7.
    w.tile[0] = (8u << 2) | 2u | fields;
    w.tile[1] = (14u << 2) | 1u;
    w.tile[2] = (15u << 2);
    w.tile[3] = (7u << 2) | 3u;
    TiledConfig c = w.Config();
    c.tileCount = 0; // all 32
    TiledFixture lib(110, 1, c);
    ASSERT_EQ(lib.CreateResult(), Result::Ok);
    EXPECT_EQ(lib->TileModeCount(), 32u);
    const TileModeEntry& e = lib->Row(0);
    EXPECT_EQ(e.tileMode, 16);
    EXPECT_EQ(e.microKind, 2u);
    EXPECT_EQ(e.info.bankCount, 16u);
    EXPECT_EQ(e.info.bankTilesWide, 2u);
    EXPECT_EQ(e.info.bankTilesHigh, 4u);
    EXPECT_EQ(e.info.macroAspect, 8u);
    EXPECT_EQ(e.info.splitBytes, 2048u);
    EXPECT_EQ(e.info.pipeLayout, 10u);
    EXPECT_EQ(lib->Row(1).tileMode, 17);
    EXPECT_EQ(lib->Row(2).tileMode, 18);
    EXPECT_EQ(lib->Row(3).tileMode, 7);
    EXPECT_EQ(lib->MaxSamples(), 16u);
    // The count comes from the chip flag, although row 0 also names a pipe layout.
    EXPECT_EQ(lib->ChipPipes(), 8u); // revision 1: flag 0x2
    // Row 0 (16-thick, 16 banks): 2048 x 4 x 2 x 16 x 8 pipes, above 64 KiB.
    EXPECT_EQ(lib->CachedMaxBaseAlignment(), 2048u * 4 * 2 * 16 * 8);
    // This is 8 pipes times 256 bytes, with no bank factor, unlike the second layout's 0x2000
    // chips.
    EXPECT_EQ(lib->CachedMaxMetaBaseAlignment(), 8u * 256);
}

TEST(TiledConfig, TileAndMacroWordsOfTheSecondLayout) {
    Words w;
    // In this layout the kind sits at bit 22 instead of bit 0. For a depth row the split comes
    // from bit 11: 64 << 3 = 512.
    w.tile[0] = (4u << 2) | (9u << 6) | (3u << 11) | (2u << 22); // macro thin, depth, split 512
    // The split code at bit 11 is the same as in row 0, but a thin row ignores it and uses the
    // field at bit 25: 1 << 2 = 4.
    w.tile[1] = (4u << 2) | (9u << 6) | (3u << 11) | (1u << 22) | (2u << 25); // thin: sample split 4
    w.tile[2] = (5u << 2);
    w.tile[3] = (9u << 2);
    w.tile[4] = (2u << 2) | (1u << 22);
    // Codes 1, 2, 1 and 3 decode to width 2, height 4, aspect 2 and 16 banks. Tile row 5 stays
    // zero and so is not macro-tiled, which keeps these 16 banks out of the metadata alignment
    // below, though they do raise the base alignment.
    w.macro[5] = 1u | (2u << 2) | (1u << 4) | (3u << 6);
    TiledConfig c = w.Config();
    TiledFixture lib(130, 1, c);
    ASSERT_EQ(lib.CreateResult(), Result::Ok);
    EXPECT_EQ(lib->ChipPipes(), 8u); // pipe layout 10 of row 0
    EXPECT_EQ(lib->Row(0).info.splitBytes, 512u);
    EXPECT_EQ(lib->Row(0).info.bankCount, 0u); // banks come from the macro modes
    EXPECT_EQ(lib->Row(1).info.splitBytes, 4u);
    EXPECT_EQ(lib->Row(2).tileMode, 19);
    EXPECT_EQ(lib->Row(3).tileMode, 22);
    EXPECT_EQ(lib->Row(4).info.bankCount, 2u); // not macro-tiled: fixed settings
    EXPECT_EQ(lib->Row(4).info.splitBytes, 64u);
    EXPECT_EQ(lib.B().MacroModeCount(), 16u);
    const MacroModeEntry& m = lib.B().MacroMode(5);
    EXPECT_EQ(m.bankCount, 16u);
    EXPECT_EQ(m.bankTilesWide, 2u);
    EXPECT_EQ(m.bankTilesHigh, 4u);
    EXPECT_EQ(m.macroAspect, 2u);
    EXPECT_EQ(m.splitBytes, 64u << 5);
    // The split follows the low three bits of the index, not the word: 13 is 8 + 5, so it matches
    // mode 5 even though word 13 is zero.
    EXPECT_EQ(lib.B().MacroMode(13).splitBytes, 64u << 5);
    // 16 x 2 x 4 x 2048 x 8 pipes.
    EXPECT_EQ(lib->CachedMaxBaseAlignment(), 16u * 2 * 4 * 2048 * 8);
    // Flag 0x2000: the largest bank count of a macro mode whose row (same
    // index) is macro-tiled: rows 0-3 are, macro modes 0-3 have 2 banks.
    EXPECT_EQ(lib->CachedMaxMetaBaseAlignment(), 8u * 256 * 2);
}

TEST(TiledConfig, NoMacroRowsStillAlignTo64KiB) {
    Words w;
    for (uint32_t family : {110u, 130u}) {
        TiledFixture lib(family, 1, w.Config());
        ASSERT_EQ(lib.CreateResult(), Result::Ok);
        // The 64 KiB floor is checked for family 110 alone; for 130 the test shows that all-zero
        // words are accepted.
        if (family == 110) {
            EXPECT_EQ(lib->CachedMaxBaseAlignment(), 65536u);
        }
    }
}

TEST(TiledConfig, PipesFromChipFlagsThenFromRowZero) {
    Words w;
    // The field holds the layout number less one, so 4 means layout 5. Revision 45 has no revision
    // flag, which leaves the 2-pipe default for the row to override.
    w.tile[0] = 4u << 6; // pipe layout 5: 4 pipes
    TiledFixture withRow(130, 45, w.Config());
    ASSERT_EQ(withRow.CreateResult(), Result::Ok);
    EXPECT_EQ(withRow->ChipFlags(), 0x2000u);
    EXPECT_EQ(withRow->ChipPipes(), 4u);
    w.tile[0] = 3u << 6; // layout 4 names no pipe count: the flags' 2 pipes stand
    TiledFixture withoutRow(130, 45, w.Config());
    EXPECT_EQ(withoutRow->ChipPipes(), 2u);
}

TEST(TiledConfig, EveryFailedAllocationReturnsAllMemory) {
    for (uint32_t family : {110u, 130u}) {
        const kmt::TileWords words = kmt::LookUpTileWords(family, 1);
        // Creation makes exactly two requests: refusing either one fails it, and a refusal set for
        // the third is never reached, so that pass succeeds. A change in the number of allocations
        // must move both bounds.
        for (int failAt = 1; failAt <= 3; ++failAt) {
            // A new allocator for each pass restarts the call count that failAt is compared with.
            // It must outlive the library, whose deletion reports back to it.
            CountingAllocator allocator;
            allocator.failAt = failAt;
            TiledConfig c;
            c.tileWords = words.tileModes;
            c.macroWords = words.macroModes;
            CreateInput input = MakeTiledInput(allocator, family, 1, c);
            CreateOutput output{};
            output.size = sizeof output;
            const Result r = CreateLibrary(&input, &output);
            if (failAt <= 2) {
                EXPECT_EQ(r, Result::Failed) << family << " " << failAt;
                EXPECT_EQ(output.library, nullptr);
            } else {
                EXPECT_EQ(r, Result::Ok) << family << " " << failAt;
                // The deletion has to come before the check for live blocks, since a working
                // library still owns its memory.
                delete output.library;
            }
            EXPECT_TRUE(allocator.live.empty()) << family << " " << failAt;
        }
    }
}

} // namespace
