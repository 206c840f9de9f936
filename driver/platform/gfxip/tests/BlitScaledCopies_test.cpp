#include "BlitFixture.h"
#include "gfxip/BlitDraw.h"

#include <cmath>
#include <cstring>

namespace {

// Constant n of the last region's embedded data, after `slots` descriptors
// of eight dwords.
class BlitScaledCopyTest : public SamplingBlitTest {
protected:
    static ScaledCopyRegion Region(int32_t dstX, int32_t dstW, int32_t dstH, int32_t srcX, int32_t srcW) {
        ScaledCopyRegion r = {};
        r.srcOffset = {srcX, 4, 0};
        r.srcExtent = {srcW, 8, 1};
        r.dstOffset = {dstX, 10, 0};
        r.dstExtent = {dstW, dstH, 1};
        r.numSlices = 1;
        return r;
    }
    Lines Copy(const TestImage& src, const TestImage& dst, const ScaledCopyRegion& region, uint32_t copyFlags = 0,
               uint32_t flags = 0, const uint32_t* key = nullptr, uint32_t rotation = 0, uint32_t filter = 0) {
        GfxIp::ScaledCopyInfo info = {&src, 0, &dst, 0, 1, &region, filter, rotation, key, copyFlags};
        return Run([&](RecordingCmdBuffer* cb) { blit->CmdScaledCopyImage(cb, info, flags); });
    }
    uint32_t Constant(uint32_t n, uint32_t slots = 3) const { return last.back()[slots * 8 + n]; }
};

TEST_F(BlitScaledCopyTest, PipelineDescriptorsAndDispatchFollowTheImages) {
    struct Case {
        const char* name;
        uint32_t srcType, dstType, samples, usage;
        uint32_t pipeline, slots, dispatchZ, viewType;
    };
    // A destination box 100 x 30 x 5 with 3 slices.
    const Case cases[] = {
        {"3D to 3D", 2, 2, 1, 0, 78, 3, 5, 2},
        {"3D to 2D", 2, 1, 1, 0, 77, 3, 3, 1},
        {"2D single-sampled", 1, 1, 1, 0, 77, 3, 3, 1},
        {"2D multisampled", 1, 1, 4, 0, 61, 4, 3, 1},
        {"multisampled depth", 1, 1, 4, 1u << 5, 77, 3, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestImage src(32, {64, 64, 8}, c.srcType);
        src.info.samples = c.samples;
        src.info.usage = c.usage;
        TestImage dst(32, {256, 128, 8}, c.dstType);
        ScaledCopyRegion r = Region(2, 100, 30, 0, 64);
        r.dstExtent.depth = 5;
        r.numSlices = 3;
        r.srcSubres = {0, 1, 2};
        r.dstSubres = {0, 0, 1};
        g_imageViews.clear();
        g_fmaskViews.clear();
        g_samplers.clear();
        const Lines lines = Copy(src, dst, r, 0, 0, nullptr, 0, 0x15);
        const Lines expect = {"save 1", "bind 0 " + std::to_string(c.pipeline),
                              "embedded " + std::to_string(c.slots * 8 + 28) + " align 8 at 0:0",
                              "dispatch 2 30 " + std::to_string(c.dispatchZ), "restore 1"};
        EXPECT_EQ(lines, expect);
        ASSERT_EQ(g_imageViews.size(), 2u);
        EXPECT_EQ(g_imageViews[0].image, &dst);
        EXPECT_EQ(g_imageViews[0].flags, ImageViewFlag::Written);
        EXPECT_EQ(g_imageViews[1].image, &src);
        EXPECT_EQ(g_imageViews[1].baseMip, 1u);
        EXPECT_EQ(g_imageViews[1].baseSlice, 2u);
        for (const ImageViewInfo& v : g_imageViews) {
            EXPECT_EQ(v.viewType, c.viewType);
            EXPECT_EQ(v.mipCount, 1u);
            EXPECT_EQ(v.sliceCount, 3u);
        }
        EXPECT_EQ(g_fmaskViews.size(), c.pipeline == 61 ? 1u : 0u);
        ASSERT_EQ(g_samplers.size(), 1u);
        EXPECT_EQ(g_samplers[0].filter, 0x15u);
        EXPECT_EQ(g_samplers[0].addressU, 2u);
        EXPECT_EQ(g_samplers[0].addressV, 2u);
        EXPECT_EQ(g_samplers[0].addressW, 2u);
        EXPECT_EQ(g_samplers[0].compareFunc, 7u);
        EXPECT_EQ(last.back()[(c.slots - 1) * 8], 0x5A000000u) << "the sampler in the last slot";
        EXPECT_EQ(Constant(14, c.slots), c.samples);
        EXPECT_EQ(Constant(11, c.slots), 5u) << "|destination depth|";
    }
}

TEST_F(BlitScaledCopyTest, NegativeExtentsMirrorTheCopy) {
    TestImage src(32, {64, 32, 1});
    TestImage dst(32, {256, 128, 1});
    // Source mip 0 is 64 x 32: x 16 + 32 wide, y 4 + 8 high.
    Copy(src, dst, Region(200, -100, 30, 16, 32));
    EXPECT_EQ(Constant(4), 100u) << "the box starts at x + width";
    EXPECT_EQ(Constant(3), 100u);
    EXPECT_FLOAT_EQ(AsFloat(Constant(0)), 48.0f / 64) << "read from the source's far edge";
    EXPECT_FLOAT_EQ(AsFloat(Constant(8)), 16.0f / 64) << "back to its near edge";
    EXPECT_FLOAT_EQ(AsFloat(Constant(1)), 4.0f / 32) << "height not mirrored";
    EXPECT_FLOAT_EQ(AsFloat(Constant(9)), 12.0f / 32);

    ScaledCopyRegion up = Region(0, 50, -20, 16, 32);
    up.dstOffset.y = 40;
    const Lines lines = Copy(src, dst, up);
    EXPECT_EQ(lines[3], "dispatch 1 20 1");
    EXPECT_EQ(Constant(5), 20u);
    EXPECT_EQ(Constant(7), 20u);
    EXPECT_FLOAT_EQ(AsFloat(Constant(1)), 12.0f / 32);
    EXPECT_FLOAT_EQ(AsFloat(Constant(9)), 4.0f / 32);

    // A box of no width, height or depth writes nothing.
    for (ScaledCopyRegion empty : {Region(0, 0, 4, 0, 8), Region(0, 4, 0, 0, 8)}) {
        EXPECT_EQ(Copy(src, dst, empty), (Lines{"save 1", "bind 0 77", "restore 1"}));
    }
}

TEST_F(BlitScaledCopyTest, RotationsAndTheirLimit) {
    TestImage src(32, {64, 32, 1});
    TestImage dst(32, {256, 128, 1});
    const float expect[4][6] = {{1, 0, 0, 1, 0, 0}, {0, -1, 1, 0, 1, 0}, {-1, 0, 0, -1, 1, 1}, {0, 1, -1, 0, 0, 1}};
    for (uint32_t rotation = 0; rotation < 4; ++rotation) {
        Copy(src, dst, Region(0, 8, 8, 0, 8), 0, 0, nullptr, rotation);
        for (uint32_t i = 0; i < 6; ++i) {
            EXPECT_EQ(AsFloat(Constant(16 + i)), expect[rotation][i]) << rotation << " " << i;
        }
    }
    EXPECT_EQ(Copy(src, dst, Region(0, 8, 8, 0, 8), 0, 0, nullptr, 4), Lines{"status -9"})
        << "past the four quarter turns";
}

TEST_F(BlitScaledCopyTest, ColourKeysAlphaModeAndTheirWeights) {
    const uint32_t key[4] = {255, 0, 128, 255};
    // Format 32 (four 8-bit channels) read without its alpha: the key does
    // not weigh alpha.
    TestImage noAlpha(32, {64, 32, 1});
    noAlpha.info.format.swizzle[3] = ::Platform::SwizzleOne;
    TestImage plain(32, {64, 32, 1});
    const float tolerance = static_cast<float>(std::ldexp(1.0, -16) - std::ldexp(1.0, -40));
    struct Case {
        const char* name;
        const TestImage& src;
        const TestImage& dst;
        uint32_t flags;
        uint32_t mode;
        float weight;
        float tolerance;
    };
    const Case cases[] = {
        {"source key without alpha", noAlpha, plain, 1, 1, 0.0f, tolerance},
        {"source key with alpha", plain, noAlpha, 1, 1, 1.0f, tolerance},
        {"destination key", plain, noAlpha, 2, 2, 0.0f, tolerance},
        {"both keys: the source's wins", plain, noAlpha, 3, 1, 1.0f, tolerance},
        {"alpha mode", plain, plain, 4, 4, 0.0f, 0.0f},
        {"no key", plain, plain, 0, 0, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Copy(c.src, c.dst, Region(0, 8, 8, 0, 8), c.flags, 0, key);
        EXPECT_EQ(Constant(15), c.mode);
        EXPECT_EQ(AsFloat(Constant(22)), c.weight);
        EXPECT_FLOAT_EQ(AsFloat(Constant(23)), c.tolerance);
        if (c.mode == 1 || c.mode == 2) {
            EXPECT_FLOAT_EQ(AsFloat(Constant(24)), 1.0f);
            EXPECT_FLOAT_EQ(AsFloat(Constant(26)), 128.0f / 255);
        } else {
            EXPECT_EQ(Constant(24), 0u);
        }
    }
    EXPECT_EQ(Copy(plain, plain, Region(0, 8, 8, 0, 8), 2, 0, nullptr), Lines{"status -9"}) << "a key flag, no key";
}

TEST_F(BlitScaledCopyTest, SrgbDestinationsEncodeUnlessCopiedAsPlainNumbers) {
    const uint32_t srgb = Formats::ToSrgb(32);
    ASSERT_NE(srgb, 32u);
    TestImage src(srgb, {64, 32, 1});
    TestImage dst(srgb, {64, 32, 1});
    g_imageViews.clear();
    Copy(src, dst, Region(0, 8, 8, 0, 8));
    EXPECT_EQ(Constant(12), 1u) << "encode on write";
    ASSERT_EQ(g_imageViews.size(), 2u);
    EXPECT_EQ(g_imageViews[0].format, 32u) << "the destination is written as UNORM";
    EXPECT_EQ(g_imageViews[1].format, srgb) << "the source is read with its conversion";
    g_imageViews.clear();
    Copy(src, dst, Region(0, 8, 8, 0, 8), 0, ScaledCopyOption::SrgbAsUnorm);
    EXPECT_EQ(Constant(12), 0u);
    EXPECT_EQ(g_imageViews[0].format, 32u);
    EXPECT_EQ(g_imageViews[1].format, 32u);
}

TEST_F(BlitScaledCopyTest, HalfTexelOffsetByFilter) {
    TestImage src(32, {64, 32, 1});
    TestImage dst(32, {64, 32, 1});
    for (const auto& [filter, offset] : {std::pair{0x00u, 0.0f}, std::pair{0x05u, 0.5f}, std::pair{0x10u, 0.0f},
                                         std::pair{0x1Fu, 0.0f}, std::pair{0x20u, 0.5f}, std::pair{0x30u, 0.5f}}) {
        Copy(src, dst, Region(0, 8, 8, 0, 8), 0, 0, nullptr, 0, filter);
        EXPECT_EQ(AsFloat(Constant(13)), offset) << filter;
    }
}

} // namespace
