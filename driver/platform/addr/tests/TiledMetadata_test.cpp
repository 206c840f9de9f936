// Metadata of tiled surfaces against figures worked by hand: depth and
// colour-mask metadata sizes, the colour-mask block limit at its edge, and
// fragment masks.
#include "TiledFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace SurfaceAddr;
using Testing::TiledFixture;

TiledDepthMetaInput DepthMeta(uint32_t flags, uint32_t pitch, uint32_t height, uint32_t slices, const TileInfo* info) {
    return {sizeof(TiledDepthMetaInput), flags, pitch, height, slices, 0, 8, 8, info, -1, -1};
}

TiledColorMaskInput ColorMask(uint32_t pitch, uint32_t height, const TileInfo* info) {
    return {sizeof(TiledColorMaskInput), 0, pitch, height, 1, 0, info, -1, -1};
}

TEST(TiledMetadata, FragmentMaskBitsAndSamples) {
    struct Case {
        uint32_t samples, fragments;
        bool resolved;
        uint32_t bits, samplesOut;
    };
    const Case cases[] = {
        {8, 8, false, 4, 8}, {8, 8, true, 32, 1}, {16, 1, false, 1, 16}, {16, 1, true, 16, 1},   {2, 2, false, 1, 8},
        {4, 0, false, 2, 4}, {4, 2, true, 8, 1},  {8, 4, false, 4, 8},   {16, 16, false, 0, 16}, {4, 1, true, 8, 1},
    };
    for (const Case& c : cases) {
        uint32_t samples = 0;
        EXPECT_EQ(TiledLib::FmaskBitsAndSamples(c.samples, c.fragments, c.resolved, &samples), c.bits)
            << c.samples << "/" << c.fragments << " " << c.resolved;
        EXPECT_EQ(samples, c.samplesOut) << c.samples << "/" << c.fragments << " " << c.resolved;
    }
}

TEST(TiledMetadata, DepthMetadata) {
    // 4 pipes: a 1024 x 1024 image's 32-bit blocks fill 65536 bytes, already
    // a multiple of 4 x 2048.
    TiledFixture four(125, 1, 0x22010001);
    ASSERT_EQ(four->ChipPipes(), 4u);
    uint64_t slice = 0;
    EXPECT_EQ(four->DepthMetaSize(1024, 1024, 32, 1, &slice), 65536u);
    EXPECT_EQ(slice, 65536u);

    // 2 pipes: 512 units of 8 pixels fold to 32 across and 16 pipe rows down,
    // a 256 x 256 block; 1000 x 600 pads to 1024 x 768.
    TiledFixture two(130, 1, 0x22010001);
    const TileInfo info{8, 1, 1, 2, 512, 1};
    TiledDepthMetaInput in = DepthMeta(0, 1000, 600, 1, &info);
    TiledDepthMetaOutput out{};
    out.size = sizeof out;
    ASSERT_EQ(two->ComputeDepthMetaInfo(&in, &out), Result::Ok);
    EXPECT_EQ(out.blockWidth, 256u);
    EXPECT_EQ(out.blockHeight, 256u);
    EXPECT_EQ(out.pitch, 1024u);
    EXPECT_EQ(out.height, 768u);
    EXPECT_EQ(out.bytes, 49152u);
    EXPECT_EQ(out.baseAlign, 512u);
    EXPECT_EQ(out.bitsPerBlock, 32u);
    // Macro-tile blocks: 32 x 32 on pipe layout 1.
    in.macroBlock = 1;
    ASSERT_EQ(two->ComputeDepthMetaInfo(&in, &out), Result::Ok);
    EXPECT_EQ(out.blockWidth, 32u);
    EXPECT_EQ(out.pitch, 1024u);
    EXPECT_EQ(out.height, 608u);

    // Unblocked: 4 bytes per 64 pixels, aligned to 2 pipes x 256 x 8 banks.
    in = DepthMeta(1, 64, 64, 1, &info);
    ASSERT_EQ(two->ComputeDepthMetaInfo(&in, &out), Result::Ok);
    EXPECT_EQ(out.baseAlign, 4096u);
    EXPECT_EQ(out.bytes, 4096u);
    EXPECT_EQ(out.sliceBytes, 4096u);
    EXPECT_EQ(out.slicesAligned, 0u);
    in = DepthMeta(1, 64, 64, 3, &info);
    ASSERT_EQ(two->ComputeDepthMetaInfo(&in, &out), Result::Ok);
    EXPECT_EQ(out.sliceBytes, 256u);
    EXPECT_EQ(out.bytes, 4096u);
    EXPECT_EQ(out.slicesUnaligned, 1u);
    in = DepthMeta(3, 64, 64, 3, &info);
    ASSERT_EQ(two->ComputeDepthMetaInfo(&in, &out), Result::Ok);
    EXPECT_EQ(out.bytes, 768u) << "size not aligned";
    // Without settings or a row the bank count is unknown.
    in = DepthMeta(1, 64, 64, 1, nullptr);
    EXPECT_EQ(two->ComputeDepthMetaInfo(&in, &out), Result::InvalidInput);
    // Extents past 2^30 and sizes past 64 bits are refused, never wrapped.
    in = DepthMeta(0, 1u << 30, 1u << 30, 1, &info);
    EXPECT_EQ(two->ComputeDepthMetaInfo(&in, &out), Result::Ok);
    in.pitch = (1u << 30) + 1;
    EXPECT_EQ(two->ComputeDepthMetaInfo(&in, &out), Result::InvalidInput);
    in = DepthMeta(0, 1u << 30, 1u << 30, 0xFFFFFFFF, &info);
    EXPECT_EQ(two->ComputeDepthMetaInfo(&in, &out), Result::InvalidInput);
    in = DepthMeta(1, 1u << 30, 1u << 30, 0xFFFFFFFF, &info);
    EXPECT_EQ(two->ComputeDepthMetaInfo(&in, &out), Result::InvalidInput);
    in.size = 44;
    EXPECT_EQ(two->ComputeDepthMetaInfo(&in, &out), Result::RecordSizeMismatch);
}

TEST(TiledMetadata, ColorMaskMetadataAndItsBlockLimit) {
    TiledFixture eight(130, 20, 0x22010001);
    ASSERT_EQ(eight->ChipPipes(), 8u);
    const TileInfo info{8, 1, 1, 1, 512, 10};
    // 8 pipes: 256 units fold to 64 across and 4 pipe rows: 512 x 256.
    struct Case {
        uint32_t pitch, height;
        Result result;
        uint32_t limit, outHeight;
    };
    const Case cases[] = {
        {16384, 16384, Result::Ok, 16383, 16384},
        {16384, 16512, Result::InvalidInput, 16383, 16640},
        {0, 256, Result::InvalidInput, 16383, 256},
        // 512 x 256 x 4 bits is 1 KiB, half the alignment: one more block
        // row makes 2 KiB.
        {512, 256, Result::Ok, 15, 512},
    };
    for (const Case& c : cases) {
        TiledColorMaskInput in = ColorMask(c.pitch, c.height, &info);
        TiledColorMaskOutput out{};
        out.size = sizeof out;
        EXPECT_EQ(eight->ComputeColorMaskMetaInfo(&in, &out), c.result) << c.pitch << "x" << c.height;
        EXPECT_EQ(out.blockWidth, 512u);
        EXPECT_EQ(out.blockHeight, 256u);
        EXPECT_EQ(out.blockLimit, c.limit) << c.pitch << "x" << c.height;
        EXPECT_EQ(out.height, c.outHeight) << c.pitch << "x" << c.height;
        EXPECT_EQ(out.baseAlign, 8u * 256);
    }
    // Macro-tile blocks: 32 on layout 8 for the first back end, 64 for the
    // second; 64 on layout 17 for both.
    TiledFixture a(110, 1, 0x02011003);
    const TileInfo layout8{8, 1, 1, 1, 512, 8};
    const TileInfo layout17{8, 1, 1, 1, 512, 17};
    EXPECT_EQ(a->MetaMacroTileSize(&layout8), 32u);
    EXPECT_EQ(eight->MetaMacroTileSize(&layout8), 64u);
    EXPECT_EQ(a->MetaMacroTileSize(&layout17), 64u);
    EXPECT_EQ(eight->MetaMacroTileSize(&layout17), 64u);
}

TEST(TiledMetadata, CompressionMetadata) {
    TiledFixture b(130, 1, 0x22010001);
    TiledCompressionInput in{sizeof(TiledCompressionInput), 32, 1, 0, 2u << 20, int32_t(TileMode::MacroThin),
                             TileInfo{8, 1, 1, 2, 512, 1},  0};
    TiledCompressionOutput out{};
    out.size = sizeof out;
    // One byte per 256: 8192 bytes, a multiple of 2 pipes x 256 x 8 banks.
    ASSERT_EQ(b->CompressionMetaInfo(&in, &out), Result::Ok);
    EXPECT_EQ(out.bytes, 8192u);
    EXPECT_EQ(out.align, 4096u);
    EXPECT_EQ(out.aligned, 1u);
    EXPECT_EQ(out.splitBytes, 8192u);
    // 8 samples of 32 bits split after 2 (512 / 256): four splits of 2 KiB.
    in.samples = 8;
    in.imageBytes = 8u << 20;
    ASSERT_EQ(b->CompressionMetaInfo(&in, &out), Result::Ok);
    EXPECT_EQ(out.bytes, 32768u);
    EXPECT_EQ(out.splitBytes, 8192u);
    in.tileMode = int32_t(TileMode::MicroThin);
    EXPECT_EQ(b->CompressionMetaInfo(&in, &out), Result::Unsupported);
    TiledFixture a(110, 1, 0x02011003);
    in.tileMode = int32_t(TileMode::MacroThin);
    EXPECT_EQ(a->CompressionMetaInfo(&in, &out), Result::Unsupported);
    TiledFixture noCompression(125, 1, 0x22010001);
    EXPECT_EQ(noCompression->CompressionMetaInfo(&in, &out), Result::Unsupported);
}

TEST(TiledMetadata, FragmentMaskLayout) {
    TiledFixture lib(130, 1, 0x22010001);
    // 4 samples, 4 fragments: 2 bits an element, 4 samples. Row 14 with
    // 8-bit tiles of 64 bytes takes macro mode 0 (bank height 4, aspect
    // 2): a 32 x 128 block, 4 x 64 x 2 pipes x 8 banks = 4 KiB base.
    TileInfo info{};
    TiledFmaskInput in{sizeof(TiledFmaskInput), int32_t(TileMode::MacroThin), 256, 256, 1, 4, 4, 0, nullptr, -1, -1};
    TiledFmaskOutput out{};
    out.size = sizeof out;
    out.tileInfo = &info;
    ASSERT_EQ(lib->QueryFmaskLayout(&in, &out), Result::Ok);
    EXPECT_EQ(out.bitsPerElement, 2u);
    EXPECT_EQ(out.samples, 4u);
    EXPECT_EQ(out.pitch, 256u);
    EXPECT_EQ(out.height, 256u);
    EXPECT_EQ(out.bytes, 65536u); // 256 x 256 x 4 samples x 2 bits
    EXPECT_EQ(out.baseAlign, 4096u);
    EXPECT_EQ(out.pitchAlign, 32u);
    EXPECT_EQ(out.heightAlign, 128u);
    EXPECT_EQ(out.tileIndex, 14);
    EXPECT_EQ(out.macroModeIndex, 0);
    EXPECT_EQ(out.tileInfo, &info);
    // One sample has no fragment mask; thick modes have none either.
    in.samples = in.fragments = 1;
    EXPECT_EQ(lib->QueryFmaskLayout(&in, &out), Result::InvalidInput);
    EXPECT_EQ(out.bytes, 0u);
    in.samples = in.fragments = 4;
    in.tileMode = int32_t(TileMode::MacroThick);
    EXPECT_EQ(lib->QueryFmaskLayout(&in, &out), Result::InvalidInput);
}

} // namespace
