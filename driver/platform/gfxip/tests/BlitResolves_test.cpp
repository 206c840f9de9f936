#include "BlitFixture.h"

#include <algorithm>

namespace {

class BlitResolveTest : public BlitDrawTest {
protected:
    static uint32_t Count(const Lines& lines, const std::string& line) {
        return static_cast<uint32_t>(std::count(lines.begin(), lines.end(), line));
    }
};

ResolveRegion Region(uint32_t aspect = 0) {
    ResolveRegion r = {};
    r.srcAspect = r.dstAspect = aspect;
    r.srcSlice = 1;
    r.srcOffset = {10, 20, 0};
    r.dstMipLevel = 2;
    r.dstSlice = 3;
    r.dstOffset = {4, 5, 0};
    r.extent = {100, 50, 1};
    r.numSlices = 2;
    return r;
}

struct PipelineCase {
    uint32_t samples;
    uint32_t fragments;
    ResolveMode mode;
    uint32_t flags;
    int32_t pipeline; // -1: none
};

TEST_F(BlitResolveTest, ResolvePipelinesFollowSamplesFragmentsModeAndFlags) {
    const PipelineCase cases[] = {
        {4, 1, ResolveMaximum, 0, 42},
        {4, 2, ResolveMaximum, 0, 45},
        {8, 2, ResolveMinimum, 0, 46},
        {8, 4, ResolveAverage, 0, 50},
        {16, 8, ResolveMinimum, 0, 58},
        {16, 16, ResolveAverage, 0, -1},
        {2, 2, ResolveAverage, 0, 43},
        {4, 4, ResolveMaximum, ResolveFlag::Fmask, 53},
        {8, 8, ResolveMinimum, ResolveFlag::Plain | ResolveFlag::Fmask, 60},
        {2, 2, ResolveAverage, ResolveFlag::Plain, 62},
        {4, 4, ResolveMinimum, ResolveFlag::Plain, 67},
        {8, 8, ResolveMaximum, ResolveFlag::Plain, 69},
        {16, 4, ResolveAverage, 0, 50},
        {16, 16, ResolveAverage, ResolveFlag::Plain, -1},
    };
    for (const PipelineCase& c : cases) {
        BlitImageInfo info = {};
        info.samples = c.samples;
        info.fragments = c.fragments;
        ComputePipelineIndex index = ComputePipelineIndex::ClearBuffer;
        const bool found = BlitManager::ResolvePipeline(info, c.mode, c.flags, &index);
        EXPECT_EQ(found, c.pipeline >= 0) << c.samples << "/" << c.fragments << " mode " << c.mode;
        if (found) {
            EXPECT_EQ(static_cast<int32_t>(index), c.pipeline) << c.samples << "/" << c.fragments << " mode " << c.mode;
        }
    }
}

struct RouteCase {
    const char* name;
    uint32_t engineType;
    bool graphics;
    bool compute;
    uint32_t srcMethods;
    uint32_t dstMethods;
    bool fixedFunction;
    bool depthStencilByDraw;
    ResolveMode mode;
    const char* marker; // a line the path records
};

TEST_F(BlitResolveTest, ResolvesRouteByEngineMethodsAndTheLayersAnswers) {
    using namespace ResolveMethod;
    const RouteCase cases[] = {
        {"compute engine", 1, true, true, FixedFunction, 0, true, false, ResolveAverage, "bind 0 49"},
        {"fixed function", 0, true, true, FixedFunction | Compute, 0, true, false, ResolveAverage, "bind 1 89"},
        {"fixed function declined", 0, true, true, FixedFunction | Compute, 0, false, false, ResolveAverage,
         "bind 0 49"},
        {"depth-stencil copy", 0, true, true, DepthStencilCopyByDraw, DepthStencilCopyByDraw, false, true,
         ResolveAverage, "fix up resolve 1"},
        {"depth-stencil by draw", 0, true, true, 0, DepthStencilByDraw, false, false, ResolveAverage, "bind 1 90"},
        {"depth-stencil by draw, maximum", 0, true, false, 0, DepthStencilByDraw, false, false, ResolveMaximum,
         "status -2"},
        {"no graphics path", 0, false, true, FixedFunction | Compute, DepthStencilByDraw, true, true, ResolveAverage,
         "bind 0 49"},
        {"nothing", 0, false, false, Compute, 0, false, false, ResolveAverage, "status -2"},
    };
    TestImage src(32, {64, 64, 1});
    TestImage dst(32, {64, 64, 1});
    src.info.samples = src.info.fragments = 4;
    ResolveRegion r = Region(2);
    r.numSlices = 1;
    for (const RouteCase& c : cases) {
        engineType = c.engineType;
        graphicsCapable = c.graphics;
        computeCapable = c.compute;
        src.resolveMethods = c.srcMethods;
        dst.resolveMethods = c.dstMethods;
        generation->fixedFunction = c.fixedFunction;
        generation->depthStencilByDraw = c.depthStencilByDraw;
        const Lines lines =
            Run([&](RecordingCmdBuffer* cb) { blit->CmdResolveImage(cb, src, 0x18, dst, 0, c.mode, 1, &r, 0); });
        EXPECT_EQ(Count(lines, c.marker), 1u) << c.name;
        if (std::string(c.marker) == "status -2") {
            EXPECT_EQ(lines.size(), 1u) << c.name << ": nothing else recorded";
        }
    }
}

TEST_F(BlitResolveTest, ComputeResolvesWriteFlagsViewsAndConstants) {
    TestImage src(38, {64, 64, 1});
    TestImage dst(38, {64, 64, 1});
    src.info.samples = src.info.fragments = 8;
    dst.metadataFixUp = true;
    ResolveRegion r = Region();
    const Lines lines = Run([&](RecordingCmdBuffer* cb) {
        blit->CmdResolveImage(cb, src, 0x01000000, dst, 0, ResolveAverage, 1, &r, ResolveFlag::Fmask);
    });
    const Lines expect = {"barrier 1 0 pipe 7 [32>2 0/1+2 1000000>1000010]",
                          "save 1",
                          "bind 0 55",
                          "userdata 0:1 8 1 0",
                          "embedded 30 align 8 at 0:0",
                          "dispatch 2 50 2",
                          "restore 1",
                          "fix up 2 3+2"};
    EXPECT_EQ(lines, expect);
    ASSERT_EQ(g_imageViews.size(), 2u);
    EXPECT_EQ(g_imageViews[0].format, 32u) << "the sRGB destination is written as UNORM";
    EXPECT_EQ(g_imageViews[0].flags, ImageViewFlag::Written);
    EXPECT_EQ(g_imageViews[0].baseMip, 2u);
    EXPECT_EQ(g_imageViews[1].format, 38u);
    EXPECT_EQ(g_imageViews[1].baseSlice, 1u);
    ASSERT_EQ(g_fmaskViews.size(), 1u);
    EXPECT_EQ(g_fmaskViews[0].sliceCount, 2u);
    const uint32_t constants[6] = {10, 20, 100, 50, 4, 5};
    EXPECT_EQ(std::memcmp(&last[0][24], constants, sizeof constants), 0);
}

TEST_F(BlitResolveTest, IntegerAndStencilResolvesAreFlaggedAndOverridesKeepTheSwizzle) {
    TestImage src(32, {64, 64, 1});
    TestImage dst(32, {64, 64, 1});
    src.info.samples = src.info.fragments = 2;
    struct Case {
        uint32_t aspect;
        uint32_t override;
        uint32_t flag;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{2, 0, 1}, Case{0, 36, 1}, Case{0, 37, 1}, Case{0, 33, 0}}) {
        ResolveRegion r = Region(c.aspect);
        r.formatOverride = {c.override, {5, 4, 3, 2}};
        g_imageViews.clear();
        Run([&](RecordingCmdBuffer* cb) {
            blit->CmdResolveImage(cb, src, 0x08, dst, 0x08, ResolveAverage, 1, &r, ResolveFlag::Plain);
        });
        ASSERT_EQ(lastUserData.size(), 1u);
        EXPECT_EQ(lastUserData[0][2], c.flag) << c.aspect << " " << c.override;
        ASSERT_EQ(g_imageViews.size(), 2u);
        EXPECT_EQ(g_imageViews[1].format, c.override != 0 ? c.override : 32u);
        EXPECT_EQ(g_imageViews[1].swizzle[0], 2u) << "the image's own swizzle";
    }
}

TEST_F(BlitResolveTest, FixedFunctionResolvesDrawIntoTwoTargetsPerSlice) {
    TestImage src(32, {64, 64, 1});
    TestImage dst(32, {64, 64, 1});
    src.info.samples = src.info.fragments = 4;
    src.resolveMethods = ResolveMethod::FixedFunction;
    generation->fixedFunction = true;
    ResolveRegion r = Region();
    r.formatOverride = {36, {2, 3, 4, 5}};
    const Lines lines =
        Run([&](RecordingCmdBuffer* cb) { blit->CmdResolveImage(cb, src, 0, dst, 0, ResolveAverage, 1, &r, 0); });
    const Lines expect = {"gsave",
                          "bind 1 89",
                          "bind msaa 4 4",
                          "bind blend",
                          "bind ds 1",
                          "bias 0 0 0",
                          "topology 5",
                          "pointline 1 1",
                          "raster 2 1 0",
                          "viewports 10,20,100,50 4,5,100,50",
                          "scissors 10,20,100,50 4,5,100,50",
                          "targets c0@1000002 c1@1000002",
                          "draw 0 3 0 1",
                          "targets none",
                          "targets c2@1000002 c3@1000002",
                          "draw 0 3 0 1",
                          "targets none",
                          "grestore"};
    EXPECT_EQ(lines, expect);
    ASSERT_EQ(g_layer.colorViews.size(), 4u);
    EXPECT_EQ(g_layer.colorViews[2].format.format, 36u);
    EXPECT_EQ(g_layer.colorViews[2].baseSlice, 2u) << "source slice 1 + 1";
    EXPECT_EQ(g_layer.colorViews[3].baseSlice, 4u);
    EXPECT_EQ(g_layer.colorViews[3].mipLevel, 2u);
}

TEST_F(BlitResolveTest, DepthStencilResolvesByDraw) {
    TestImage src(85, {64, 64, 1});
    TestImage dst(85, {64, 64, 1});
    src.info.samples = src.info.fragments = 4;
    dst.resolveMethods = ResolveMethod::DepthStencilByDraw;
    const ResolveRegion regions[2] = {Region(1), Region(2)};
    const Lines lines = Run(
        [&](RecordingCmdBuffer* cb) { blit->CmdResolveImage(cb, src, 0, dst, 0x30, ResolveAverage, 2, regions, 0); });
    EXPECT_EQ(Count(lines, "bind 1 87"), 1u);
    EXPECT_EQ(Count(lines, "bind ds 7"), 1u);
    EXPECT_EQ(Count(lines, "bind 1 90"), 1u);
    EXPECT_EQ(Count(lines, "bind ds 8"), 1u);
    EXPECT_EQ(Count(lines, "userdata 1:2 6 15"), 2u) << "source minus destination offsets";
    EXPECT_EQ(Count(lines, "targets d3@30,30"), 1u);
    ASSERT_EQ(g_imageViews.size(), 4u);
    EXPECT_EQ(g_imageViews[0].format, 74u);
    EXPECT_EQ(g_imageViews[1].baseSlice, 2u);
    EXPECT_EQ(g_imageViews[2].format, 18u);
    EXPECT_EQ(g_layer.depthViews[3].baseSlice, 4u);
}

TEST_F(BlitResolveTest, DepthStencilCopiesResolveIntoAColourViewOfTheDestination) {
    TestImage src(85, {64, 64, 1});
    TestImage dst(74, {64, 64, 1});
    src.info.samples = src.info.fragments = 2;
    src.resolveMethods = dst.resolveMethods = ResolveMethod::DepthStencilCopyByDraw;
    generation->depthStencilByDraw = true;
    ResolveRegion r = Region(2);
    r.numSlices = 1;
    const Lines lines =
        Run([&](RecordingCmdBuffer* cb) { blit->CmdResolveImage(cb, src, 0, dst, 0, ResolveAverage, 1, &r, 0); });
    EXPECT_EQ(Count(lines, "bind msaa 1 1"), 1u);
    EXPECT_EQ(Count(lines, "bind 1 91"), 1u);
    EXPECT_EQ(Count(lines, "targets c0@1000002 d0@1000004,1000004"), 1u);
    EXPECT_EQ(lines.back(), "fix up resolve 1");
    ASSERT_EQ(g_layer.depthViews.size(), 1u);
    EXPECT_EQ(g_layer.depthViews[0].flags, 3u) << "read-only";
    EXPECT_EQ(g_layer.depthViewFlags[0].flags, 32u) << "stencil";
    EXPECT_EQ(g_layer.colorViews[0].format.swizzle[0], 0u);
    EXPECT_EQ(g_layer.colorViews[0].format.swizzle[1], 2u);
}

} // namespace
