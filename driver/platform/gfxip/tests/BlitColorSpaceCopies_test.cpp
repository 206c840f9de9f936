/*
 * Checks how the blit manager turns colour-space conversions and packed-pixel copies into recorded
 * compute work. A test runs one copy through the fixture's recording command buffer and compares
 * the returned log lines, then reads the constants from the embedded blocks left in `last` and the
 * views and samplers from the global lists. Those blocks describe the latest run alone, so they
 * have to be read before the next copy is made.
 */
#include "BlitFixture.h"
#include "gfxip/BlitDraw.h"

#include <cstring>

namespace {

// Embedded data of eight-dword descriptor slots.
class BlitConversionTest : public SamplingBlitTest {
protected:
    // The base SetUp comes first, as it builds the blit manager. Matrix entries name their own
    // place: the rows hold 10 to 13, 20 to 23 and 30 to 33, so a constant of 33 can be nothing but
    // row 2, column 3.
    void SetUp() override {
        SamplingBlitTest::SetUp();
        for (uint32_t r = 0; r < 3; ++r) {
            for (uint32_t c = 0; c < 4; ++c) {
                table.rows[r][c] = static_cast<float>(10 * (r + 1) + c);
            }
        }
    }
    // Runs one region with a fixed filter of 0x5. The two global lists are emptied first, so view
    // and sampler numbers start from 0 in each conversion and the size checks count this call's
    // records alone.
    Lines Convert(const TestImage& src, const TestImage& dst, const ColorSpaceConversionRegion& region) {
        g_imageViews.clear();
        g_samplers.clear();
        return Run([&](RecordingCmdBuffer* cb) {
            blit->CmdColorSpaceConversionCopy(cb, src, 0, dst, 0, 1, &region, 0x5, table);
        });
    }
    // The source box spans x 8 to 72 and y 4 to 36, met again below as 8/128, 72/128 and 36/64.
    // The RGB slice is 2 and the YUV slice 3, which shows from which side a view was taken. A
    // negative dstW mirrors the box.
    static ColorSpaceConversionRegion Region(int32_t dstW, int32_t dstH) {
        ColorSpaceConversionRegion r = {};
        r.srcOffset = {8, 4};
        r.srcExtent = {64, 32};
        r.dstOffset = {20, 10};
        r.dstExtent = {dstW, dstH};
        r.rgbSubres = {0, 1, 2};
        r.yuvSlice = 3;
        r.sliceCount = 2;
        return r;
    }
    // Constant n of embedded block `block`, after `slots` descriptors.
    uint32_t Constant(uint32_t block, uint32_t slots, uint32_t n) const { return last[block][slots * 8 + n]; }

    ColorSpaceConversionTable table = {};
};

TEST_F(BlitConversionTest, OnlyCopiesBetweenAnRgbAndAYuvSideAreRecorded) {
    TestImage rgb(32, {128, 64, 1});
    TestImage otherRgb(32, {128, 64, 1});
    TestImage yuv(164, {128, 64, 1});
    TestImage otherYuv(162, {128, 64, 1});
    EXPECT_TRUE(Convert(rgb, otherRgb, Region(40, 20)).empty());
    EXPECT_TRUE(Convert(yuv, otherYuv, Region(40, 20)).empty());
    EXPECT_EQ(Convert(rgb, yuv, Region(40, 20))[1], "bind 0 76");
    EXPECT_EQ(Convert(yuv, rgb, Region(40, 20))[1], "bind 0 79");
    EXPECT_EQ(Convert(otherYuv, rgb, Region(40, 20))[1], "bind 0 80") << "three planes";
    ASSERT_EQ(g_samplers.size(), 1u);
    EXPECT_EQ(g_samplers[0].filter, 0x5u);
    EXPECT_EQ(g_samplers[0].compareFunc, 7u);
    // Zero width is found after the state was saved and the pipeline bound, so those lines stay
    // while the embedded block and the dispatch are missing.
    EXPECT_EQ(Convert(rgb, yuv, Region(0, 20)), (Lines{"save 1", "bind 0 76", "restore 1"}))
        << "a region of no width writes nothing";
}

// RGB to a two-plane 4:2:0 format: the luma plane at full size, the chroma
// plane at half size both ways, each with its rows of the matrix.
TEST_F(BlitConversionTest, RgbToPlanarYuvWritesEachPlaneWithItsSubsamplingAndRows) {
    TestImage rgb(32, {128, 64, 1});
    TestImage yuv(164, {128, 64, 1});
    // Groups are 64 threads wide and one high: 100 luma columns need 2 groups by 40 rows, and the
    // halved 50 by 20 chroma plane needs 1 by 20. The 48 dwords are three eight-dword slots plus
    // 24 constants.
    const Lines lines = Convert(rgb, yuv, Region(100, 40));
    const Lines expect = {
        "save 1",          "bind 0 76", "embedded 48 align 8 at 0:0", "dispatch 2 40 2", "embedded 48 align 8 at 0:0",
        "dispatch 1 20 2", "restore 1"};
    EXPECT_EQ(lines, expect);
    // Two planes with a read view and a written view each: records 0 and 1 serve luma, 2 and 3
    // chroma.
    ASSERT_EQ(g_imageViews.size(), 4u);
    EXPECT_EQ(g_imageViews[0].image, &rgb);
    EXPECT_EQ(g_imageViews[0].baseMip, 1u);
    EXPECT_EQ(g_imageViews[0].baseSlice, 2u);
    EXPECT_EQ(g_imageViews[1].aspect, 4u);
    EXPECT_EQ(g_imageViews[1].format, 14u);
    EXPECT_EQ(g_imageViews[1].baseSlice, 3u) << "the YUV side's slice";
    EXPECT_EQ(g_imageViews[1].flags, ImageViewFlag::Written);
    EXPECT_EQ(g_imageViews[3].aspect, 5u);
    EXPECT_EQ(g_imageViews[3].format, 24u);
    EXPECT_EQ(g_imageViews[3].sliceCount, 2u);
    // Luma: no shift, row 0 then zero rows.
    EXPECT_FLOAT_EQ(AsFloat(Constant(0, 3, 0)), 8.0f / 128);
    EXPECT_FLOAT_EQ(AsFloat(Constant(0, 3, 3)), 36.0f / 64);
    EXPECT_EQ(Constant(0, 3, 4), 20u);
    EXPECT_EQ(Constant(0, 3, 6), 100u);
    EXPECT_FLOAT_EQ(AsFloat(Constant(0, 3, 9)), 1.0f / 128);
    EXPECT_EQ(AsFloat(Constant(0, 3, 12)), 10.0f);
    EXPECT_EQ(Constant(0, 3, 16), 0u);
    EXPECT_EQ(Constant(0, 3, 23), 0u);
    // Chroma: halved, rows 1 and 2.
    EXPECT_EQ(Constant(1, 3, 4), 10u);
    EXPECT_EQ(Constant(1, 3, 5), 5u);
    EXPECT_EQ(Constant(1, 3, 6), 50u);
    EXPECT_EQ(Constant(1, 3, 7), 20u);
    EXPECT_EQ(AsFloat(Constant(1, 3, 12)), 20.0f);
    EXPECT_EQ(AsFloat(Constant(1, 3, 16)), 30.0f);
    EXPECT_EQ(Constant(1, 3, 20), 0u);
}

TEST_F(BlitConversionTest, PackedAndOtherPlanarFormatsShiftAndOrderTheirChroma) {
    // Expectations for the last plane of a format. The shifts divide the 100 by 40 box, so a shift
    // of 2 leaves 25 columns; lastFirstRow tells which matrix row the plane starts with: 10 is row
    // 0, 20 row 1 and 30 row 2.
    struct Case {
        uint32_t format;
        uint32_t pipeline;
        uint32_t planes;
        uint32_t lastShiftX, lastShiftY;
        uint32_t order;
        float lastFirstRow; // first value of the last plane's first row
    };
    const Case cases[] = {
        {157, 76, 1, 0, 0, 0, 10}, {158, 75, 1, 1, 0, 0, 10}, {159, 75, 1, 1, 0, 0, 10},
        {160, 75, 1, 1, 0, 1, 10}, {161, 75, 1, 1, 0, 1, 10}, {162, 76, 3, 1, 1, 0, 30},
        {163, 76, 2, 2, 0, 0, 20}, {165, 76, 2, 1, 1, 0, 30}, {167, 76, 2, 1, 1, 0, 20},
    };
    TestImage rgb(32, {128, 64, 1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        TestImage yuv(c.format, {128, 64, 1});
        const Lines lines = Convert(rgb, yuv, Region(100, 40));
        EXPECT_EQ(lines[1], "bind 0 " + std::to_string(c.pipeline));
        // One embedded block is allocated per plane, and the count must be right before p is used
        // to index the blocks.
        ASSERT_EQ(last.size(), c.planes);
        const uint32_t p = c.planes - 1;
        EXPECT_EQ(Constant(p, 3, 6), 100u >> c.lastShiftX);
        EXPECT_EQ(Constant(p, 3, 7), 40u >> c.lastShiftY);
        EXPECT_EQ(Constant(p, 3, 10), c.order);
        EXPECT_EQ(AsFloat(Constant(p, 3, 12)), c.lastFirstRow);
    }
}

// YUV to RGB: the RGB target first, the planes' read views, the sampler,
// then constants after the fifth slot; a mirrored box reads backwards.
TEST_F(BlitConversionTest, YuvToRgbReadsThePlanesAndEncodesSrgbTargets) {
    TestImage yuv(162, {128, 64, 1});
    TestImage rgb(Formats::ToSrgb(32), {128, 64, 1});
    // Width -60 from x 20 reaches back to -40. The constants carry that left edge and the positive
    // width of 60, while the source coordinates swap ends, 72/128 first and 8/128 second. Here 64
    // dwords are five slots plus 24 constants.
    const Lines lines = Convert(yuv, rgb, Region(-60, 30));
    const Lines expect = {"save 1", "bind 0 80", "embedded 64 align 8 at 0:0", "dispatch 1 30 2", "restore 1"};
    EXPECT_EQ(lines, expect);
    ASSERT_EQ(g_imageViews.size(), 4u);
    EXPECT_EQ(g_imageViews[0].format, 32u) << "the sRGB target is written as UNORM";
    EXPECT_EQ(g_imageViews[0].flags, ImageViewFlag::Written);
    const uint32_t aspects[3] = {4, 7, 6};
    for (uint32_t v = 0; v < 3; ++v) {
        EXPECT_EQ(g_imageViews[1 + v].aspect, aspects[v]);
        EXPECT_EQ(g_imageViews[1 + v].baseSlice, 3u);
        EXPECT_EQ(g_imageViews[1 + v].baseMip, 0u);
    }
    EXPECT_EQ(last[0][4 * 8], 0x5A000000u) << "the sampler after the three planes";
    EXPECT_FLOAT_EQ(AsFloat(Constant(0, 5, 0)), 72.0f / 128) << "mirrored: from the far edge";
    EXPECT_FLOAT_EQ(AsFloat(Constant(0, 5, 2)), 8.0f / 128);
    EXPECT_EQ(Constant(0, 5, 4), static_cast<uint32_t>(-40)) << "20 - 60";
    EXPECT_EQ(Constant(0, 5, 6), 60u);
    EXPECT_EQ(Constant(0, 5, 8), 1u) << "encode";
    EXPECT_EQ(Constant(0, 5, 9), 0u);
    EXPECT_EQ(AsFloat(Constant(0, 5, 12)), 10.0f);
    // Row 2, column 3 sits at 12 + 2 * 4 + 3 = 23, the last of the 24 constants.
    EXPECT_EQ(AsFloat(Constant(0, 5, 23)), 33.0f);

    TestImage twoPlanes(164, {128, 64, 1});
    TestImage plain(32, {128, 64, 1});
    Convert(twoPlanes, plain, Region(10, 10));
    ASSERT_EQ(g_imageViews.size(), 3u);
    EXPECT_EQ(g_imageViews[2].format, 24u);
    // With one plane fewer the sampler moves from slot 4 to slot 3, yet the constants still start
    // after five slots.
    EXPECT_EQ(last[0][3 * 8], 0x5A000000u) << "the sampler after two planes";
    EXPECT_EQ(Constant(0, 5, 8), 0u);
}

// ---- Packed-pixel copies ----

TEST_F(BlitConversionTest, PackedPixelTypesPassTheirScalesMatricesAndPlacementWords) {
    TestImage src(32, {256, 64, 1});
    TestImage dst(32, {256, 64, 1});
    ImageCopyRegion region = {};
    region.srcOffset = {6, 0, 0};
    region.dstOffset = {10, 20, 0};
    region.extent = {100, 30, 1};
    region.numSlices = 1;
    // Expected constants for one type: p, r and q land in k[0], k[2] and k[6], the flags in k[8]
    // to k[11]. The values 1/100, 1/300 and 1/400 are the reciprocals of one, three and four times
    // the copy's width of 100.
    struct Case {
        uint32_t type;
        float p, q, r;
        uint32_t flags[4];
        float matrix0;
        uint32_t at24, at32, at40; // the first constant of each placement block
        float maximum;
    };
    const float luma = 0.2126f;
    const Case cases[] = {
        {0, 1.0f, 1.0f / 100, -1.0f / 100, {1, 0, 1, 0}, 1.0f, 0, 0, 0, 255},
        {1, 0.5f, 0.5f, 3.0f, {0, 1, 0, 1}, luma, 0, 0, 255, 1023},
        {3, 1.0f, 1.0f / 400, -1.0f / 400, {0, 1, 0, 0}, luma, 0, 0, 255, 1023},
        {4, 1.0f, 1.0f / 400, -1.0f / 400, {0, 1, 0, 0}, 0.0f, 192, 0, 0, 1023},
        {6, 1.0f, 1.0f / 300, -1.0f / 300, {0, 1, 1, 0}, luma, 0, 0, 255, 255},
        {7, 1.0f, 1.0f / 100, -1.0f / 100, {0, 0, 1, 0}, luma, 0, 255, 0, 1023},
        {9, 1.0f, 1.0f / 100, -1.0f / 100, {1, 0, 1, 0}, 1.0f, 0, 0, 0, 1023},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // This test calls Run directly and not Convert, so the sampler list has to be emptied by
        // hand for the count of one to hold.
        g_samplers.clear();
        const Lines lines =
            Run([&](RecordingCmdBuffer* cb) { blit->CmdCopyImageToPackedPixelImage(cb, src, dst, region, c.type); });
        const Lines expect = {"save 1", "bind 0 71", "embedded 80 align 8 at 0:0", "dispatch 2 30 1", "restore 1"};
        ASSERT_EQ(lines, expect);
        // The 80 dwords are three slots of eight and 56 constants, so k[0] is dword 24 and k[55]
        // the last. The pointer aims into `last` and goes stale with the next Run.
        const uint32_t* k = &last[0][24];
        EXPECT_FLOAT_EQ(AsFloat(k[0]), c.p);
        EXPECT_EQ(AsFloat(k[1]), 1.0f);
        EXPECT_FLOAT_EQ(AsFloat(k[2]), c.r);
        EXPECT_FLOAT_EQ(AsFloat(k[6]), c.q);
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(k[8 + i], c.flags[i]) << i;
        }
        EXPECT_FLOAT_EQ(AsFloat(k[12]), c.matrix0);
        EXPECT_EQ(k[24], c.at24);
        EXPECT_EQ(k[32], c.at32);
        EXPECT_EQ(k[40], c.at40);
        EXPECT_EQ(AsFloat(k[48]), c.maximum);
        EXPECT_FLOAT_EQ(AsFloat(k[49]), 1.0f / c.maximum);
        EXPECT_EQ(AsFloat(k[52]), 100.0f);
        EXPECT_EQ(AsFloat(k[53]), 30.0f);
        EXPECT_EQ(k[54], 110u);
        EXPECT_EQ(k[55], 50u);
        ASSERT_EQ(g_samplers.size(), 1u);
        EXPECT_EQ(g_samplers[0].compareFunc, 0u);
        EXPECT_EQ(g_samplers[0].filter, 0u);
    }
    // Type 10 is refused before any state is saved: the status is the only line.
    EXPECT_EQ(Run([&](RecordingCmdBuffer* cb) { blit->CmdCopyImageToPackedPixelImage(cb, src, dst, region, 10); }),
              Lines{"status -9"})
        << "the first type past the table";
}

} // namespace
