// Layouts of the older generations' tiled back ends against figures worked
// by hand from the layout rules, on the rows the simulated kernel driver
// programs for family 130 revision 1 (2 pipes, 256-byte interleave, 4 KiB
// rows, 8 banks).
#include "TiledFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace SurfaceAddr;
using Testing::TiledFixture;
using Testing::TiledOutput;
using Testing::TiledSurface;

constexpr uint32_t kFamily = 130;
constexpr uint32_t kRevision = 1;
constexpr uint32_t kAddrConfig = 0x22010001;

struct Expected {
    uint32_t pitch, height, slices;
    uint64_t bytes;
    TileMode mode;
    uint32_t baseAlign, pitchAlign, heightAlign;
    int32_t tileIndex;
};

void ExpectLayout(const TiledSurfaceOutput& out, const Expected& e, const std::string& where) {
    EXPECT_EQ(out.pitch, e.pitch) << where;
    EXPECT_EQ(out.height, e.height) << where;
    EXPECT_EQ(out.slices, e.slices) << where;
    EXPECT_EQ(out.bytes, e.bytes) << where;
    EXPECT_EQ(out.tileMode, int32_t(e.mode)) << where;
    EXPECT_EQ(out.baseAlign, e.baseAlign) << where;
    EXPECT_EQ(out.pitchAlign, e.pitchAlign) << where;
    EXPECT_EQ(out.heightAlign, e.heightAlign) << where;
    EXPECT_EQ(out.tileIndex, e.tileIndex) << where;
}

TEST(TiledLayout, HandWorkedSingleSampleLayouts) {
    TiledFixture lib(kFamily, kRevision, kAddrConfig);
    ASSERT_EQ(lib.CreateResult(), Result::Ok);
    struct Case {
        const char* name;
        TiledSurfaceInput in;
        Expected e;
    };
    auto with = [](TiledSurfaceInput in, uint32_t kind, uint32_t flags = 0) {
        in.microKind = kind;
        in.flags = flags;
        return in;
    };
    const Case cases[] = {
        // Element-sized base, any pitch.
        {"linear 32", TiledSurface(TileMode::Linear, 32, 100, 10), {100, 10, 1, 4000, TileMode::Linear, 4, 1, 1, -2}},
        {"linear 1 bit", TiledSurface(TileMode::Linear, 1, 100, 10), {100, 10, 1, 125, TileMode::Linear, 1, 1, 1, -2}},
        // 64 / 4 bytes = 16 elements; 16 x 4 fills one 64-element unit.
        {"padded 16x4",
         TiledSurface(TileMode::LinearPadded, 32, 16, 4),
         {16, 4, 1, 256, TileMode::LinearPadded, 256, 16, 4, 8}},
        // 104 x 32 x 4 = 13312 bytes, a multiple of the interleave.
        {"micro 100x30",
         TiledSurface(TileMode::MicroThin, 32, 100, 30),
         {104, 32, 1, 13312, TileMode::MicroThin, 256, 8, 8, 13}},
        // Row 14 at 32 bits: 256-byte tiles choose macro mode 2 (8 banks,
        // aspect 2): a 32 x 32 block, 256 x 2 pipes x 8 banks = 4 KiB base.
        {"macro 32 bits",
         TiledSurface(TileMode::MacroThin, 32, 256, 256),
         {256, 256, 1, 262144, TileMode::MacroThin, 4096, 32, 32, 14}},
        {"macro 100x30",
         TiledSurface(TileMode::MacroThin, 32, 100, 30),
         {128, 32, 1, 16384, TileMode::MacroThin, 4096, 32, 32, 14}},
        // 64-byte tiles: mode 0 (bank height 4, aspect 2), 32 x 128 block.
        {"macro 8 bits",
         TiledSurface(TileMode::MacroThin, 8, 256, 256),
         {256, 256, 1, 65536, TileMode::MacroThin, 4096, 32, 128, 14}},
        // 512-byte tiles: mode 3 (aspect 1), 16 x 64 block, 8 KiB base.
        {"macro 64 bits",
         TiledSurface(TileMode::MacroThin, 64, 256, 256),
         {256, 256, 1, 524288, TileMode::MacroThin, 8192, 16, 64, 14}},
        {"macro 128 bits",
         TiledSurface(TileMode::MacroThin, 128, 256, 256),
         {256, 256, 1, 1048576, TileMode::MacroThin, 16384, 16, 64, 14}},
        // 768-byte tiles take mode 3; the size counts 128 bits an element.
        {"macro 96 bits",
         TiledSurface(TileMode::MacroThin, 96, 256, 256),
         {256, 256, 1, 1048576, TileMode::MacroThin, 12288, 16, 64, 14}},
        // Display kind takes row 10.
        {"macro display",
         with(TiledSurface(TileMode::MacroThin, 32, 256, 256), 0),
         {256, 256, 1, 262144, TileMode::MacroThin, 4096, 32, 32, 10}},
        // A 4 x 4 surface asked to save space: the 32 x 32 macro block pads
        // too much, so the one-dimensional mode is taken.
        {"refined to micro",
         with(TiledSurface(TileMode::MacroThin, 32, 4, 4), 1, TiledFlag::OptimiseSize),
         {8, 8, 1, 256, TileMode::MicroThin, 256, 8, 8, 13}},
        // Thick 4-slice tiles of 1 KiB: mode 4, a 16 x 64 block, 16 KiB base.
        {"volume thick",
         with(TiledSurface(TileMode::MacroThick, 32, 64, 64, 8), 4, TiledFlag::Volume),
         {64, 64, 8, 131072, TileMode::MacroThick, 16384, 16, 64, 20}},
        // A cube keeps its six faces at level 0.
        {"cube",
         with(TiledSurface(TileMode::MacroThin, 32, 64, 64, 6), 1, TiledFlag::Cube),
         {64, 64, 6, 98304, TileMode::MacroThin, 4096, 32, 32, 14}},
        // The pixel height of an 8-row cap is padded like any other.
        {"auto 32 bits",
         TiledSurface(TileMode::Auto, 32, 256, 256),
         {256, 256, 1, 262144, TileMode::MacroThin, 4096, 32, 32, 10}},
    };
    for (const Case& c : cases) {
        TileInfo info{};
        TiledSurfaceOutput out = TiledOutput(&info);
        ASSERT_EQ(lib->QuerySurfaceLayout(&c.in, &out), Result::Ok) << c.name;
        ExpectLayout(out, c.e, c.name);
        EXPECT_EQ(out.sliceBytes, (c.in.flags & TiledFlag::Volume) != 0 ? c.e.bytes : c.e.bytes / c.e.slices) << c.name;
        EXPECT_EQ(out.pitchTileMax, c.e.pitch / 8 - 1) << c.name;
    }
}

TEST(TiledLayout, MacroTileSettingsComeFromTheMacroModeOfTheRow) {
    TiledFixture lib(kFamily, kRevision, kAddrConfig);
    TileInfo info{};
    TiledSurfaceOutput out = TiledOutput(&info);
    const TiledSurfaceInput in = TiledSurface(TileMode::MacroThin, 32, 256, 256);
    ASSERT_EQ(lib->QuerySurfaceLayout(&in, &out), Result::Ok);
    EXPECT_EQ(out.macroModeIndex, 2);
    EXPECT_EQ(info.bankCount, 8u);
    EXPECT_EQ(info.bankTilesWide, 1u);
    EXPECT_EQ(info.bankTilesHigh, 1u);
    EXPECT_EQ(info.macroAspect, 2u);
    EXPECT_EQ(info.splitBytes, 512u); // sample split 2 x 256-byte tiles
    EXPECT_EQ(info.pipeLayout, 1u);
    EXPECT_EQ(out.blockWidth, 32u);
    EXPECT_EQ(out.blockHeight, 32u);
    // The row's equation covers the same block.
    EXPECT_GE(out.equationIndex, 0);
    EXPECT_EQ(out.equationIndex, lib->EquationIndex(2, uint32_t(out.tileIndex)));
}

TEST(TiledLayout, SamplesFormatsMipsAndStereo) {
    TiledFixture lib(kFamily, kRevision, kAddrConfig);
    {
        // Two samples: 512-byte tiles, mode 3, no aspect raise: 16 x 64.
        TiledSurfaceInput in = TiledSurface(TileMode::MacroThin, 32, 64, 64);
        in.samples = 2;
        TiledSurfaceOutput out = TiledOutput();
        ASSERT_EQ(lib->QuerySurfaceLayout(&in, &out), Result::Ok);
        ExpectLayout(out, {64, 64, 1, 32768, TileMode::MacroThin, 8192, 16, 64, 14}, "2 samples");
        EXPECT_EQ(out.samples, 2u);
    }
    for (uint32_t samples : {4u, 8u}) {
        // Row 14 splits after 2 x 256 bytes: the tiles stay 512 bytes, mode
        // 3, whatever the sample count.
        TiledSurfaceInput in = TiledSurface(TileMode::MacroThin, 32, 64, 64);
        in.samples = samples;
        TiledSurfaceOutput out = TiledOutput();
        ASSERT_EQ(lib->QuerySurfaceLayout(&in, &out), Result::Ok) << samples;
        EXPECT_EQ(out.macroModeIndex, 3) << samples;
        EXPECT_EQ(out.baseAlign, 512u * 2 * 8) << samples;
        EXPECT_EQ(out.bytes, 64u * 64 * 4 * samples) << samples;
    }
    {
        // Format 49 (4 x 4 blocks of 64 bits) at 10 x 7: 3 x 2 elements.
        TiledSurfaceInput in = TiledSurface(TileMode::Linear, 0, 10, 7);
        in.format = 49;
        TiledSurfaceOutput out = TiledOutput();
        ASSERT_EQ(lib->QuerySurfaceLayout(&in, &out), Result::Ok);
        EXPECT_EQ(out.pitch, 3u);
        EXPECT_EQ(out.height, 2u);
        EXPECT_EQ(out.bitsPerElement, 64u);
        EXPECT_EQ(out.bytes, 48u);
        EXPECT_EQ(out.pixelPitch, 12u);
        EXPECT_EQ(out.pixelHeight, 8u);
    }
    {
        // A zero height with a format is one row of blocks, never an empty
        // surface reported as laid out.
        TiledSurfaceInput in = TiledSurface(TileMode::Linear, 0, 10, 0);
        in.format = 49;
        TiledSurfaceOutput out = TiledOutput();
        ASSERT_EQ(lib->QuerySurfaceLayout(&in, &out), Result::Ok);
        EXPECT_EQ(out.height, 1u);
        EXPECT_EQ(out.bytes, 24u);
    }
    {
        // A cube at level 2: 16 x 16 is below the 32 x 32 block, so it is
        // laid out one-dimensionally, and its 6 faces pad to 8.
        TiledSurfaceInput in = TiledSurface(TileMode::MacroThin, 32, 16, 16, 6);
        in.flags = TiledFlag::Cube;
        in.mipLevel = 2;
        TiledSurfaceOutput out = TiledOutput();
        ASSERT_EQ(lib->QuerySurfaceLayout(&in, &out), Result::Ok);
        ExpectLayout(out, {16, 16, 8, 8192, TileMode::MicroThin, 256, 8, 8, 13}, "cube mip 2");
    }
    {
        // Mip 3 of a 100-wide image: 12 rounded to 16.
        TiledSurfaceInput in = TiledSurface(TileMode::Linear, 32, 0, 1);
        in.mipLevel = 3;
        in.baseWidth = 100;
        TiledSurfaceOutput out = TiledOutput();
        ASSERT_EQ(lib->QuerySurfaceLayout(&in, &out), Result::Ok);
        EXPECT_EQ(out.pitch, 16u);
    }
    {
        StereoInfo stereo{};
        TiledSurfaceInput in = TiledSurface(TileMode::MacroThin, 32, 64, 64);
        in.flags = TiledFlag::Stereo;
        TiledSurfaceOutput out = TiledOutput();
        out.stereo = &stereo;
        ASSERT_EQ(lib->QuerySurfaceLayout(&in, &out), Result::Ok);
        EXPECT_EQ(stereo.eyeHeight, 64u);
        EXPECT_EQ(stereo.rightOffset, 16384u);
        EXPECT_EQ(out.height, 128u);
        EXPECT_EQ(out.bytes, 32768u);
    }
}

TEST(TiledLayout, RefusedInputs) {
    TiledFixture lib(kFamily, kRevision, kAddrConfig);
    struct Case {
        const char* name;
        TiledSurfaceInput in;
        Result expected;
    };
    auto change = [](auto edit) {
        TiledSurfaceInput in = TiledSurface(TileMode::MacroThin, 32, 64, 64);
        edit(in);
        return in;
    };
    const Case cases[] = {
        {"thick with samples", change([](auto& in) { in.tileMode = 7, in.samples = 4; }), Result::InvalidInput},
        {"mode 26", change([](auto& in) { in.tileMode = 26; }), Result::InvalidInput},
        {"mode -1", change([](auto& in) { in.tileMode = -1; }), Result::InvalidInput},
        {"reserved mode 5", change([](auto& in) { in.tileMode = 5; }), Result::InvalidInput},
        {"129 bits", change([](auto& in) { in.bitsPerPixel = 129; }), Result::InvalidInput},
        {"128 bits", change([](auto& in) { in.bitsPerPixel = 128; }), Result::Ok},
        {"no bits", change([](auto& in) { in.bitsPerPixel = 0; }), Result::InvalidInput},
        {"auto at mip 1", change([](auto& in) { in.tileMode = 25, in.mipLevel = 1; }), Result::InvalidInput},
        {"record size", change([](auto& in) { in.size = 84; }), Result::RecordSizeMismatch},
        {"fragments over samples", change([](auto& in) { in.fragments = 2; }), Result::InvalidInput},
        {"16 samples", change([](auto& in) { in.samples = 16; }), Result::InvalidInput},
        {"8 samples", change([](auto& in) { in.samples = 8; }), Result::Ok},
        {"unknown format", change([](auto& in) { in.format = 9999; }), Result::InvalidInput},
        {"width 2^30", change([](auto& in) { in.tileMode = 0, in.width = 1u << 30; }), Result::Ok},
        {"width 2^30 + 1", change([](auto& in) { in.width = (1u << 30) + 1; }), Result::InvalidInput},
        // 2^30 x 2^30 x 2^30 elements of 16 bytes do not fit in 64 bits.
        {"size overflow",
         change([](auto& in) { in.tileMode = 0, in.bitsPerPixel = 128, in.width = in.height = in.slices = 1u << 30; }),
         Result::InvalidInput},
    };
    for (const Case& c : cases) {
        TiledSurfaceOutput out = TiledOutput();
        EXPECT_EQ(lib->QuerySurfaceLayout(&c.in, &out), c.expected) << c.name;
    }
    TiledSurfaceInput in = TiledSurface(TileMode::MacroThin, 32, 64, 64);
    TiledSurfaceOutput shortOut = TiledOutput();
    shortOut.size = 140;
    EXPECT_EQ(lib->QuerySurfaceLayout(&in, &shortOut), Result::RecordSizeMismatch);
    EXPECT_EQ(lib->QuerySurfaceLayout(nullptr, &shortOut), Result::InvalidInput);
}

TEST(TiledLayout, CallerTileSettingsAreCheckedAndNeverWritten) {
    TiledFixture lib(kFamily, kRevision, kAddrConfig);
    // An aspect above the bank count is refused.
    TileInfo bad{4, 1, 1, 8, 256, 1};
    TiledSurfaceInput in = TiledSurface(TileMode::MacroThin, 32, 64, 64);
    in.tileInfo = &bad;
    TiledSurfaceOutput out = TiledOutput();
    EXPECT_EQ(lib->QuerySurfaceLayout(&in, &out), Result::InvalidInput);
    // Settings that the interleave raises are raised in the output only.
    TileInfo given{8, 1, 1, 1, 64, 1};
    const TileInfo copy = given;
    TileInfo used{};
    in = TiledSurface(TileMode::MacroThin, 8, 256, 256);
    in.tileInfo = &given;
    out = TiledOutput(&used);
    ASSERT_EQ(lib->QuerySurfaceLayout(&in, &out), Result::Ok);
    EXPECT_EQ(std::memcmp(&given, &copy, sizeof given), 0);
    EXPECT_EQ(used.bankTilesHigh, 4u); // 256 / 64-byte tiles
    EXPECT_EQ(used.macroAspect, 2u); // 256 / (64 x 2 pipes)
}

} // namespace
