// Which row of the kernel driver's table a surface takes, the bank settings
// the second back end's macro modes give it, and the tile-mode rewrites.
#include "TiledFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace SurfaceAddr;
using Testing::TiledConfig;
using Testing::TiledFixture;
using Testing::TiledOutput;
using Testing::TiledSurface;

// Returns the table row that SelectTileIndex picks for a 64 x 64 surface, or -1 or -2 where the
// cases below expect no row. The TileInfo is local to the call, so a test that needs more than the
// row passes keep and gets a copy of the output, as the sparse test does to read resultFlags.
int32_t RowOf(const TiledLib& lib, TileMode mode, uint32_t flags, uint32_t bits, uint32_t samples,
              MicroKind kind = MicroKind::Thin, TiledSurfaceOutput* keep = nullptr) {
    TileInfo info{};
    TiledSurfaceOutput out = TiledOutput(&info);
    // With -1 set beforehand, a selection that leaves an index unwritten cannot pass for a choice
    // of row 0.
    out.tileIndex = -1;
    out.macroModeIndex = -1;
    lib.SelectTileIndex(int32_t(mode), flags, bits, 64, 64, samples, nullptr, &info, uint32_t(kind), &out);
    if (keep != nullptr) {
        *keep = out;
    }
    return out.tileIndex;
}

// Runs the first back end's choice over mode, flags, element size, sample count and micro kind.
// Each expected row depends on the register tables of family 110 revision 1, so the numbers hold
// for this fixture only.
TEST(TiledRows, FirstBackEndTable) {
    TiledFixture lib(110, 1, 0x02011003);
    ASSERT_EQ(lib.CreateResult(), Result::Ok);
    struct Case {
        TileMode mode;
        uint32_t flags, bits, samples;
        MicroKind kind;
        int32_t row;
    };
    // One mode spreads over many rows: plain MacroThin takes 16 at 32 bits and 17 at 64, while 24
    // bits has no row and gives -1. An Fmask of 8 bits with 4 samples lands on 16, the row of a
    // plain 32-bit surface. Linear surfaces use no row and give -2, but LinearPadded has row 8.
    const Case cases[] = {
        {TileMode::MacroThin, 0, 32, 1, MicroKind::Thin, 16},
        {TileMode::MacroThin, 0, 64, 1, MicroKind::Thin, 17},
        {TileMode::MacroThin, 0, 24, 1, MicroKind::Thin, -1},
        {TileMode::MacroThin, 0, 8, 1, MicroKind::Display, 10},
        {TileMode::MacroThin, 0, 64, 1, MicroKind::Display, 12},
        {TileMode::MacroThin, TiledFlag::Fmask, 8, 4, MicroKind::Thin, 16},
        {TileMode::MacroThin, TiledFlag::Depth, 32, 1, MicroKind::Thin, 3},
        {TileMode::MacroThin, TiledFlag::Depth | 0x100, 32, 4, MicroKind::Thin, 1},
        {TileMode::MacroThin, TiledFlag::Stencil | 0x100, 8, 1, MicroKind::Thin, 0},
        {TileMode::MacroThin, TiledFlag::Sparse | TiledFlag::Depth, 16, 1, MicroKind::Thin, 3},
        {TileMode::MacroThin, TiledFlag::Sparse, 128, 1, MicroKind::Thin, 25},
        {TileMode::MacroThick, TiledFlag::Sparse, 8, 1, MicroKind::Thin, 26},
        {TileMode::MacroThin, TiledFlag::Sparse, 64, 2, MicroKind::Thin, 30},
        {TileMode::MacroThick, 0, 32, 1, MicroKind::Thin, 20},
        {TileMode::MacroThicker, 0, 32, 1, MicroKind::Thin, 19},
        {TileMode::LinearPadded, 0, 32, 1, MicroKind::Thin, 8},
        {TileMode::Linear, 0, 32, 1, MicroKind::Thin, -2},
        {TileMode::MicroThin, TiledFlag::Depth, 32, 1, MicroKind::Thin, 4},
        {TileMode::MicroThin, 0, 32, 1, MicroKind::Display, 9},
        {TileMode::MicroThin, 0, 32, 1, MicroKind::Thin, 13},
        {TileMode::MicroThick, 0, 32, 1, MicroKind::Thin, 18},
    };
    for (const Case& c : cases) {
        // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the message
        // identifies the case by its inputs.
        EXPECT_EQ(RowOf(*lib, c.mode, c.flags, c.bits, c.samples, c.kind), c.row)
            << int(c.mode) << " flags " << c.flags << " bits " << c.bits;
    }
}

// The same check for the second back end, where the micro kind picks the row as much as the mode
// does: MicroThin at 32 bits goes to 9 for Display, 13 for Thin and 27 for Rotated, and MacroThick
// to 20 for Thick but 24 for Thin.
TEST(TiledRows, SecondBackEndTable) {
    TiledFixture lib(130, 1, 0x22010001);
    ASSERT_EQ(lib.CreateResult(), Result::Ok);
    struct Case {
        TileMode mode;
        uint32_t flags, bits, samples;
        MicroKind kind;
        int32_t row;
    };
    // Texture-compatible depth follows the tile's bytes, doubling from row to row: 16 x 1 x 1 x 8
    // = 128 gives row 1, and 32 bits with 4 samples makes 1024 and row 4. Without that flag the
    // 32-bit depth cases follow the sample count instead: 1, 4 and 8 samples give rows 0, 1 and 2.
    const Case cases[] = {
        // Texture-compatible depth: 32 bits x 1 x 1 x 8 = 256 -> row 2.
        {TileMode::MacroThin, TiledFlag::Depth | TiledFlag::TextureCompatible, 32, 1, MicroKind::Thin, 2},
        {TileMode::MacroThin, TiledFlag::Depth | TiledFlag::TextureCompatible, 16, 1, MicroKind::Thin, 1},
        {TileMode::MacroThin, TiledFlag::Depth | TiledFlag::TextureCompatible, 32, 4, MicroKind::Thin, 4},
        {TileMode::MacroThin, TiledFlag::Depth, 32, 1, MicroKind::Thin, 0},
        {TileMode::MacroThin, TiledFlag::Depth, 32, 4, MicroKind::Thin, 1},
        {TileMode::MacroThin, TiledFlag::Depth, 32, 8, MicroKind::Thin, 2},
        {TileMode::MicroThin, TiledFlag::Depth, 32, 1, MicroKind::Thin, 5},
        {TileMode::SparseWrapThin, TiledFlag::Depth, 32, 1, MicroKind::Thin, 6},
        {TileMode::MicroThin, 0, 32, 1, MicroKind::Display, 9},
        {TileMode::MacroThin, 0, 32, 1, MicroKind::Display, 10},
        {TileMode::SparseWrapThin, 0, 32, 1, MicroKind::Display, 11},
        {TileMode::MicroThin, 0, 32, 1, MicroKind::Thin, 13},
        {TileMode::MacroThin, 0, 32, 1, MicroKind::Thin, 14},
        {TileMode::MacroThinRotating, 0, 32, 1, MicroKind::Display, 15},
        {TileMode::SparseWrapThin, 0, 32, 1, MicroKind::Thin, 16},
        {TileMode::MicroThick, 0, 32, 1, MicroKind::Thick, 19},
        {TileMode::MicroThick, 0, 32, 1, MicroKind::Thin, 18},
        {TileMode::MacroThick, 0, 32, 1, MicroKind::Thick, 20},
        {TileMode::MacroThick, 0, 32, 1, MicroKind::Thin, 24},
        {TileMode::MacroThickRotating, 0, 32, 1, MicroKind::Thick, 21},
        {TileMode::MacroThicker, 0, 32, 1, MicroKind::Thick, 25},
        {TileMode::MacroThickerRotating, 0, 32, 1, MicroKind::Thick, 26},
        {TileMode::SparseWrapThick, 0, 32, 1, MicroKind::Thick, 22},
        {TileMode::MicroThin, 0, 32, 1, MicroKind::Rotated, 27},
        {TileMode::MacroThin, 0, 32, 1, MicroKind::Rotated, 28},
        {TileMode::SparseWrapThin, 0, 32, 1, MicroKind::Rotated, 29},
        {TileMode::SparseThin, 0, 32, 1, MicroKind::Rotated, 30},
        {TileMode::LinearPadded, 0, 32, 1, MicroKind::Thin, 8},
        {TileMode::Linear, 0, 32, 1, MicroKind::Thin, -2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RowOf(*lib, c.mode, c.flags, c.bits, c.samples, c.kind), c.row)
            << int(c.mode) << " flags " << c.flags << " bits " << c.bits << " samples " << c.samples;
    }
}

// Builds a table by hand in which only the bank height decides whether sparse row 16 makes exactly
// 64 KiB. If it does not, the choice moves on to row 17 and reports PipesDiffer; if it does, row
// 16 stays and the flag is clear.
TEST(TiledRows, SparseRowsThatMiss64KiBTakeTheNextRow) {
    // 8 pipes; rows 16 and 17 both sparse and thin. At 32 bits row 16's
    // tiles (256 bytes, macro mode 10: 16 banks x 4 high) make
    // 4 x 8 x 4 x 1 x 16 x 64 = 131072 bytes, not 64 KiB.
    uint32_t tile[32] = {};
    uint32_t macro[16] = {};
    tile[0] = 9u << 6;
    // Rows 16 and 17 carry the same fields except for bit 25, so the test can tell them apart only
    // by the returned index.
    tile[16] = (5u << 2) | (9u << 6) | (1u << 22);
    tile[17] = (5u << 2) | (9u << 6) | (1u << 22) | (1u << 25);
    // The field at bit 2 is the power of two of the bank height, so 2 means 4 high here and the 1
    // written later means 2 high. The field at bit 6 stays at 3, 16 banks, in both halves of the
    // test.
    macro[10] = (2u << 2) | (3u << 6);
    TiledConfig c;
    c.tileWords = tile;
    c.macroWords = macro;
    TiledFixture lib(130, 20, c);
    ASSERT_EQ(lib.CreateResult(), Result::Ok);
    ASSERT_EQ(lib->ChipPipes(), 8u);
    TiledSurfaceOutput out{};
    EXPECT_EQ(RowOf(*lib, TileMode::SparseWrapThin, 0, 32, 1, MicroKind::Thin, &out), 17);
    EXPECT_NE(out.resultFlags & TiledResult::PipesDiffer, 0u);
    // 16 banks x 2 high: 4 x 8 x 2 x 1 x 16 x 64 = 64 KiB, row 16 stands.
    macro[10] = (1u << 2) | (3u << 6);
    // The changed macro word reaches the library through a second fixture made from the same
    // config, which still refers to the two local arrays.
    TiledFixture exact(130, 20, c);
    EXPECT_EQ(RowOf(*exact, TileMode::SparseWrapThin, 0, 32, 1, MicroKind::Thin, &out), 16);
    EXPECT_EQ(out.resultFlags & TiledResult::PipesDiffer, 0u);
}

// MacroModeOfIndex returns the macro mode for a row and fills in its bank settings. The mode
// follows from the bytes of one tile, capped by the row's split, and negative results mark rows
// that have no macro mode.
TEST(TiledRows, MacroModeOfARowFollowsItsTileBytes) {
    TiledFixture lib(130, 1, 0x22010001); // 4 KiB rows; row 4 a depth row split at 2 KiB
    ASSERT_EQ(lib.CreateResult(), Result::Ok);
    ASSERT_EQ(lib->Row(4).info.splitBytes, 2048u);
    TileInfo info{};
    // Modes count up from 64 bytes in powers of two, so 64 is mode 0, 128 is mode 1 and 256 is
    // mode 2.
    EXPECT_EQ(lib->MacroModeOfIndex(4, 0, 32, 1, &info, nullptr, nullptr), 2); // min(2048, 256) = 256
    // The reported split stays the row's own 2048 even though the tile holds only 256 bytes; the
    // cap is used for choosing the mode alone.
    EXPECT_EQ(info.splitBytes, 2048u);
    // Sparse surfaces use the upper half of the 16 macro modes: 2 + 8 = 10.
    EXPECT_EQ(lib->MacroModeOfIndex(4, TiledFlag::Sparse, 32, 1, &info, nullptr, nullptr), 10);
    // A colour row's split is a sample count: 2 x 256 bytes.
    EXPECT_EQ(lib->MacroModeOfIndex(14, 0, 32, 4, &info, nullptr, nullptr), 3);
    // At 4 samples the tile holds 4 x 256 = 1024 bytes, so the 512-byte split is the smaller value
    // and gives mode 3.
    EXPECT_EQ(info.splitBytes, 512u);
    // Rows that are not macro-tiled give their own settings and -3.
    int32_t mode = -1;
    // The mode starts at -1 so that the check below proves the call wrote it.
    EXPECT_EQ(lib->MacroModeOfIndex(13, 0, 32, 1, &info, &mode, nullptr), -3);
    EXPECT_EQ(mode, int32_t(TileMode::MicroThin));
    EXPECT_EQ(info.bankCount, 2u);
    // The table ends at row 31, so 32 is the first index past it and gives -1, distinct from the
    // -3 of a valid row without macro tiling.
    EXPECT_EQ(lib->MacroModeOfIndex(32, 0, 32, 1, &info, nullptr, nullptr), -1);
}

// Looks settings up by an index the caller already holds. The loop covers what both back ends
// share, and the blocks after it cover where they differ.
TEST(TiledRows, TileInfoOfIndex) {
    for (uint32_t family : {110u, 130u}) {
        TiledFixture lib(family, 1, 0x22010001, 1u << 2); // creation flag: use tile indices
        ASSERT_EQ(lib.CreateResult(), Result::Ok);
        TileInfo info{};
        int32_t mode = -5;
        // Index -2 is the value a linear surface gets from the row choice, so it is accepted
        // although it names no row, and it answers with 2 banks and a 64-byte split.
        EXPECT_EQ(lib->TileInfoOfIndex(32, -2, -1, &info, &mode, nullptr), Result::Ok);
        EXPECT_EQ(info.bankCount, 2u);
        EXPECT_EQ(info.splitBytes, 64u);
        // The first index past the table is refused by both families, also with no mode or kind
        // output to fill.
        EXPECT_EQ(lib->TileInfoOfIndex(32, 32, 2, &info, nullptr, nullptr), Result::InvalidInput) << family;
        EXPECT_EQ(lib->TileInfoOfIndex(32, 14, 2, &info, &mode, nullptr), Result::Ok) << family;
        EXPECT_EQ(mode, int32_t(TileMode::MacroThin));
    }
    TiledFixture b(130, 1, 0x22010001, 1u << 2);
    TileInfo info{};
    // Second back end: a colour row's split is bits x thickness x 8 x its
    // sample split (32 x 8 x 2 = 512), and a macro mode outside the table
    // names nothing.
    ASSERT_EQ(b->TileInfoOfIndex(32, 14, 2, &info, nullptr, nullptr), Result::Ok);
    EXPECT_EQ(info.splitBytes, 512u);
    EXPECT_EQ(info.macroAspect, 2u);
    // There are 16 macro modes, 0 to 15, so 16 is the first value outside the table.
    EXPECT_EQ(b->TileInfoOfIndex(32, 14, 16, &info, nullptr, nullptr), Result::InvalidInput);
    // The first back end refuses a macro row without an output.
    TiledFixture a(110, 1, 0x22010001, 1u << 2);
    EXPECT_EQ(a->TileInfoOfIndex(32, 14, -3, nullptr, nullptr, nullptr), Result::InvalidInput);
    // Row 13 is the one a plain MicroThin surface takes in the first table, so the lookup succeeds
    // without a place for bank settings.
    EXPECT_EQ(a->TileInfoOfIndex(32, 13, -3, nullptr, nullptr, nullptr), Result::Ok);
}

// DegradeTileMode replaces a mode by one that the back end can use. The first back end turns
// SparseWrapThin and the thick sparse modes into macro modes but keeps SparseThin and its rotating
// form; the second folds sparse modes into the SparseWrap pair and, for some formats, makes thick
// modes thin while keeping their rotation.
TEST(TiledRows, ModeRewrites) {
    TiledFixture a(110, 1, 0x02011003);
    TiledFixture b(130, 1, 0x22010001);
    struct Case {
        TiledLib* lib;
        TileMode in;
        uint32_t format;
        TileMode out;
    };
    const Case cases[] = {
        {&*a, TileMode::SparseWrapThin, 0, TileMode::MacroThin},
        {&*a, TileMode::SparseThick, 0, TileMode::MacroThick},
        {&*a, TileMode::SparseThickRotating, 0, TileMode::MacroThickRotating},
        {&*a, TileMode::SparseThin, 0, TileMode::SparseThin},
        {&*a, TileMode::SparseThinRotating, 0, TileMode::SparseThinRotating},
        {&*b, TileMode::SparseThinRotating, 0, TileMode::SparseWrapThin},
        {&*b, TileMode::SparseThick, 0, TileMode::SparseWrapThick},
        {&*b, TileMode::MacroThicker, 50, TileMode::MacroThin},
        {&*b, TileMode::MacroThickerRotating, 28, TileMode::MacroThinRotating},
        {&*b, TileMode::MacroThick, 30, TileMode::MacroThick},
    };
    for (const Case& c : cases) {
        // The call rewrites the input in place, so each case starts from a fresh one.
        TiledSurfaceInput in = TiledSurface(c.in, 32, 64, 64);
        in.format = c.format;
        c.lib->DegradeTileMode(&in);
        EXPECT_EQ(in.tileMode, int32_t(c.out)) << int(c.in) << " format " << c.format;
    }
    // 8-thick at 128 bits with 2 KiB rows: 8192-byte micro tiles, half of
    // them still too big: the thin mode.
    TiledConfig config;
    const kmt::TileWords words = kmt::LookUpTileWords(130, 1);
    config.tileWords = words.tileModes;
    config.macroWords = words.macroModes;
    config.addrConfig = 0x10000000;
    TiledFixture rows2k(130, 1, config);
    EXPECT_EQ(rows2k->DegradeThickMode(int32_t(TileMode::MacroThicker), 128), int32_t(TileMode::MacroThin));
    // At 64 bits the 8-thick micro tile takes 4096 bytes. Half of that, the 4-thick tile, just
    // fits a 2048-byte row, so only one step down is needed.
    EXPECT_EQ(rows2k->DegradeThickMode(int32_t(TileMode::MacroThicker), 64), int32_t(TileMode::MacroThick));
    // At 32 bits the 8-thick tile is exactly 2048 bytes. A tile that equals the row size still
    // fits, so the mode stays.
    EXPECT_EQ(rows2k->DegradeThickMode(int32_t(TileMode::MacroThicker), 32), int32_t(TileMode::MacroThicker));
}

TEST(TiledRows, ThickLevelsBelowFourSlices) {
    // Level 1 of a one-dimensional thick surface with 2 slices: the first
    // back end thins it, the second keeps it and pads the slices to 4.
    struct Case {
        uint32_t family;
        uint32_t addrConfig;
        TileMode mode;
        uint32_t slices;
        uint64_t bytes;
    };
    // The sizes follow from the slices: 16 x 16 texels of 4 bytes are 1024 bytes a slice, which
    // makes 2048 for the 2 slices kept and 4096 for the 4 padded ones.
    const Case cases[] = {{110, 0x02011003, TileMode::MicroThin, 2, 2048},
                          {130, 0x22010001, TileMode::MicroThick, 4, 4096}};
    for (const Case& c : cases) {
        TiledFixture lib(c.family, 1, c.addrConfig);
        TiledSurfaceInput in = TiledSurface(TileMode::MicroThick, 32, 16, 16, 2);
        // The 16 x 16 size is taken as that of level 1 itself; the expected bytes show that it is
        // not halved again.
        in.mipLevel = 1;
        in.microKind = uint32_t(MicroKind::Thick);
        TiledSurfaceOutput out = TiledOutput();
        ASSERT_EQ(lib->QuerySurfaceLayout(&in, &out), Result::Ok) << c.family;
        EXPECT_EQ(out.tileMode, int32_t(c.mode)) << c.family;
        EXPECT_EQ(out.slices, c.slices) << c.family;
        EXPECT_EQ(out.bytes, c.bytes) << c.family;
    }
}

// Checks a whole layout query on the first back end: row, alignments and size for two element
// sizes whose rows have different bank shapes but the same base alignment.
TEST(TiledRows, FirstBackEndLayouts) {
    // Family 110 revision 1: 8 pipes, 256-byte interleave, 1 KiB rows.
    TiledFixture lib(110, 1, 0x02011003);
    struct Case {
        uint32_t bits;
        int32_t row;
        uint32_t pitchAlign, heightAlign, baseAlign;
        uint64_t bytes;
    };
    // 32 bits: row 16 (bank height 1, aspect 1), 256-byte tiles: a 64 x 64
    // block over 8 pipes and 8 banks, 256 x 8 x 8 = 16 KiB base. 8 bits:
    // row 14 (bank height 4, aspect 2), 64-byte tiles: 128 x 128.
    const Case cases[] = {{32, 16, 64, 64, 16384, 262144}, {8, 14, 128, 128, 16384, 65536}};
    // The 8-bit block is 8 x 8 pipes x aspect 2 = 128 wide and 8 x 4 x 8 banks / 2 = 128 high,
    // with a base of 64 x 4 x 8 x 8 = 16 KiB. As 256 is a multiple of both block sizes, neither
    // surface is padded: 256 x 256 x 4 = 262144 bytes and 256 x 256 x 1 = 65536.
    for (const Case& c : cases) {
        TiledSurfaceInput in = TiledSurface(TileMode::MacroThin, c.bits, 256, 256);
        TiledSurfaceOutput out = TiledOutput();
        ASSERT_EQ(lib->QuerySurfaceLayout(&in, &out), Result::Ok) << c.bits;
        EXPECT_EQ(out.tileIndex, c.row) << c.bits;
        EXPECT_EQ(out.pitchAlign, c.pitchAlign) << c.bits;
        EXPECT_EQ(out.heightAlign, c.heightAlign) << c.bits;
        EXPECT_EQ(out.baseAlign, c.baseAlign) << c.bits;
        EXPECT_EQ(out.bytes, c.bytes) << c.bits;
        // This back end reports -3 for macro-tiled surfaces too, so the value here does not mean
        // that the row lacks macro tiling.
        EXPECT_EQ(out.macroModeIndex, -3) << c.bits;
    }
}

} // namespace
