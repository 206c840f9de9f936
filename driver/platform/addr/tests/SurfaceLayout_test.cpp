// Surface layouts of the newest generation. Every expected figure below was
// worked out by hand from the block shapes and alignment rules (four pipes,
// 256-byte interleave, sixteen banks, two engines), not by running the code.
#include "TestAllocator.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace SurfaceAddr;
using Testing::EmptyOutput;
using Testing::LibraryFixture;
using Testing::Surface2D;

struct Row {
    const char* name;
    SurfaceInfoInput in;
    uint32_t pitch, height, slices;
    uint64_t sliceSize, size;
    uint32_t baseAlign, chainPitch, chainHeight;
};

SurfaceInfoInput WithFlags(SurfaceInfoInput in, uint32_t flags) {
    in.flags = flags;
    return in;
}
SurfaceInfoInput WithFormat(SurfaceInfoInput in, uint32_t format) {
    in.format = format;
    in.bitsPerPixel = 0;
    return in;
}
SurfaceInfoInput WithSamples(SurfaceInfoInput in, uint32_t samples) {
    in.samples = samples;
    in.fragments = samples;
    in.flags |= SurfaceFlag::Depth;
    return in;
}
SurfaceInfoInput WithDepth(SurfaceInfoInput in, uint32_t type, uint32_t depth) {
    in.resourceType = type;
    in.depth = depth;
    return in;
}

TEST(SurfaceLayout, HandComputedRows) {
    LibraryFixture library;
    const Row rows[] = {
        {"display pitch", WithFlags(Surface2D(2, 32, 100, 10), SurfaceFlag::Display), 128, 16, 1, 8192, 8192, 256, 128,
         16},
        {"plain pitch", Surface2D(2, 32, 100, 10), 104, 16, 1, 6656, 6656, 256, 104, 16},
        {"linear general", Surface2D(32, 32, 16, 4), 16, 4, 1, 256, 256, 4, 16, 4},
        {"linear", Surface2D(0, 32, 16, 4), 64, 4, 1, 1024, 1024, 256, 64, 4},
        {"8 bits", Surface2D(9, 8, 300, 200), 512, 256, 1, 131072, 131072, 256, 512, 256},
        {"32 bits", Surface2D(9, 32, 300, 200), 384, 256, 1, 393216, 393216, 256, 384, 256},
        {"64 bits", Surface2D(9, 64, 300, 200), 384, 256, 1, 786432, 786432, 256, 384, 256},
        {"128 bits", Surface2D(9, 128, 300, 200), 320, 256, 1, 1310720, 1310720, 256, 320, 256},
        {"block compressed", WithFormat(Surface2D(25, 0, 10, 7), 49), 128, 64, 1, 65536, 65536, 65536, 128, 64},
        {"96 bits", WithFormat(Surface2D(25, 0, 100, 4), 47), 384, 128, 1, 196608, 196608, 65536, 384, 128},
        {"1 bit", WithFormat(Surface2D(0, 0, 17, 2), 37), 256, 2, 1, 512, 512, 256, 256, 2},
        {"2 samples", WithSamples(Surface2D(8, 32, 100, 100), 2), 128, 128, 1, 131072, 131072, 256, 128, 128},
        {"4 samples", WithSamples(Surface2D(8, 32, 100, 100), 4), 128, 128, 1, 262144, 262144, 256, 128, 128},
        {"8 samples", WithSamples(Surface2D(8, 32, 100, 100), 8), 128, 128, 1, 524288, 524288, 256, 128, 128},
        {"cube", WithDepth(Surface2D(25, 32, 64, 64), Resource2D, 6), 128, 128, 6, 65536, 393216, 65536, 128, 128},
        {"3D", WithDepth(Surface2D(9, 32, 64, 64), Resource3D, 20), 64, 64, 32, 16384, 524288, 256, 64, 64},
        {"mip chain", Surface2D(25, 32, 256, 256, 9), 256, 256, 1, 393216, 393216, 65536, 256, 384},
        {"all in tail", Surface2D(25, 32, 16, 16, 5), 64, 128, 1, 65536, 65536, 65536, 128, 128},
    };
    for (const Row& row : rows) {
        SurfaceInfoOutput out = EmptyOutput();
        ASSERT_EQ(library->QuerySurfaceLayout(&row.in, &out), Result::Ok) << row.name;
        EXPECT_EQ(out.pitch, row.pitch) << row.name;
        EXPECT_EQ(out.height, row.height) << row.name;
        EXPECT_EQ(out.numSlices, row.slices) << row.name;
        EXPECT_EQ(out.sliceSize, row.sliceSize) << row.name;
        EXPECT_EQ(out.surfSize, row.size) << row.name;
        EXPECT_EQ(out.baseAlign, row.baseAlign) << row.name;
        EXPECT_EQ(out.mipChainPitch, row.chainPitch) << row.name;
        EXPECT_EQ(out.mipChainHeight, row.chainHeight) << row.name;
    }
}

TEST(SurfaceLayout, PixelFieldsOfConvertedFormats) {
    LibraryFixture library;
    struct Case {
        uint32_t format, width;
        uint32_t bpp, pixelBits, pixelPitch, pixelHeight;
    };
    // 10 x 7 of format 49 is 3 x 2 elements; pitch 128 elements reads 512
    // pixels. Format 47 stores 100 pixels as 300 elements of 32 bits.
    const Case cases[] = {{49, 10, 64, 64, 512, 256}, {47, 100, 32, 96, 128, 128}};
    for (const Case& c : cases) {
        SurfaceInfoInput in = WithFormat(Surface2D(25, 0, c.width, 7), c.format);
        SurfaceInfoOutput out = EmptyOutput();
        ASSERT_EQ(library->QuerySurfaceLayout(&in, &out), Result::Ok);
        EXPECT_EQ(out.bpp, c.bpp);
        EXPECT_EQ(out.pixelBits, c.pixelBits);
        EXPECT_EQ(out.pixelPitch, c.pixelPitch);
        EXPECT_EQ(out.pixelHeight, c.pixelHeight);
    }
}

TEST(SurfaceLayout, LinearOneDimensionalMipChain) {
    LibraryFixture library;
    SurfaceInfoInput in = Surface2D(0, 32, 100, 1, 4);
    in.resourceType = Resource1D;
    std::vector<MipLevelInfo> levels(4);
    SurfaceInfoOutput out = EmptyOutput();
    out.mipInfo = levels.data();
    ASSERT_EQ(library->QuerySurfaceLayout(&in, &out), Result::Ok);
    EXPECT_EQ(out.pitch, 128u);
    EXPECT_EQ(out.mipChainHeight, 4u);
    EXPECT_EQ(out.surfSize, 2048u);
    EXPECT_EQ(out.stackedDown, 1u);
    EXPECT_EQ(out.blockWidth, 64u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(levels[i].pitch, 128u);
        EXPECT_EQ(levels[i].height, 1u);
        EXPECT_EQ(levels[i].offset, 512u * i);
    }
}

TEST(SurfaceLayout, MipChainPositionsAndTail) {
    LibraryFixture library;
    struct Level {
        uint64_t blockOffset;
        uint32_t tailOffset;
    };
    // 256 x 256 at 32 bits, 64 KiB blocks of 128 x 128: level 1 below level
    // 0 (two blocks down), level 2 starts the tail one block right of it.
    {
        SurfaceInfoInput in = Surface2D(25, 32, 256, 256, 9);
        std::vector<MipLevelInfo> levels(9);
        SurfaceInfoOutput out = EmptyOutput();
        out.mipInfo = levels.data();
        ASSERT_EQ(library->QuerySurfaceLayout(&in, &out), Result::Ok);
        EXPECT_EQ(out.firstMipInTail, 2u);
        EXPECT_EQ(out.stackedDown, 1u);
        EXPECT_EQ(out.mipChainInTail, 0u);
        const Level expected[] = {{0, 0}, {262144, 0}, {327680, 32768}, {327680, 16384}, {327680, 8192}};
        for (uint32_t i = 0; i < 5; ++i) {
            EXPECT_EQ(levels[i].macroBlockOffset, expected[i].blockOffset) << i;
            EXPECT_EQ(levels[i].mipTailOffset, expected[i].tailOffset) << i;
        }
    }
    // 16 x 16 with 5 levels lies wholly in the tail of one block; the level
    // records carry the tail-block sizes and the 256-byte stage at level 4.
    {
        SurfaceInfoInput in = Surface2D(25, 32, 16, 16, 5);
        std::vector<MipLevelInfo> levels(5);
        SurfaceInfoOutput out = EmptyOutput();
        out.mipInfo = levels.data();
        ASSERT_EQ(library->QuerySurfaceLayout(&in, &out), Result::Ok);
        EXPECT_EQ(out.firstMipInTail, 0u);
        EXPECT_EQ(out.mipChainInTail, 1u);
        const uint32_t dims[5][2] = {{64, 128}, {32, 64}, {16, 32}, {8, 16}, {8, 8}};
        const uint64_t running[5] = {0, 32768, 40960, 43008, 43520};
        const uint32_t tail[5] = {32768, 16384, 8192, 4096, 2048};
        for (uint32_t i = 0; i < 5; ++i) {
            EXPECT_EQ(levels[i].pitch, dims[i][0]) << i;
            EXPECT_EQ(levels[i].height, dims[i][1]) << i;
            EXPECT_EQ(levels[i].offset, running[i]) << i;
            EXPECT_EQ(levels[i].macroBlockOffset, 0u) << i;
            EXPECT_EQ(levels[i].mipTailOffset, tail[i]) << i;
        }
    }
}

TEST(SurfaceLayout, StereoPair) {
    LibraryFixture library;
    SurfaceInfoInput in = WithFlags(Surface2D(25, 32, 64, 64), SurfaceFlag::Stereo);
    StereoInfo stereo{};
    SurfaceInfoOutput out = EmptyOutput();
    out.stereo = &stereo;
    ASSERT_EQ(library->QuerySurfaceLayout(&in, &out), Result::Ok);
    // Pipe bits 3, bank bits 4: y-bank term 4 + 2 + 2 = 8 beats the pipe
    // term 5, so each eye is aligned to 256 rows; one such unit is odd, so
    // the right eye's swizzle flips bank bit 1 << 3.
    EXPECT_EQ(stereo.eyeHeight, 256u);
    EXPECT_EQ(stereo.rightOffset, 131072u);
    EXPECT_EQ(stereo.rightSwizzle, 8u);
    EXPECT_EQ(out.height, 512u);
    EXPECT_EQ(out.surfSize, 262144u);

    // Z order has no equation at 128 bits: a stereo pair cannot place its
    // right eye, whatever its pitch.
    SurfaceInfoInput noEquation = WithFlags(Surface2D(24, 128, 64, 64), SurfaceFlag::Stereo);
    EXPECT_EQ(library->QuerySurfaceLayout(&noEquation, &out), Result::Failed);
    noEquation.pitchInElements = 100;
    EXPECT_EQ(library->QuerySurfaceLayout(&noEquation, &out), Result::Failed);
}

TEST(SurfaceLayout, RequestedPitch) {
    LibraryFixture library;
    SurfaceInfoInput in = Surface2D(25, 32, 100, 100);
    in.pitchInElements = 200; // not a multiple of 128
    SurfaceInfoOutput out = EmptyOutput();
    EXPECT_EQ(library->QuerySurfaceLayout(&in, &out), Result::InvalidInput);
    EXPECT_EQ(out.pitch, 128u);
    EXPECT_EQ(out.blockWidth, 128u);
    EXPECT_EQ(out.height, 0u);
    in.flags = SurfaceFlag::Stereo;
    EXPECT_EQ(library->QuerySurfaceLayout(&in, &out), Result::InvalidInput);
    in.flags = 0;
    in.pitchInElements = 256;
    ASSERT_EQ(library->QuerySurfaceLayout(&in, &out), Result::Ok);
    EXPECT_EQ(out.pitch, 256u);
    in.pitchInElements = 0;
    in.resourceType = Resource2D;
    in.swizzleMode = 0;
    in.sliceSize = 128 * 4 * 100; // exactly 100 rows of the 128-element pitch
    ASSERT_EQ(library->QuerySurfaceLayout(&in, &out), Result::Ok);
    EXPECT_EQ(out.mipChainHeight, 100u);
    in.sliceSize += 4;
    EXPECT_EQ(library->QuerySurfaceLayout(&in, &out), Result::InvalidInput);
}

TEST(SurfaceLayout, InvalidInputs) {
    LibraryFixture library;
    struct Case {
        const char* name;
        SurfaceInfoInput in;
    };
    SurfaceInfoInput oneD = Surface2D(25, 32, 64, 1);
    oneD.resourceType = Resource1D;
    SurfaceInfoInput colorMsaaZ = WithSamples(Surface2D(8, 32, 64, 64), 4);
    colorMsaaZ.flags = SurfaceFlag::Color;
    const Case cases[] = {
        {"1D tiled", oneD},
        {"3D display", WithFlags(WithDepth(Surface2D(9, 32, 64, 64), Resource3D, 4), SurfaceFlag::Display)},
        {"256-byte with mips", Surface2D(1, 32, 64, 64, 2)},
        {"depth in standard order", WithFlags(Surface2D(25, 32, 64, 64), SurfaceFlag::Depth)},
        {"colour MSAA in Z order", colorMsaaZ},
        {"rotated 3D", WithDepth(Surface2D(11, 32, 64, 64), Resource3D, 4)},
        {"too many bits", Surface2D(25, 136, 64, 64)},
        {"no width", Surface2D(25, 32, 0, 64)},
        {"mode 33", Surface2D(33, 32, 64, 64)},
        {"resource type 3", WithDepth(Surface2D(25, 32, 64, 64), 3, 1)},
        {"one level too many", Surface2D(25, 32, 16, 16, 6)},
        {"not whole bytes", Surface2D(25, 12, 16, 16)},
        {"unknown format", WithFormat(Surface2D(25, 0, 16, 16), 80)},
        {"size past 64 bits", WithDepth(Surface2D(0, 128, 0x80000000u, 0x80000000u), Resource2D, 2)},
        {"pitch past 32 bits", Surface2D(25, 32, 0xFFFFFFF0u, 1)},
        {"64 KiB units on XOR", WithFlags(Surface2D(25, 32, 64, 64), SurfaceFlag::Units64K)},
    };
    for (const Case& c : cases) {
        SurfaceInfoOutput out = EmptyOutput();
        EXPECT_EQ(library->QuerySurfaceLayout(&c.in, &out), Result::InvalidInput) << c.name;
    }
    SurfaceInfoInput last = Surface2D(25, 32, 16, 16, 5);
    SurfaceInfoOutput out = EmptyOutput();
    EXPECT_EQ(library->QuerySurfaceLayout(&last, &out), Result::Ok);

    SurfaceInfoInput sized = Surface2D(25, 32, 16, 16);
    sized.size = 55;
    EXPECT_EQ(library->QuerySurfaceLayout(&sized, &out), Result::RecordSizeMismatch);
}

TEST(SurfaceLayout, DisplayTargetsNeedADisplayChip) {
    LibraryFixture unknownDisplay(142, 0);
    SurfaceInfoInput in = WithFlags(Surface2D(25, 32, 64, 64), SurfaceFlag::Display);
    SurfaceInfoOutput out = EmptyOutput();
    EXPECT_EQ(unknownDisplay->QuerySurfaceLayout(&in, &out), Result::InvalidInput);
    LibraryFixture later(142, 1);
    EXPECT_EQ(later->QuerySurfaceLayout(&in, &out), Result::Ok);
    LibraryFixture first(141, 1);
    EXPECT_EQ(first->QuerySurfaceLayout(&in, &out), Result::InvalidInput); // mode 25 is not a display order there
}

TEST(FragmentMask, BitsPerPixelAndLayout) {
    struct Case {
        uint32_t samples, fragments, bits;
    };
    const Case cases[] = {{8, 8, 32}, {8, 4, 32}, {2, 2, 8}, {16, 16, 64}, {4, 0, 8}, {0, 0, 8}};
    for (const Case& c : cases) {
        EXPECT_EQ(Library::FmaskBitsPerPixel(c.samples, c.fragments), c.bits) << c.samples << "/" << c.fragments;
    }
    LibraryFixture library;
    FmaskInput in{sizeof(FmaskInput), 8, 100, 100, 1, 8, 8, 0};
    FmaskOutput out{};
    out.size = sizeof(out);
    ASSERT_EQ(library->QueryFmaskLayout(&in, &out), Result::Ok);
    EXPECT_EQ(out.pitch, 128u);
    EXPECT_EQ(out.height, 128u);
    EXPECT_EQ(out.bpp, 32u);
    EXPECT_EQ(out.fmaskBytes, 65536u);
    EXPECT_EQ(out.sliceSize, 65536u);
    EXPECT_EQ(out.baseAlign, 256u);
    EXPECT_EQ(out.one, 1u);
    in.swizzleMode = 9;
    EXPECT_EQ(library->QueryFmaskLayout(&in, &out), Result::InvalidInput);
    in.swizzleMode = 8;
    in.samples = in.fragments = 0;
    EXPECT_EQ(library->QueryFmaskLayout(&in, &out), Result::InvalidInput);
}

} // namespace
