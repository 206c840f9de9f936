// The simulated engines' placement of swizzled elements: block shapes, the
// unit orders and the runs above them bit by bit, the pipe and bank folds
// and XOR value, and the surfaces it refuses to place.
#include "SwizzleAddressing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kmt::DecodeAddrConfig;
using kmt::SwizzledSurface;
using kmt::SwizzleGeometry;

// 256-byte interleave, four pipes, no banks, one shader engine.
constexpr SwizzleGeometry kFourPipes{8, 2, 0, 0};

TEST(KmtSwizzleAddressing, TheConfigurationWordGivesInterleavePipesBanksAndEngines) {
    const SwizzleGeometry newest = DecodeAddrConfig(0x26010011);
    EXPECT_EQ(newest.pipesLog2, 1u);
    EXPECT_EQ(newest.pipeInterleaveLog2, 10u);
    EXPECT_EQ(newest.banksLog2, 0u);
    EXPECT_EQ(newest.enginesLog2, 0u);
    const SwizzleGeometry wide = DecodeAddrConfig(5u | 3u << 3 | 4u << 12 | 3u << 19);
    EXPECT_EQ(wide.pipesLog2, 5u);
    EXPECT_EQ(wide.pipeInterleaveLog2, 11u);
    EXPECT_EQ(wide.banksLog2, 4u);
    EXPECT_EQ(wide.enginesLog2, 3u);
    EXPECT_EQ(DecodeAddrConfig(6).pipesLog2, 0u) << "pipe field 6 is no count";
    EXPECT_EQ(DecodeAddrConfig(5u << 12).banksLog2, 0u) << "bank field 5 is no count";
}

TEST(KmtSwizzleAddressing, BlocksHaveTheirModesShape) {
    struct Case {
        uint32_t mode, elementLog2, width, height;
    };
    const Case cases[] = {{25, 2, 128, 128}, {9, 0, 256, 256}, {9, 4, 64, 64},   {8, 1, 256, 128},
                          {5, 2, 32, 32},    {4, 3, 32, 16},   {1, 0, 16, 16},   {1, 3, 8, 4},
                          {21, 2, 32, 32},   {2, 4, 4, 4},     {11, 3, 128, 64}, {3, 1, 16, 8}};
    for (const Case& c : cases) {
        SwizzledSurface s;
        ASSERT_TRUE(s.Init(kFourPipes, c.mode, c.elementLog2, 1024, 1, 0)) << c.mode;
        EXPECT_EQ(s.BlockWidth(), c.width) << c.mode << " " << c.elementLog2;
        EXPECT_EQ(s.BlockHeight(), c.height) << c.mode << " " << c.elementLog2;
    }
}

// Each coordinate bit alone lands on the address bit its order names.
TEST(KmtSwizzleAddressing, EachCoordinateBitLandsOnItsAddressBit) {
    struct Case {
        const char* what;
        uint32_t mode, elementLog2;
        const char* bits; // from the first bit above the byte bits
    };
    const Case cases[] = {
        {"Z order, bytes", 8, 0, "x0y0x1y1x2y2y3x3y4x4y5x5"}, {"Z order, dwords", 8, 2, "x0y0x1y1y2x2y3x3y4x4"},
        {"standard, dwords", 9, 2, "x0x1y0y1y2x2y3x3y4x4"},   {"display, bytes", 10, 0, "x0x1x2y1y0y2x3y3y4x4"},
        {"rotated, 64-bit", 11, 3, "y0x0y1x1x2y2x3"},         {"standard 256-byte, 128-bit", 1, 4, "y0y1x0x1"},
    };
    for (const Case& c : cases) {
        SwizzledSurface s;
        ASSERT_TRUE(s.Init(kFourPipes, c.mode, c.elementLog2, 1024, 1024, 0)) << c.what;
        uint32_t bit = c.elementLog2;
        for (const char* b = c.bits; b[0] != '\0'; b += 2, ++bit) {
            const uint32_t one = 1u << (b[1] - '0');
            const uint64_t offset = b[0] == 'x' ? s.Offset(one, 0, 0) : s.Offset(0, one, 0);
            EXPECT_EQ(offset, uint64_t{1} << bit) << c.what << ": " << b[0] << b[1];
        }
    }
}

// With four pipes at a 256-byte interleave, address bits 8 and 9 of the XOR
// mode are those of the plain mode XOR-ed with bits 11 and 10; the
// surface's value is XOR-ed in at the interleave; slices fold their index in.
TEST(KmtSwizzleAddressing, PipeBitsFoldTheBitsAboveThemAndTheSurfacesValue) {
    SwizzledSurface plain, folded, valued;
    ASSERT_TRUE(plain.Init(kFourPipes, 9, 2, 256, 256, 0));
    ASSERT_TRUE(folded.Init(kFourPipes, 25, 2, 256, 256, 0));
    ASSERT_TRUE(valued.Init(kFourPipes, 25, 2, 256, 256, 3));
    for (uint32_t y = 0; y < 256; y += 7) {
        for (uint32_t x = 0; x < 256; x += 5) {
            const uint64_t e = plain.Offset(x, y, 0);
            const uint64_t expected = e ^ ((e >> 11) & 1) << 8 ^ ((e >> 10) & 1) << 9;
            EXPECT_EQ(folded.Offset(x, y, 0), expected) << x << "," << y;
            EXPECT_EQ(valued.Offset(x, y, 0), expected ^ 3u << 8) << x << "," << y;
            // Slice 1 sets the top pipe bit (its index reversed over two bits).
            const uint64_t slice = folded.Offset(x, y, 1) - plain.SliceBytes();
            EXPECT_EQ(slice, expected ^ 2u << 8) << x << "," << y;
        }
    }
}

// How many elements of a w x h x d box of the surface have a place of their
// own, each aligned to its size and inside bytes.
size_t DistinctPlaces(const SwizzledSurface& s, uint32_t log2, uint32_t w, uint32_t h, uint32_t d, uint64_t bytes) {
    std::vector<bool> seen(bytes >> log2);
    size_t distinct = 0;
    for (uint32_t z = 0; z < d; ++z) {
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                const uint64_t at = s.Offset(x, y, z);
                EXPECT_EQ(at % (1u << log2), 0u);
                if (at >= bytes) {
                    ADD_FAILURE() << "past the surface at " << x << "," << y << "," << z;
                    return 0;
                }
                distinct += seen[at >> log2] ? 0 : 1;
                seen[at >> log2] = true;
            }
        }
    }
    return distinct;
}

// Every element of a surface has its own place inside the surface's
// blocks, for plain, folded and valued modes alike.
TEST(KmtSwizzleAddressing, ElementsFillTheirBlocksOneToOne) {
    const SwizzleGeometry geometries[] = {kFourPipes, DecodeAddrConfig(0x26010011), {8, 2, 2, 1}};
    const uint32_t modes[] = {1, 5, 7, 9, 20, 21, 25, 27, 16, 17};
    for (const SwizzleGeometry& g : geometries) {
        for (uint32_t mode : modes) {
            for (uint32_t log2 = 0; log2 <= 3; ++log2) {
                SwizzledSurface probe;
                ASSERT_TRUE(probe.Init(g, mode, log2, 1024, 1, 0));
                // Two blocks side by side, so the folds read block bits.
                const uint32_t w = probe.BlockWidth() * 2, h = probe.BlockHeight();
                SwizzledSurface s;
                ASSERT_TRUE(s.Init(g, mode, log2, w, h, 0));
                EXPECT_EQ(DistinctPlaces(s, log2, w, h, 1, s.SliceBytes()), size_t{w} * h)
                    << "mode " << mode << " log2 " << log2;
            }
        }
    }
}

// Volumes of the Z and standard orders are thick: blocks of x, y and slice
// bits in the 1 KiB unit's order, then slice, y and x bits in turn from
// address bit 10; display volumes stay thin in the standard unit.
TEST(KmtSwizzleAddressing, ThickVolumesHaveTheirBlocksAndBits) {
    struct Shape {
        uint32_t mode, elementLog2, width, height, depth;
    };
    const Shape shapes[] = {{9, 2, 32, 32, 16},  {25, 2, 32, 32, 16}, {5, 2, 8, 16, 8},   {8, 0, 64, 32, 32},
                            {17, 4, 16, 16, 16}, {21, 3, 8, 8, 8},    {9, 1, 32, 32, 32}, {6, 2, 32, 32, 1}};
    for (const Shape& c : shapes) {
        SwizzledSurface s;
        ASSERT_TRUE(s.InitVolume(kFourPipes, c.mode, c.elementLog2, 1024, 1, 0)) << c.mode;
        EXPECT_EQ(s.Thick(), c.depth != 1) << c.mode;
        EXPECT_EQ(s.BlockWidth(), c.width) << c.mode << " " << c.elementLog2;
        EXPECT_EQ(s.BlockHeight(), c.height) << c.mode << " " << c.elementLog2;
        EXPECT_EQ(s.BlockDepth(), c.depth) << c.mode << " " << c.elementLog2;
    }
    struct Bits {
        const char* what;
        uint32_t mode, elementLog2;
        const char* bits; // from the first bit above the byte bits
    };
    const Bits cases[] = {
        {"Z order, bytes", 8, 0, "x0y0x1y1z0z1x2z2y2x3z3y3x4z4y4x5"},
        {"Z order, dwords", 8, 2, "x0y0x1z0y1z1y2x2z2y3x3z3y4x4"},
        {"standard, 128-bit", 9, 4, "y0y1z0z1x0x1z2y2x2z3y3x3"},
        {"standard, 4 KiB", 5, 2, "x0x1y0y1z0z1y2x2z2y3"},
        {"display stays thin", 10, 2, "x0x1y0y1y2x2y3x3y4x4"},
    };
    for (const Bits& c : cases) {
        SwizzledSurface s;
        ASSERT_TRUE(s.InitVolume(kFourPipes, c.mode, c.elementLog2, 1024, 1024, 0)) << c.what;
        uint32_t bit = c.elementLog2;
        for (const char* b = c.bits; b[0] != '\0'; b += 2, ++bit) {
            const uint32_t one = 1u << (b[1] - '0');
            const uint64_t offset = b[0] == 'x'   ? s.Offset(one, 0, 0)
                                    : b[0] == 'y' ? s.Offset(0, one, 0)
                                                  : s.Offset(0, 0, one);
            EXPECT_EQ(offset, uint64_t{1} << bit) << c.what << ": " << b[0] << b[1];
        }
    }
}

// With four pipes at a 256-byte interleave, a thick XOR mode's pipe bits 8
// and 9 each take two partners: bit 8 those at 13 and 12, bit 9 those at 11
// and 10; no slice term is folded in, the surface's value is.
TEST(KmtSwizzleAddressing, ThickPipeBitsFoldPairsAndNoSliceTerm) {
    SwizzledSurface plain, folded, valued;
    ASSERT_TRUE(plain.InitVolume(kFourPipes, 9, 2, 64, 64, 0));
    ASSERT_TRUE(folded.InitVolume(kFourPipes, 25, 2, 64, 64, 0));
    ASSERT_TRUE(valued.InitVolume(kFourPipes, 25, 2, 64, 64, 2));
    for (uint32_t z = 0; z < 32; z += 3) {
        for (uint32_t y = 0; y < 64; y += 7) {
            for (uint32_t x = 0; x < 64; x += 5) {
                const uint64_t e = plain.Offset(x, y, z);
                const uint64_t expected = e ^ (((e >> 13) ^ (e >> 12)) & 1) << 8 ^ (((e >> 11) ^ (e >> 10)) & 1) << 9;
                ASSERT_EQ(folded.Offset(x, y, z), expected) << x << "," << y << "," << z;
                ASSERT_EQ(valued.Offset(x, y, z), expected ^ 2u << 8) << x << "," << y << "," << z;
            }
        }
    }
}

// Every element of a thick volume two blocks wide and two blocks deep has
// its own place inside the volume's blocks.
TEST(KmtSwizzleAddressing, ThickElementsFillTheirBlocksOneToOne) {
    const SwizzleGeometry geometries[] = {kFourPipes, DecodeAddrConfig(0x26010011), {8, 2, 2, 1}};
    const uint32_t modes[] = {4, 5, 8, 9, 16, 17, 20, 21, 24, 25};
    for (const SwizzleGeometry& g : geometries) {
        for (uint32_t mode : modes) {
            for (uint32_t log2 = 0; log2 <= 4; ++log2) {
                SwizzledSurface probe;
                ASSERT_TRUE(probe.InitVolume(g, mode, log2, 1024, 1, 0));
                ASSERT_TRUE(probe.Thick());
                const uint32_t w = probe.BlockWidth() * 2, h = probe.BlockHeight(), d = probe.BlockDepth() * 2;
                SwizzledSurface s;
                ASSERT_TRUE(s.InitVolume(g, mode, log2, w, h, 0));
                const uint64_t bytes = s.BytesOfSlices(d);
                ASSERT_EQ(bytes, (uint64_t{w} * h * d) << log2);
                const size_t distinct = DistinctPlaces(s, log2, w, h, d, bytes);
                EXPECT_EQ(distinct, size_t{w} * h * d) << "mode " << mode << " log2 " << log2;
            }
        }
    }
}

TEST(KmtSwizzleAddressing, SurfacesItCannotPlaceAreRefused) {
    SwizzledSurface s;
    EXPECT_FALSE(s.Init(kFourPipes, 0, 2, 256, 256, 0)) << "linear";
    EXPECT_FALSE(s.Init(kFourPipes, 12, 2, 256, 256, 0)) << "variable-size block";
    EXPECT_FALSE(s.Init(kFourPipes, 8, 4, 256, 256, 0)) << "Z order has no 128-bit form";
    EXPECT_FALSE(s.Init(kFourPipes, 3, 4, 256, 256, 0)) << "rotated 256-byte units have no 128-bit form";
    EXPECT_FALSE(s.Init(kFourPipes, 9, 2, 256, 256, 1)) << "a XOR value for a mode without one";
    EXPECT_FALSE(s.Init(kFourPipes, 9, 2, 100, 256, 0)) << "a pitch of part of a block";
    EXPECT_FALSE(s.Init(kFourPipes, 32, 2, 256, 256, 0));
    EXPECT_FALSE(s.InitVolume(kFourPipes, 11, 2, 256, 256, 0)) << "rotated volumes";
    EXPECT_FALSE(s.InitVolume(kFourPipes, 1, 2, 256, 256, 0)) << "256-byte volumes";
    EXPECT_FALSE(s.InitVolume(kFourPipes, 9, 2, 100, 256, 0)) << "a volume's pitch of part of a block";
    EXPECT_FALSE(s.Init(kFourPipes, 9, 5, 256, 256, 0));
    // Four pipes take two bits: 3 is the last value, 4 the first refused.
    EXPECT_TRUE(s.Init(kFourPipes, 25, 2, 256, 256, 3));
    EXPECT_FALSE(s.Init(kFourPipes, 25, 2, 256, 256, 4));
}

} // namespace
