/*
 * Pins down the command streams that the blit manager records for colour clears, depth-stencil
 * clears and metadata passes. A test sets up its input, runs one blit call through Run and checks
 * the text lines that come back, so order counts as well as content. View records are checked on
 * the side in g_layer and g_imageViews, and dispatch constants in last. Setting graphicsCapable or
 * clientPredication before Run steers a call onto another path. The view lists keep growing over
 * several Runs in a test, while last starts afresh.
 */
#include "BlitFixture.h"
#include "gfxip/BlitDraw.h"

#include <algorithm>

namespace {

class BlitClearTest : public BlitDrawTest {
protected:
    // Compares whole lines, so the expected text has to be complete; a prefix of a recorded line
    // counts as zero.
    static uint32_t Count(const Lines& lines, const std::string& line) {
        return static_cast<uint32_t>(std::count(lines.begin(), lines.end(), line));
    }
};

// Range(1, 1, 2, 2) is mip 1 of slices 2 and 3. A test that needs a nonzero first field builds its
// SubresRange directly.
SubresRange Range(uint32_t mip, uint32_t mips, uint32_t slice = 0, uint32_t slices = 1) {
    return {0, mip, mips, slice, slices};
}

// ---- Colour clears ----

TEST_F(BlitClearTest, WholeImagesClearTheLeadingFastMipsThroughMetadataAndTheRestAsTheirMethodSays) {
    TestImage image(32, {64, 64, 1});
    image.fastClear = true;
    // The fast run ends at the first mip with another method, so mip 3 is drawn in spite of its
    // own ClearFast. The mips are 64, 32, 16 and 8 wide, which is how the viewport lines below
    // tell them apart.
    image.clearMethods = {ClearFast, ClearFast, ClearByDraw, ClearFast};
    const ClearColor color = {0, {0x11223344, 0, 0, 0}};
    const SubresRange range = Range(0, 4);
    Lines lines = Run([&](RecordingCmdBuffer* cb) {
        blit->CmdClearColorImage(cb, image, 0, color, 1, &range, 0, nullptr, ClearFlag::Barriers);
    });
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "barrier 1 80000000 pipe 7 [8>2]") << "before the metadata clear, when asked";
    // 0+2 is the first mip and the mip count; 287454020 is 0x11223344 in decimal.
    EXPECT_EQ(lines[1], "fast clear 0+2 colour 287454020");
    ASSERT_EQ(image.lastFastColor.size(), 4u);
    EXPECT_EQ(lines[2], "gsave") << "mip 2's method: by draw";
    EXPECT_EQ(lines.back(), "barrier 3 80000001 pipe 5 [2>8]");
    EXPECT_EQ(Count(lines, "viewports 0,0,16,16"), 1u) << "mip 2";
    EXPECT_EQ(Count(lines, "viewports 0,0,8,8"), 1u) << "mip 3 too, though it could be fast";
    // Not whole: one box short of the image.
    const ClearBox box = {{0, 0, 0}, {64, 63, 1}};
    lines = Run([&](RecordingCmdBuffer* cb) {
        blit->CmdClearColorImage(cb, image, 0, color, 1, &range, 1, &box, ClearFlag::Barriers);
    });
    EXPECT_EQ(lines[0], "gsave") << "no fast clear, and no barrier around draws alone";
    // The box is applied to each mip as given, not scaled down with it, so the same scissor comes
    // up four times.
    EXPECT_EQ(Count(lines, "scissors 0,0,64,63"), 4u) << "the box on each of the four mips";
}

TEST_F(BlitClearTest, DispatchClearsAreBracketedByBarriersWhenAsked) {
    TestImage image(32, {64, 64, 1});
    image.fastClear = true;
    image.clearMethods = {ClearFast, ClearByDispatch};
    const ClearColor color = {0, {1, 0, 0, 0}};
    const SubresRange range = Range(0, 2);
    // Without graphics no mip can be cleared by a draw, which leaves the metadata clear for mip 0
    // and a dispatch for mip 1.
    graphicsCapable = false;
    const Lines lines = Run([&](RecordingCmdBuffer* cb) {
        blit->CmdClearColorImage(cb, image, 0, color, 1, &range, 0, nullptr, ClearFlag::Barriers);
    });
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "barrier 1 80000000 pipe 7 [8>2]");
    EXPECT_EQ(lines[1], "fast clear 0+1 colour 1");
    // The save directly follows the fast clear: the barrier ahead of mip 0 also serves the
    // dispatch on mip 1, and the one at the end closes both.
    EXPECT_EQ(lines[2], "save 1") << "one barrier for the call";
    EXPECT_EQ(lines.back(), "barrier 3 80000001 pipe 5 [2>8]");
    EXPECT_EQ(Count(lines, "barrier 1 80000000 pipe 7 [8>2]"), 1u);
}

TEST_F(BlitClearTest, ADrawClearExportsFloatsOrTheRawBitsOfAReplaceableFormat) {
    TestImage image(32, {64, 64, 1});
    image.info.samples = 4;
    image.info.fragments = 2;
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    ClearColor color = {ClearColor::TypeFloat, {}};
    // Colour values are kept as raw words, so floats go in by their bits; 1.0f shows up below as
    // 1065353216, which is 0x3F800000.
    std::memcpy(color.values, red, sizeof red);
    const SubresRange range = Range(1, 1, 2, 2);
    Lines lines = Run(
        [&](RecordingCmdBuffer* cb) { blit->CmdClearColorImage(cb, image, 0x40, color, 1, &range, 0, nullptr, 0); });
    // Mip 1 of a 64 x 64 image gives the 32 x 32 viewport. Shared state and viewport are set once,
    // then slices 2 and 3 each get their own view, scissor, draw and unbind. The layout 0x40 is
    // printed in hex after the @.
    const Lines expect = {"gsave",
                          "bind 1 23",
                          "export 32 at 0",
                          "bind blend",
                          "bind ds 1",
                          "bind msaa 4 2",
                          "bias 0 0 0",
                          "topology 5",
                          "pointline 1 1",
                          "raster 2 1 0",
                          "userdata 1:0 1065353216 0",
                          "userdata 1:2 1065353216 0 0 1065353216",
                          "viewports 0,0,32,32",
                          "targets c0@40",
                          "scissors 0,0,32,32",
                          "draw 0 3 0 1",
                          "targets none",
                          "targets c1@40",
                          "scissors 0,0,32,32",
                          "draw 0 3 0 1",
                          "targets none",
                          "grestore"};
    EXPECT_EQ(lines, expect);
    ASSERT_EQ(g_layer.colorViews.size(), 2u);
    EXPECT_EQ(g_layer.colorViews[1].baseSlice, 3u);
    EXPECT_EQ(g_layer.colorViews[1].mipLevel, 1u);
    // For a replaceable format the colour is packed before the draw and exported as an integer:
    // 4278190335 is 0xFF0000FF, with red in the lowest byte and alpha in the highest.
    image.replaceable = true;
    lines = Run(
        [&](RecordingCmdBuffer* cb) { blit->CmdClearColorImage(cb, image, 0x40, color, 1, &range, 0, nullptr, 0); });
    EXPECT_EQ(lines[2], "export 72 at 0") << "the raw format of the element";
    EXPECT_EQ(lines[11], "userdata 1:2 4278190335 0 0 0") << "R and A bytes of RGBA8";
}

TEST_F(BlitClearTest, SrgbDrawClearsExportLinearValues) {
    TestImage image(38, {16, 16, 1});
    const ClearColor color = {0, {128, 0, 255, 255}};
    const SubresRange range = Range(0, 1);
    const Lines lines =
        Run([&](RecordingCmdBuffer* cb) { blit->CmdClearColorImage(cb, image, 0, color, 1, &range, 0, nullptr, 0); });
    ASSERT_GT(lines.size(), 11u);
    std::istringstream words(lines[11].substr(std::string("userdata 1:2 ").size()));
    uint32_t bits[4] = {};
    words >> bits[0] >> bits[1] >> bits[2] >> bits[3];
    float values[4];
    std::memcpy(values, bits, sizeof values);
    // ((128/255 + 0.055) / 1.055)^2.4 is about 0.21586. The power needs a tolerance, while 0 and
    // 255 map exactly to 0 and 1.
    EXPECT_NEAR(values[0], 0.2158605f, 1e-5f) << "128/255 linearised";
    EXPECT_EQ(values[1], 0.0f);
    EXPECT_EQ(values[2], 1.0f);
    EXPECT_EQ(values[3], 1.0f) << "alpha stays linear";
}

TEST_F(BlitClearTest, ThreeDimensionalDrawClearsWalkTheBoxDepth) {
    TestImage image(32, {64, 64, 8}, 2);
    const ClearColor color = {0, {1, 2, 3, 4}};
    const SubresRange range = Range(0, 1);
    // A box is origin, then size: depth 2 from z 3 covers depth slices 3 and 4. The range's single
    // slice does not limit them.
    const ClearBox box = {{1, 2, 3}, {10, 20, 2}};
    const Lines lines =
        Run([&](RecordingCmdBuffer* cb) { blit->CmdClearColorImage(cb, image, 0, color, 1, &range, 1, &box, 0); });
    ASSERT_EQ(g_layer.colorViews.size(), 2u);
    EXPECT_EQ(g_layer.colorViews[0].baseSlice, 3u);
    EXPECT_EQ(g_layer.colorViews[1].baseSlice, 4u);
    EXPECT_EQ(g_layer.colorViews[1].flags, ColorTargetViewCreateInfo::ZRange);
    EXPECT_EQ(Count(lines, "scissors 1,2,10,20"), 2u);
    // The second view replaces the first without an unbind in between, unlike array slices, where
    // each draw is followed by one.
    EXPECT_EQ(Count(lines, "targets none"), 1u) << "unbound after the box";
}

// One image kind with the pipeline, dispatch line and constants its clear should give. The meaning
// of the seven constants depends on the kind: x, 0, width for 1D; x, y, width, height for 2D; x,
// y, z, 0, width, height, depth for 3D.
struct DispatchClearCase {
    const char* name;
    uint32_t type;
    uint32_t samples;
    uint32_t pipeline;
    const char* dispatch;
    uint32_t constants[7];
};

TEST_F(BlitClearTest, DispatchClearsPickTheirPipelineByImageTypeAndCoverSamplesTimesSlices) {
    graphicsCapable = false;
    // For 2D images the third group count is samples times slices, 1 x 3 = 3 and 4 x 3 = 12; for
    // the 3D image it is the box depth, 5. The 40 rows take 40 groups, while the 30 columns fit
    // into one.
    const DispatchClearCase cases[] = {
        {"1D", 0, 1, 1, "dispatch 1 1 1", {2, 0, 30, 0, 0, 0, 0}},
        {"2D", 1, 1, 2, "dispatch 1 40 3", {2, 3, 30, 40, 0, 0, 0}},
        {"2D 4x", 1, 4, 2, "dispatch 1 40 12", {2, 3, 30, 40, 0, 0, 0}},
        {"3D", 2, 1, 3, "dispatch 1 40 5", {2, 3, 4, 0, 30, 40, 5}},
    };
    const ClearBox box = {{2, 3, 4}, {30, 40, 5}};
    const SubresRange range = Range(1, 1, 0, 3);
    const ClearColor color = {0, {0x11, 0x22, 0x33, 0x44}};
    for (const DispatchClearCase& c : cases) {
        TestImage image(38, {64, 64, 8}, c.type);
        image.info.samples = c.samples;
        // View records pile up from Run to Run, so without this the check for a single view would
        // fail from the second case on.
        g_imageViews.clear();
        const Lines lines =
            Run([&](RecordingCmdBuffer* cb) { blit->CmdClearColorImage(cb, image, 0, color, 1, &range, 1, &box, 0); });
        const Lines expect = {"save 1", "bind 0 " + std::to_string(c.pipeline), "embedded 19 align 8 at 0:0",
                              c.dispatch, "restore 1"};
        EXPECT_EQ(lines, expect) << c.name;
        // The four components pack with red in the lowest byte. They stay unconverted although
        // format 38 is the sRGB one of the draw test above, as the view is made with the raw
        // format 72.
        EXPECT_EQ(last[0][8], 0x44332211u) << c.name << ": the raw element";
        // The constants start at word 12, and seven of them end exactly at the 19 words the
        // embedded line announces.
        EXPECT_EQ(std::memcmp(&last[0][12], c.constants, sizeof c.constants), 0) << c.name;
        ASSERT_EQ(g_imageViews.size(), 1u);
        EXPECT_EQ(g_imageViews[0].format, 72u) << c.name;
        EXPECT_EQ(g_imageViews[0].sliceCount, 3u) << c.name;
        EXPECT_EQ(g_imageViews[0].baseMip, 1u) << c.name;
    }
}

TEST_F(BlitClearTest, ImageViewClearsCoverTheViewsSlicesOnly) {
    graphicsCapable = false;
    TestImage image(32, {64, 64, 1});
    // Mip 2 of slices 4 and 5; both rectangles are cleared over these two slices, with one
    // dispatch and one view per rectangle.
    const SubresRange viewRange = Range(2, 1, 4, 2);
    const ClearColor color = {0, {5, 0, 0, 0}};
    const ClearRect rects[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    Lines lines =
        Run([&](RecordingCmdBuffer* cb) { blit->CmdClearImageView(cb, image, 0, color, &viewRange, 2, rects); });
    EXPECT_EQ(Count(lines, "dispatch 1 8 2"), 1u) << "the second rectangle over the view's two slices";
    ASSERT_EQ(last.size(), 2u);
    // In the 2D constants word 12 is x and word 15 the height, here 5 and 8 from the second
    // rectangle.
    EXPECT_EQ(last[1][12], 5u);
    EXPECT_EQ(last[1][15], 8u);
    EXPECT_EQ(g_imageViews[1].baseSlice, 4u);
    EXPECT_EQ(g_imageViews[1].sliceCount, 2u);
    // With no view range the call records no commands and fails, so the status is the sole line.
    lines = Run([&](RecordingCmdBuffer* cb) { blit->CmdClearImageView(cb, image, 0, color, nullptr, 2, rects); });
    EXPECT_EQ(lines, Lines{"status -2"}) << "a descriptor the layer cannot decode";
}

TEST_F(BlitClearTest, BoundColorTargetsAreClearedPerTargetAndRegion) {
    const float half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    // The target names slot 3, 8 samples and 4 fragments. The region below is x, y, width, height,
    // first slice and slice count.
    BoundColorTarget target = {3, {32, {2, 3, 4, 5}}, 8, 4, {ClearColor::TypeFloat, {}}};
    std::memcpy(target.color.values, half, sizeof half);
    const BoundClearRegion region = {4, 5, 6, 7, 2, 3};
    const Lines lines =
        Run([&](RecordingCmdBuffer* cb) { blit->CmdClearBoundColorTargets(cb, 1, &target, 1, &region); });
    // The targets are already bound, so no targets line appears. The colour is first rounded to
    // the format's 8 bits: 0.5 x 255 = 127.5 becomes 128, and 128/255 has the bits 1056997505,
    // where a plain 0.5 would be 1056964608. First slice 2 goes into user data, and the three
    // slices are three instances of one draw.
    const Lines expect = {"gsave",
                          "bind blend",
                          "bind ds 1",
                          "bias 0 0 0",
                          "topology 5",
                          "pointline 1 1",
                          "raster 2 1 0",
                          "bind 1 47",
                          "export 32 at 3",
                          "bind msaa 8 4",
                          "userdata 1:0 1065353216",
                          "userdata 1:2 1056997505 1056997505 1056997505 1056997505",
                          "userdata 1:1 2",
                          "viewports 4,5,6,7",
                          "scissors 4,5,6,7",
                          "draw 0 3 0 3",
                          "grestore"};
    EXPECT_EQ(lines, expect) << "128/255 as a float; slot 3 of the slow-clear families";
    // Bound targets have no dispatch path to fall back on, so the call fails without graphics.
    graphicsCapable = false;
    EXPECT_EQ(Run([&](RecordingCmdBuffer* cb) { blit->CmdClearBoundColorTargets(cb, 1, &target, 1, &region); }),
              Lines{"status -2"});
}

// ---- Depth-stencil clears and metadata passes ----

TEST_F(BlitClearTest, DepthStencilRangesGoToTheLayerInRunsOfOneAnswer) {
    TestImage image(74, {64, 64, 1});
    // Ranges 0 and 1 share an answer and merge. Range 2 breaks the run, and range 3 starts a new
    // one although it is fast again, because runs keep the order of the ranges.
    image.fastRanges = {true, true, false, true};
    const SubresRange ranges[4] = {Range(0, 1), Range(1, 1), Range(2, 1), Range(3, 1)};
    Lines lines = Run([&](RecordingCmdBuffer* cb) {
        blit->CmdClearDepthStencil(cb, image, 0, 0, 1.0f, 0, 4, ranges, 0, nullptr, 1);
    });
    const Lines expect = {"ds clear 2 from 0 fast 1 barriers 1 boxes 0", "ds clear 1 from 2 fast 0 barriers 1 boxes 0",
                          "ds clear 1 from 3 fast 1 barriers 1 boxes 0"};
    EXPECT_EQ(lines, expect);
    // One row short of the image rules out the fast path for the whole call, so the four ranges
    // now share an answer and go out as one run.
    const ClearRect small = {0, 0, 64, 63};
    lines = Run(
        [&](RecordingCmdBuffer* cb) { blit->CmdClearDepthStencil(cb, image, 0, 0, 1.0f, 0, 4, ranges, 1, &small, 0); });
    EXPECT_EQ(lines, Lines{"ds clear 4 from 0 fast 0 barriers 0 boxes 1"});
    // Each of these boxes covers the whole image, yet the expected answer is still not fast.
    std::vector<ClearRect> many(17, ClearRect{0, 0, 64, 64});
    lines = Run([&](RecordingCmdBuffer* cb) {
        blit->CmdClearDepthStencil(cb, image, 0, 0, 1.0f, 0, 1, ranges, 17, many.data(), 0);
    });
    EXPECT_EQ(lines, Lines{"ds clear 1 from 0 fast 0 barriers 0 boxes 17"}) << "boxes beyond the inline sixteen";
}

TEST_F(BlitClearTest, BoundDepthStencilClearsPickTheirStateByAspect) {
    const BoundClearRegion region = {1, 2, 3, 4, 5, 6};
    for (const auto& [flags, state] :
         {std::pair{0u, ""}, std::pair{1u, "bind ds 2"}, std::pair{2u, "bind ds 3"}, std::pair{3u, "bind ds 4"}}) {
        const Lines lines = Run([&](RecordingCmdBuffer* cb) {
            blit->CmdClearBoundDepthStencilTargets(cb, 0.5f, 7, 4, 4, flags, 1, &region);
        });
        const Lines head = {"gsave",
                            "bind 1 12",
                            "bind msaa 4 4",
                            "bias 0 0 0",
                            "topology 5",
                            "pointline 1 1",
                            "stencil 7 255 255 0 7 255 255 0 / 255",
                            "raster 2 1 0"};
        EXPECT_TRUE(std::equal(head.begin(), head.end(), lines.begin())) << flags;
        // Index 8 is the line right after the eight of head, and both sides must agree: flags 1 to
        // 3 need their bind there, while for flags 0 the empty state matches no recorded command.
        EXPECT_EQ(lines[8] == state, *state != '\0') << flags;
        EXPECT_EQ(Count(lines, "userdata 1:0 1056964608"), 1u) << "the depth value";
        // The region's last two numbers are first slice 5 and slice count 6, hence six instances.
        EXPECT_EQ(Count(lines, "draw 0 3 0 6"), 1u) << "one instance per slice";
    }
}

TEST_F(BlitClearTest, DepthExpandDrawsTheMipsWithMetadataIntoFixedLayouts) {
    TestImage image(74, {64, 64, 1});
    image.info.samples = 4;
    image.metadataMips = {true, false, true};
    // Mips 0 to 2 of slices 2 and 3. With mip 1 skipped, 2 mips x 2 slices make the four views
    // expected below, the last being mip 2 of slice 3.
    const SubresRange range = {1, 0, 3, 2, 2};
    const MsaaQuadSamplePattern pattern = {};
    Lines lines =
        Run([&](RecordingCmdBuffer* cb) { blit->DepthExpandPass(cb, image, blit->MsaaState(4, 4), &pattern, range); });
    EXPECT_EQ(From(lines, "gsave")[1], "bind 1 10");
    EXPECT_EQ(Count(lines, "bind ds 5"), 1u);
    EXPECT_EQ(Count(lines, "pattern 4"), 1u);
    EXPECT_EQ(Count(lines, "viewports 0,0,64,64"), 1u);
    EXPECT_EQ(Count(lines, "viewports 0,0,32,32"), 0u) << "mip 1 has no metadata";
    EXPECT_EQ(Count(lines, "targets d0@1000004,1000004"), 1u);
    ASSERT_EQ(g_layer.depthViews.size(), 4u);
    EXPECT_EQ(g_layer.depthViews[3].mipLevel, 2u);
    EXPECT_EQ(g_layer.depthViews[3].baseSlice, 3u);
    EXPECT_EQ(g_layer.depthViews[3].flags, 2u) << "a depth range";
    EXPECT_EQ(g_layer.depthViewFlags[3].pass, 1u);
    lines = Run([&](RecordingCmdBuffer* cb) {
        blit->DepthResummarizePass(cb, image, 0x77, blit->MsaaState(4, 4), nullptr, range);
    });
    EXPECT_EQ(Count(lines, "bind 1 11"), 1u);
    EXPECT_EQ(Count(lines, "bind ds 6"), 1u);
    // The views of this second run are numbered on from the four of the first, so its first one is
    // d4 and its flags are at index 4.
    EXPECT_EQ(Count(lines, "targets d4@77,77"), 1u) << "the caller's layout";
    EXPECT_EQ(g_layer.depthViewFlags[4].pass, 2u);
}

TEST_F(BlitClearTest, MetadataPassesPredicateEachDrawnMipSixteenBytesFurther) {
    TestImage image(32, {64, 64, 1});
    image.metadataMips = {true, false, true};
    const SubresRange range = Range(0, 3);
    Lines lines = Run([&](RecordingCmdBuffer* cb) {
        blit->ColorMetadataDrawPass(cb, image, nullptr, nullptr, 13, range, memories[0], 0x100);
    });
    EXPECT_EQ(Count(lines, "predication 256 3 1"), 1u);
    // The offset moves on by 16 for a mip drawn, not for a mip level: mip 0 reads 0x100 = 256, and
    // mip 2 reads 272 rather than 288 because mip 1 was skipped.
    EXPECT_EQ(Count(lines, "predication 272 3 1"), 1u) << "the second mip drawn";
    // Predication is switched off again after each of the two draws, so it cannot reach later
    // commands.
    EXPECT_EQ(Count(lines, "predication off"), 2u);
    EXPECT_EQ(Count(lines, "export 32 at 0"), 1u);
    EXPECT_EQ(Count(lines, "targets c0@1000002"), 1u);
    ASSERT_EQ(g_layer.colorViewFlags.size(), 2u);
    EXPECT_EQ(g_layer.colorViewFlags[0].flags, 2u) << "fast-clear eliminate";
    lines = Run([&](RecordingCmdBuffer* cb) {
        blit->ColorMetadataDrawPass(cb, image, nullptr, nullptr, 10, range, nullptr, 0);
    });
    EXPECT_EQ(Count(lines, "draw 0 3 0 1"), 3u) << "no metadata check for other pipelines";
    // With the client's own predication active the pass must not replace it, even though it is
    // given memory to predicate on.
    clientPredication = true;
    lines = Run([&](RecordingCmdBuffer* cb) {
        blit->ColorMetadataDrawPass(cb, image, nullptr, nullptr, 14, range, memories[0], 0);
    });
    EXPECT_EQ(Count(lines, "predication 0 3 1"), 0u) << "the client's predication stays";
}

} // namespace
