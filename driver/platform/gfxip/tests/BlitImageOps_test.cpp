/*
 * Checks what a blit manager records when it copies between buffers and images or between two
 * images. A typical test describes images and regions, has Run record one copy, then compares the
 * returned text lines, the embedded dwords kept in `last` and the view descriptions gathered in
 * g_imageViews, g_fmaskViews and g_layer. Copies by dispatch write a table of eight-dword view
 * slots followed by shader constants; copies by draw bind graphics state and draw slice by slice.
 * The BlitImageTest cases call Init themselves, so a case can change g_layer first, while the draw
 * cases go straight to recording.
 */
#include "BlitFixture.h"
#include "gfxip/BlitDraw.h"

#include <algorithm>

namespace {

class BlitImageTest : public BlitManagerTest {};

// ---- Copies between memory and images ----

struct MemoryImageCase {
    // View types 0, 1 and 2 are 1D, 2D and 3D, as the case names further down show. The last two
    // fields are the pipeline numbers expected in the bind line of each copy direction.
    uint32_t viewType;
    uint32_t fragments;
    uint32_t toImage;
    uint32_t fromImage;
};

// The fragment count matters for view type 1: 1, 2, 4 and 8 fragments select pipelines 19 to 22
// into the image and 13 to 16 out of it, and 16 fragments fall back to the single-fragment pair.
// View type 0 keeps its pair at four fragments, and type 5 shares the pair of type 2. In each row
// the pipeline out of the image is six below the one into it.
TEST_F(BlitImageTest, MemoryImageCopiesPickTheirPipelineByViewTypeAndFragments) {
    ASSERT_EQ(blit->Init(), Success);
    const MemoryImageCase cases[] = {{0, 1, 18, 12}, {0, 4, 18, 12},  {1, 1, 19, 13}, {1, 2, 20, 14}, {1, 4, 21, 15},
                                     {1, 8, 22, 16}, {1, 16, 19, 13}, {2, 1, 23, 17}, {5, 2, 23, 17}};
    MemoryImageCopyRegion r = {};
    r.imageExtent = {4, 1, 1};
    r.numSlices = 1;
    for (const MemoryImageCase& c : cases) {
        TestImage image(32, {16, 16, 1}, c.viewType);
        image.info.fragments = c.fragments;
        Lines lines =
            Run([&](RecordingCmdBuffer* cb) { blit->CmdCopyMemoryToImage(cb, *memories[0], image, 0, 1, &r, 0); });
        // The five lines are save, bind, embedded table, dispatch and restore, which puts the bind
        // at index 1. The size is asserted before indexing because a refused copy records a single
        // status line.
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[1], "bind 0 " + std::to_string(c.toImage)) << c.viewType << " " << c.fragments;
        lines = Run([&](RecordingCmdBuffer* cb) { blit->CmdCopyImageToMemory(cb, image, 0, *memories[0], 1, &r, 0); });
        EXPECT_EQ(lines[1], "bind 0 " + std::to_string(c.fromImage)) << c.viewType << " " << c.fragments;
    }
}

// The 24 embedded dwords are two eight-dword views and eight constants. The constants hold the
// image offset 5, 6, 0, the row pitch 512 / 4 = 128, the extent 100, 3, 1 and the depth pitch 4096
// / 4 = 1024, so pitches reach the shader in elements, not bytes. Mip 2 and slice 3 go into the
// image view instead.
TEST_F(BlitImageTest, MemoryToImageWritesABufferViewThenAnImageViewThenEightConstants) {
    ASSERT_EQ(blit->Init(), Success);
    TestImage image(38, {256, 64, 1});
    MemoryImageCopyRegion r = {};
    r.imageSubres = {0, 2, 3};
    r.imageOffset = {5, 6, 0};
    r.imageExtent = {100, 3, 1};
    r.numSlices = 2;
    r.gpuMemoryOffset = 0x40;
    r.gpuMemoryRowPitch = 512;
    r.gpuMemoryDepthPitch = 4096;
    const Lines lines =
        Run([&](RecordingCmdBuffer* cb) { blit->CmdCopyMemoryToImage(cb, *memories[0], image, 0x01000002, 1, &r, 1); });
    // Groups are 64 texels wide and one row high: a width of 100 needs 2 groups, the 3 rows need
    // 3, and the 2 slices become the third count.
    const Lines expect = {"save 1", "bind 0 19", "embedded 24 align 8 at 0:0", "dispatch 2 3 2", "restore 1"};
    EXPECT_EQ(lines, expect);
    EXPECT_EQ(image.lastLayout, 0x01000002u);
    const std::vector<uint32_t>& d = last[0];
    EXPECT_EQ(d[0], static_cast<uint32_t>(memories[0]->GpuVirtAddr() + 0x40));
    EXPECT_EQ(d[1] >> 16, 4u) << "stride: the element size";
    // The range stops at the last texel of the last row instead of at a full pitch: 400 + 4096 +
    // 1024 = 5520 bytes, which is 1380 records of 4 bytes.
    EXPECT_EQ(d[2], (400u + 4096 + 2 * 512) / 4) << "width x 4 + one depth pitch + two row pitches, in elements";
    EXPECT_EQ(d[8], 0xD0000000u);
    ASSERT_EQ(g_imageViews.size(), 1u);
    const ImageViewInfo& v = g_imageViews[0];
    EXPECT_EQ(v.image, &image);
    EXPECT_EQ(v.viewType, 1u);
    EXPECT_EQ(v.format, 32u) << "sRGB is moved as UNORM";
    EXPECT_EQ(v.baseMip, 2u);
    EXPECT_EQ(v.baseSlice, 3u);
    EXPECT_EQ(v.mipCount, 1u);
    EXPECT_EQ(v.sliceCount, 2u);
    EXPECT_EQ(v.flags, ImageViewFlag::Written | ImageViewFlag::PaddedExtent);
    const uint32_t constants[8] = {5, 6, 0, 128, 100, 3, 1, 1024};
    EXPECT_EQ(std::memcmp(&d[16], constants, sizeof constants), 0);
}

// Format 78 has 96 bits per element, so a replaceable subresource is viewed as the 32-bit format
// 72 with three dwords per texel. Everything along x is tripled: offset 2 becomes 6 and width 10
// becomes 30. The 120-byte pitches become 30 dwords, while the z offset, height and depth stay as
// they are.
TEST_F(BlitImageTest, ReplaceableSubresourcesMoveRawElementsAndNinetySixBitsTriple) {
    ASSERT_EQ(blit->Init(), Success);
    TestImage image(78, {64, 64, 8}, 2);
    image.replaceable = true;
    MemoryImageCopyRegion r = {};
    r.imageOffset = {2, 0, 1};
    r.imageExtent = {10, 1, 5};
    r.numSlices = 1;
    r.gpuMemoryRowPitch = 120;
    r.gpuMemoryDepthPitch = 120;
    const Lines lines =
        Run([&](RecordingCmdBuffer* cb) { blit->CmdCopyImageToMemory(cb, image, 0, *memories[1], 1, &r, 0); });
    // The 30 dwords of the tripled width still fit one group of 64, so the first count stays 1.
    EXPECT_EQ(lines[3], "dispatch 1 1 5") << "a 3D region dispatches over its depth";
    ASSERT_EQ(g_imageViews.size(), 1u);
    EXPECT_EQ(g_imageViews[0].format, 72u);
    EXPECT_EQ(g_imageViews[0].flags, 0u) << "read, not written";
    EXPECT_EQ(g_imageViews[0].sliceCount, 5u);
    EXPECT_EQ(last[0][2], 30u + 4 * 30) << "30 dwords of the row and four depth pitches";
    const uint32_t constants[8] = {6, 0, 1, 30, 30, 1, 5, 30};
    EXPECT_EQ(std::memcmp(&last[0][16], constants, sizeof constants), 0);
}

// The copy out of the image writes 4 rows of 256 bytes, 1024 bytes in all, which takes two windows
// of 512. The window size is set before recording because the split is worked out while the copy
// is recorded.
TEST_F(BlitImageTest, MemoryImageCopiesIntoWindowedMemoryGoPieceByPiece) {
    ASSERT_EQ(blit->Init(), Success);
    gfx->SetTransferWindowSize(512);
    TestImage image(32, {64, 4, 1});
    MemoryImageCopyRegion r = {};
    r.imageExtent = {64, 4, 1};
    r.numSlices = 1;
    r.gpuMemoryRowPitch = 256;
    r.gpuMemoryDepthPitch = 1024;
    Lines lines =
        Run([&](RecordingCmdBuffer* cb) { blit->CmdCopyImageToMemory(cb, image, 0, *memories[2], 1, &r, 0); });
    // Keeps lines.size() - 2 below from wrapping around if next to nothing was recorded.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "windows 2") << "two rows of 256 bytes per 512-byte window";
    EXPECT_EQ(lines[lines.size() - 2], "end windows");
    uint32_t windows = 0;
    for (const std::string& l : lines) {
        // rfind with position 0 is a prefix test. The trailing space in the prefix keeps the
        // "windows 2" header out of the count, and "end windows" does not start with it.
        windows += l.rfind("window ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(windows, 2u);
    // The image's side is not windowed: the same copy into the image is whole.
    lines = Run([&](RecordingCmdBuffer* cb) { blit->CmdCopyMemoryToImage(cb, *memories[2], image, 0, 1, &r, 0); });
    EXPECT_EQ(lines.size(), 5u);
}

// Init succeeds with a pipeline missing; the gap shows up when a copy needs it. The pipeline is
// checked before the state is saved, so the status line stands alone and no save is left without
// its restore.
TEST_F(BlitImageTest, MemoryImageCopyWithoutItsPipelineMarksTheCommandBuffer) {
    g_layer.missing = {19};
    ASSERT_EQ(blit->Init(), Success);
    TestImage image(32, {16, 16, 1});
    MemoryImageCopyRegion r = {};
    r.imageExtent = {4, 4, 1};
    r.numSlices = 1;
    const Lines lines =
        Run([&](RecordingCmdBuffer* cb) { blit->CmdCopyMemoryToImage(cb, *memories[0], image, 0, 1, &r, 0); });
    EXPECT_EQ(lines, Lines{"status -2"});
}

// ---- Image-to-image copies ----

ImageCopyRegion CopyRegion() {
    // The two sides differ in mip, slice and offset, so a test notices if source and destination
    // are swapped. A width of 65 is one texel more than a 64-wide group holds, which forces a
    // second group.
    ImageCopyRegion r = {};
    r.srcSubres = {0, 1, 2};
    r.srcOffset = {3, 4, 0};
    r.dstSubres = {0, 0, 5};
    r.dstOffset = {7, 8, 0};
    r.extent = {65, 9, 1};
    r.numSlices = 2;
    return r;
}

// The destination is described first, so its handle 0xD0000000 lands in slot 0 and the source's
// 0xD0000001 in slot 1, at dword 8. Two slots of eight and ten constants make the 26 embedded
// dwords.
TEST_F(BlitImageTest, ImageCopiesWriteTheDestinationViewFirstAndTenConstants) {
    ASSERT_EQ(blit->Init(), Success);
    TestImage src(38, {128, 128, 1});
    TestImage dst(38, {128, 128, 1});
    dst.info.samples = 4;
    const ImageCopyRegion r = CopyRegion();
    const Lines lines = Run([&](RecordingCmdBuffer* cb) { blit->CmdCopyImage(cb, src, 0, dst, 0, 1, &r, 0); });
    const Lines expect = {"save 1", "bind 0 6", "embedded 26 align 8 at 0:0", "dispatch 2 9 2", "restore 1"};
    EXPECT_EQ(lines, expect);
    ASSERT_EQ(g_imageViews.size(), 2u);
    EXPECT_EQ(last[0][0], 0xD0000000u);
    EXPECT_EQ(last[0][8], 0xD0000001u);
    const ImageViewInfo& d = g_imageViews[0];
    const ImageViewInfo& s = g_imageViews[1];
    EXPECT_EQ(d.image, &dst);
    EXPECT_EQ(d.flags, ImageViewFlag::Written);
    EXPECT_EQ(s.image, &src);
    EXPECT_EQ(s.flags, 0u);
    EXPECT_EQ(d.format, 32u) << "sRGB viewed as UNORM on both sides";
    EXPECT_EQ(s.format, 32u);
    EXPECT_EQ(s.baseMip, 1u);
    EXPECT_EQ(s.baseSlice, 2u);
    EXPECT_EQ(d.baseSlice, 5u);
    EXPECT_EQ(d.sliceCount, 2u);
    // In order: the source offset 3, 4, 0, the destination's sample count 4, the destination
    // offset 7, 8, 0, the mip word, and the width and height 65, 9. The slice count is absent
    // because the views and the third dispatch count carry it.
    const uint32_t constants[10] = {3, 4, 0, 4, 7, 8, 0, 1, 65, 9};
    EXPECT_EQ(std::memcmp(&last[0][16], constants, sizeof constants), 0);
}

// dstMaskSize is compared with the source's mask size, which the test fixes at 64. slots is the
// number of eight-dword view slots expected ahead of the constants.
struct CopyPipelineCase {
    const char* name;
    uint32_t srcFormat;
    uint32_t dstFormat;
    uint32_t fragments;
    uint32_t srcFlags;
    uint32_t usage;
    uint64_t dstMaskSize;
    uint32_t copyFlags;
    uint32_t pipeline;
    uint32_t slots;
};

// Gamma conversion comes first: copy flag 1 with an sRGB destination selects pipeline 11 even for
// a four-fragment source. Otherwise a multi-fragment colour source uses an fmask pipeline, 38 when
// both mask sizes are equal and 37 when they differ. Depth sources and sources flagged NoFmaskCopy
// go by fragment count instead: 6 for one, then 7, 8 and 9 for 2, 4 and 8.
TEST_F(BlitImageTest, ImageCopiesPickTheirPipelineBySourceFragmentsAndGamma) {
    ASSERT_EQ(blit->Init(), Success);
    const CopyPipelineCase cases[] = {
        {"plain", 32, 32, 1, 0, 0, 64, 0, 6, 2},
        {"gamma", 32, 38, 1, 0, 0, 64, 1, 11, 2},
        {"srgb without conversion", 32, 38, 1, 0, 0, 64, 0, 6, 2},
        {"fmask optimised", 32, 32, 4, 0, 0, 64, 0, 38, 3},
        {"fmask", 32, 32, 4, 0, 0, 32, 0, 37, 3},
        {"fmask gamma", 32, 38, 4, 0, 0, 64, 1, 11, 2},
        {"no fmask copy 2x", 32, 32, 2, ImageFlag::NoFmaskCopy, 0, 64, 0, 7, 2},
        {"depth 8x", 32, 32, 8, 0, ImageUsage::DepthStencilTarget, 64, 0, 9, 2},
        {"depth 4x", 32, 32, 4, 0, ImageUsage::DepthStencilTarget, 64, 0, 8, 2},
    };
    const ImageCopyRegion r = CopyRegion();
    for (const CopyPipelineCase& c : cases) {
        TestImage src(c.srcFormat, {128, 128, 1});
        TestImage dst(c.dstFormat, {128, 128, 1});
        src.info.fragments = src.info.samples = c.fragments;
        src.info.flags = c.srcFlags;
        src.info.usage = c.usage;
        src.maskSize = 64;
        dst.maskSize = c.dstMaskSize;
        // The size checked below must count this case's fmask views alone, not those left by
        // earlier rows.
        g_fmaskViews.clear();
        const Lines lines =
            Run([&](RecordingCmdBuffer* cb) { blit->CmdCopyImage(cb, src, 0, dst, 0, 1, &r, c.copyFlags); });
        ASSERT_EQ(lines.size(), 5u) << c.name;
        EXPECT_EQ(lines[1], "bind 0 " + std::to_string(c.pipeline)) << c.name;
        // The constants follow the last slot, so they start at dword 16 with two slots and at 24
        // with three, giving 26 or 34 dwords in total.
        EXPECT_EQ(last[0].size(), 8 * c.slots + 10) << c.name;
        EXPECT_EQ(g_fmaskViews.size(), c.slots == 3 ? 1u : 0u) << c.name;
        // The fmask view takes the third slot, at dword 16, and covers the same slices as the
        // source's colour view: two, starting at slice 2.
        if (c.slots == 3) {
            EXPECT_EQ(last[0][16], 0xF0000000u) << c.name;
            EXPECT_EQ(g_fmaskViews[0].image, &src);
            EXPECT_EQ(g_fmaskViews[0].baseSlice, 2u);
            EXPECT_EQ(g_fmaskViews[0].sliceCount, 2u);
        }
    }
}

// A generation whose views leave the mip level to the shader when a
// block-compressed format is copied.
struct ShaderMipBlitManager final : BlitManager {
    using BlitManager::BlitManager;
    bool UseDescriptorMipSelection(bool blockCompressed) const override { return !blockCompressed; }
};

// Format 89 is block-compressed, so the override above returns false and pipeline 10 replaces the
// usual 6. The shader can then reach just the levels its view includes, which is why a view starts
// at mip 0 and has mip + 1 levels. The test makes its own manager, so it also sets the slot size
// before Init and destroys the internal objects at the end.
TEST_F(BlitImageTest, ShaderMipSelectionViewsFromMipZero) {
    ShaderMipBlitManager generation(gfx);
    generation.SetDescriptorSlotDwords(8);
    ASSERT_EQ(generation.Init(), Success);
    TestImage src(89, {128, 128, 1});
    TestImage dst(89, {128, 128, 1});
    const ImageCopyRegion r = CopyRegion();
    const Lines lines = Run([&](RecordingCmdBuffer* cb) { generation.CmdCopyImage(cb, src, 0, dst, 0, 1, &r, 0); });
    EXPECT_EQ(lines[1], "bind 0 10");
    ASSERT_EQ(g_imageViews.size(), 2u);
    EXPECT_EQ(g_imageViews[0].baseMip, 0u);
    EXPECT_EQ(g_imageViews[0].mipCount, 1u) << "destination mip 0: one level";
    EXPECT_EQ(g_imageViews[1].baseMip, 0u);
    EXPECT_EQ(g_imageViews[1].mipCount, 2u) << "source mip 1: levels 0 and 1";
    EXPECT_EQ(last[0][16 + 7], 1u) << "(destination mip << 16) | source mip";
    generation.DestroyInternalObjects();
}

// Both images have view type 0, yet both views are expected with type 1.
TEST_F(BlitImageTest, OneDimensionalSourcesAreCopiedThroughTwoDimensionalViews) {
    ASSERT_EQ(blit->Init(), Success);
    TestImage src(32, {128, 1, 1}, 0);
    TestImage dst(32, {128, 1, 1}, 0);
    const ImageCopyRegion r = CopyRegion();
    Run([&](RecordingCmdBuffer* cb) { blit->CmdCopyImage(cb, src, 0, dst, 0, 1, &r, 0); });
    ASSERT_EQ(g_imageViews.size(), 2u);
    EXPECT_EQ(g_imageViews[0].viewType, 1u);
    EXPECT_EQ(g_imageViews[1].viewType, 1u);
}

// viewSrc and viewDst are the formats the views must end up with. scale is how many view texels
// stand for one element: 3 when a 96-bit element moves as 32-bit pieces, otherwise 1.
struct FormatCase {
    const char* name;
    uint32_t src;
    uint32_t dst;
    bool srcReplaceable;
    bool dstReplaceable;
    uint32_t flags;
    uint32_t viewSrc;
    uint32_t viewDst;
    uint32_t scale;
};

// A side that may not be reinterpreted keeps its own format, apart from sRGB 38 becoming its UNORM
// twin 32. If one side is replaceable it takes the other's format, and if both are, both become
// raw format 72. The selection is called directly, so nothing is recorded here.
TEST_F(BlitImageTest, CopyFormatsFollowWhichSidesMayBeReinterpreted) {
    ASSERT_EQ(blit->Init(), Success);
    // The device holds no format features: conversions that need a feature
    // fall back as if the hardware lacked it.
    const FormatCase cases[] = {
        {"neither", 38, 36, false, false, 0, 32, 36, 1},
        {"source takes the destination's", 32, 36, true, false, 0, 36, 36, 1},
        {"destination takes the source's", 32, 36, false, true, 0, 32, 32, 1},
        {"kept numeric without the feature", 32, 36, true, false, CopyFlag::KeepNumericFormat, 36, 36, 1},
        {"both raw", 32, 36, true, true, 0, 72, 72, 1},
        {"both raw, 96 bits", 78, 80, true, true, 0, 72, 72, 3},
        {"different layouts without twins' features", 32, 42, true, true, CopyFlag::KeepNumericFormat, 72, 72, 1},
        {"conversion without the copy features", 32, 32, true, true, CopyFlag::FormatConversion, 72, 72, 1},
    };
    for (const FormatCase& c : cases) {
        TestImage src(c.src, {16, 16, 1});
        TestImage dst(c.dst, {16, 16, 1});
        src.replaceable = c.srcReplaceable;
        dst.replaceable = c.dstReplaceable;
        const CopyFormats f = blit->SelectCopyFormats(src, 0, dst, 0, CopyRegion(), c.flags);
        EXPECT_EQ(f.src.format, c.viewSrc) << c.name;
        EXPECT_EQ(f.dst.format, c.viewDst) << c.name;
        EXPECT_EQ(f.texelScale, c.scale) << c.name;
    }
}

TEST_F(BlitImageTest, CopyFormatsUseTheFeatureWordsWhereTheDeviceHasThem) {
    ASSERT_EQ(blit->Init(), Success);
    // The vector starts out zeroed, so a format without an entry set below has no features.
    std::vector<FormatSupport> table(FormatCount);
    const ImageCopyRegion r = CopyRegion();
    TestImage src(32, {16, 16, 1});
    TestImage dst(32, {16, 16, 1});
    src.replaceable = dst.replaceable = true;
    // Copy features on both sides keep an equal replaceable pair raw and an
    // unequal pair as it is, sRGB included.
    table[32].optimal = (1u << 16) | (1u << 17);
    table[38].optimal = 1u << 17;
    // Later selections rely on entries written into the table after this call, so the vector must
    // stay alive and unresized while the device points at it. The nullptr call at the end detaches
    // it before it is destroyed.
    f.device->SetFormatSupportTable(table.data());
    CopyFormats formats = blit->SelectCopyFormats(src, 0, dst, 0, r, CopyFlag::FormatConversion);
    EXPECT_EQ(formats.src.format, 72u);
    dst.info.format.format = 38;
    // Same call with the destination now sRGB: the pair is unequal, so both formats stay and the
    // copy can convert. Bit 17 alone is enough for format 38 as the destination.
    formats = blit->SelectCopyFormats(src, 0, dst, 0, r, CopyFlag::FormatConversion);
    EXPECT_EQ(formats.src.format, 32u);
    EXPECT_EQ(formats.dst.format, 38u);
    // Numeric-preserving views: the first twins both sides can view.
    dst.info.format.format = 43; // 10-10-10-2 SNORM: another layout
    // Marking the two UINT formats viewable gives source 32 and destination 43 a numeric twin
    // each, 36 and 46. Without these bits the pair would fall back to raw 72, as in the
    // featureless cases above.
    table[36].optimal = 1u; // RGBA8 UINT
    table[46].optimal = 1u; // 10-10-10-2 UINT
    formats = blit->SelectCopyFormats(src, 0, dst, 0, r, CopyFlag::KeepNumericFormat);
    EXPECT_EQ(formats.src.format, 36u);
    EXPECT_EQ(formats.dst.format, 46u);
    EXPECT_EQ(formats.src.swizzle[1], 3u) << "each keeps its swizzle";
    // Only the source replaceable: its own layout in the destination's
    // numeric format when viewable.
    dst.replaceable = false;
    dst.info.format.format = 37; // RGBA8 SINT
    table[37].optimal = 1u;
    formats = blit->SelectCopyFormats(src, 0, dst, 0, r, CopyFlag::KeepNumericFormat);
    EXPECT_EQ(formats.src.format, 37u);
    f.device->SetFormatSupportTable(nullptr);
}

// ---- Image copies by draw ----

class BlitDrawCopyTest : public BlitDrawTest {};

// srcSamples and dstSamples also set the fragment counts. graphics says whether the command buffer
// of the case can draw at all.
struct RouteCase {
    const char* name;
    uint32_t srcFormat;
    uint32_t dstFormat;
    uint32_t srcType;
    uint32_t dstType;
    uint32_t srcSamples;
    uint32_t dstSamples;
    uint32_t srcFlags;
    uint32_t usage;
    bool graphics;
    const char* first; // the first line: gsave for draws, save 1 for dispatches
};

// A colour copy draws when it is single-sampled, not block-compressed and not into a 1D image; an
// sRGB destination also needs a source flagged FormatChangeable. A depth copy draws when its
// source is multisampled, even into 1D. Either the usage flag or a depth format such as 85 makes a
// source count as depth. Without graphics support, copies that would draw are dispatched instead.
TEST_F(BlitDrawCopyTest, CopiesDrawOnlySingleSampledColourAndMultisampledDepth) {
    const RouteCase cases[] = {
        {"2D colour", 32, 32, 1, 1, 1, 1, 0, 0, true, "gsave"},
        {"3D colour", 32, 32, 2, 2, 1, 1, 0, 0, true, "gsave"},
        {"into 1D", 32, 32, 1, 0, 1, 1, 0, 0, true, "save 1"},
        {"into multisampled", 32, 32, 1, 1, 4, 4, 0, 0, true, "save 1"},
        {"block-compressed", 89, 89, 1, 1, 1, 1, 0, 0, true, "save 1"},
        {"into sRGB", 32, 38, 1, 1, 1, 1, 0, 0, true, "save 1"},
        {"into sRGB from a changeable source", 32, 38, 1, 1, 1, 1, ImageFlag::FormatChangeable, 0, true, "gsave"},
        {"multisampled depth", 74, 74, 1, 1, 4, 1, 0, ImageUsage::DepthStencilTarget, true, "gsave"},
        {"multisampled depth format", 85, 85, 1, 1, 2, 1, 0, 0, true, "gsave"},
        {"single-sampled depth", 74, 74, 1, 1, 1, 1, 0, ImageUsage::DepthStencilTarget, true, "save 1"},
        {"depth into 1D", 74, 74, 1, 0, 4, 1, 0, ImageUsage::DepthStencilTarget, true, "gsave"},
        {"compute only", 74, 74, 1, 1, 4, 1, 0, ImageUsage::DepthStencilTarget, false, "save 1"},
        {"compute only colour", 32, 32, 1, 1, 1, 1, 0, 0, false, "save 1"},
    };
    ImageCopyRegion r = CopyRegion();
    // CopyRegion leaves the aspect at 0. The depth rows need the depth aspect, 1; stencil is 2.
    r.srcSubres.aspect = r.dstSubres.aspect = 1;
    for (const RouteCase& c : cases) {
        TestImage src(c.srcFormat, {64, 64, 4}, c.srcType);
        TestImage dst(c.dstFormat, {64, 64, 4}, c.dstType);
        src.info.samples = src.info.fragments = c.srcSamples;
        // NoFmaskCopy keeps the multisampled sources off the dispatch pipelines that need an fmask
        // view.
        src.info.flags = c.srcFlags | ImageFlag::NoFmaskCopy;
        src.info.usage = c.usage;
        dst.info.samples = dst.info.fragments = c.dstSamples;
        graphicsCapable = c.graphics;
        const Lines lines = Run([&](RecordingCmdBuffer* cb) { blit->CmdCopyImage(cb, src, 0, dst, 0, 1, &r, 0); });
        ASSERT_FALSE(lines.empty()) << c.name;
        EXPECT_EQ(lines[0], c.first) << c.name;
        EXPECT_EQ(lastStatus, Success) << c.name;
    }
}

// The source is viewed once, over all its mips and slices, and each draw picks its slice and mip
// through user data. The destination gets a new target view for each slice, placed in the linear
// allocator and given back afterwards.
TEST_F(BlitDrawCopyTest, AColourCopyDrawsEachSliceIntoATemporaryTarget) {
    TestImage src(32, {64, 64, 1});
    TestImage dst(32, {64, 64, 1});
    ImageCopyRegion r = CopyRegion();
    r.srcOffset = {10, 20, 0};
    void* const before = linearAllocator->Current();
    const Lines lines = Run([&](RecordingCmdBuffer* cb) { blit->CmdCopyImage(cb, src, 0, dst, 0x10, 1, &r, 0); });
    // 1065353216 is the bit pattern of 1.0f. In "3 12 2 1" the first two values are source minus
    // destination offset, 10 - 7 and 20 - 8, which turn a target position into a source position;
    // then come source slice 2 and mip 1. The second draw changes just the slice, to 3. The
    // viewport and scissor are the destination rectangle, and "@10" is the layout in hexadecimal.
    const Lines expect = {"gsave",
                          "bind blend",
                          "bind ds 1",
                          "bind msaa 1 1",
                          "bias 0 0 0",
                          "topology 5",
                          "pointline 1 1",
                          "stencil 255 255 255 1 255 255 255 1 / 255",
                          "userdata 1:0 1065353216 0",
                          "bind 1 15",
                          "export 32 at 0",
                          "embedded 8 align 8 at 1:1",
                          "viewports 7,8,65,9",
                          "scissors 7,8,65,9",
                          "userdata 1:2 3 12 2 1",
                          "targets c0@10",
                          "draw 0 3 0 1",
                          "targets none",
                          "userdata 1:2 3 12 3 1",
                          "targets c1@10",
                          "draw 0 3 0 1",
                          "targets none",
                          "flush 32",
                          "grestore"};
    EXPECT_EQ(lines, expect);
    EXPECT_EQ(linearAllocator->Current(), before) << "the temporary views are rewound";
    ASSERT_EQ(g_layer.colorViews.size(), 2u);
    EXPECT_EQ(g_layer.colorViews[1].baseSlice, 6u) << "destination slice 5 + 1";
    EXPECT_EQ(g_layer.colorViews[1].mipLevel, 0u);
    EXPECT_EQ(g_layer.colorViews[1].flags, 0u);
    ASSERT_EQ(g_imageViews.size(), 1u);
    EXPECT_EQ(g_imageViews[0].baseMip, 0u) << "the source view covers the whole source";
    EXPECT_EQ(g_imageViews[0].mipCount, 4u);
    EXPECT_EQ(g_imageViews[0].sliceCount, 6u);
    ASSERT_EQ(viewportTail.size(), 4u);
    EXPECT_EQ(viewportTail[0], 1.0f);
    // 0x7F7FFFFF is the largest finite float.
    EXPECT_EQ(FloatBits(viewportTail[2]), 0x7F7FFFFFu);
}

// Depth 3 from z = 2 gives target views at slices 2, 3 and 4, flagged ZRange because they select
// depth slices instead of array layers.
TEST_F(BlitDrawCopyTest, ThreeDimensionalDestinationsTakeOneDepthSliceAView) {
    TestImage src(32, {64, 64, 8}, 2);
    TestImage dst(32, {64, 64, 8}, 2);
    ImageCopyRegion r = CopyRegion();
    r.dstOffset.z = 2;
    r.extent.depth = 3;
    r.numSlices = 1;
    Run([&](RecordingCmdBuffer* cb) { blit->CmdCopyImage(cb, src, 0, dst, 0, 1, &r, 0); });
    ASSERT_EQ(g_layer.colorViews.size(), 3u) << "max(depth, slices) draws";
    EXPECT_EQ(g_layer.colorViews[2].flags, ColorTargetViewCreateInfo::ZRange);
    EXPECT_EQ(g_layer.colorViews[2].baseSlice, 4u);
    EXPECT_EQ(g_imageViews[0].sliceCount, 8u) << "a 3D source is viewed over its depth";
}

TEST_F(BlitDrawCopyTest, ATargetThatCannotBePlacedSkipsItsSliceAndMarksTheCommandBuffer) {
    TestImage src(32, {64, 64, 1});
    TestImage dst(32, {64, 64, 1});
    const ImageCopyRegion r = CopyRegion();
    // Leaves no linear allocator to place the target views in. The draws are skipped, but the
    // state saved at the start must still be restored.
    linearAllocator.reset();
    const Lines lines = Run([&](RecordingCmdBuffer* cb) { blit->CmdCopyImage(cb, src, 0, dst, 0, 1, &r, 0); });
    EXPECT_EQ(lastStatus, ErrorOutOfMemory);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "draw 0 3 0 1"), 0);
    EXPECT_EQ(lines.back(), "grestore");
}

// The first two regions differ in aspect alone, so one draw writes both depth and stencil. The
// third reads source slice 3, which the pair does not, and so gets a draw of its own.
TEST_F(BlitDrawCopyTest, DepthAndStencilRegionsOfOneSubresourceDrawTogether) {
    TestImage src(85, {64, 64, 1});
    TestImage dst(85, {64, 64, 1});
    src.info.samples = src.info.fragments = 4;
    src.info.usage = ImageUsage::DepthStencilTarget;
    ImageCopyRegion depth = CopyRegion();
    depth.srcSubres.aspect = depth.dstSubres.aspect = 1;
    depth.numSlices = 1;
    ImageCopyRegion stencil = depth;
    stencil.srcSubres.aspect = stencil.dstSubres.aspect = 2;
    ImageCopyRegion lone = stencil;
    lone.srcSubres.arraySlice = 3;
    const ImageCopyRegion regions[3] = {depth, stencil, lone};
    const Lines lines = Run([&](RecordingCmdBuffer* cb) { blit->CmdCopyImage(cb, src, 0, dst, 0x20, 3, regions, 0); });
    // 4294967292 is -4 as an unsigned dword: the offsets 3 - 7 and 4 - 8. The merged draw embeds
    // two views, 16 dwords, and binds depth-stencil state 9, which writes both aspects. The lone
    // stencil draw embeds one view and binds state 8, which leaves depth writes off.
    const Lines expect = {"gsave",
                          "bias 0 0 0",
                          "topology 5",
                          "pointline 1 1",
                          "stencil 255 255 255 1 255 255 255 1 / 255",
                          "raster 2 1 0",
                          "userdata 1:0 1065353216 0",
                          "bind 1 4",
                          "bind ds 9",
                          "viewports 7,8,65,9",
                          "scissors 7,8,65,9",
                          "userdata 1:2 4294967292 4294967292",
                          "embedded 16 align 8 at 1:1",
                          "targets d0@20,20",
                          "draw 0 3 0 1",
                          "targets none",
                          "bind 1 5",
                          "bind ds 8",
                          "viewports 7,8,65,9",
                          "scissors 7,8,65,9",
                          "userdata 1:2 4294967292 4294967292",
                          "embedded 8 align 8 at 1:1",
                          "targets d1@20,20",
                          "draw 0 3 0 1",
                          "targets none",
                          "grestore"};
    EXPECT_EQ(lines, expect);
    ASSERT_EQ(g_imageViews.size(), 3u);
    EXPECT_EQ(g_imageViews[0].format, 74u) << "depth with stencil of 32-bit float depth";
    EXPECT_EQ(g_imageViews[1].format, 50u);
    EXPECT_EQ(g_imageViews[1].aspect, 2u);
    EXPECT_EQ(g_imageViews[2].format, 18u) << "a lone stencil region";
    EXPECT_EQ(g_imageViews[2].baseSlice, 3u);
    EXPECT_EQ(g_imageViews[2].swizzle[1], 0u);
    ASSERT_EQ(g_layer.depthViews.size(), 2u);
    EXPECT_EQ(g_layer.depthViews[0].baseSlice, 5u);
}

// A 16-sample depth source has no draw pipeline and does not fall back to a dispatch. The refusal
// comes before the graphics state is saved, so no gsave appears.
TEST_F(BlitDrawCopyTest, DepthCopiesOfOtherSampleCountsRecordNothing) {
    TestImage src(74, {64, 64, 1});
    TestImage dst(74, {64, 64, 1});
    src.info.samples = src.info.fragments = 16;
    src.info.usage = ImageUsage::DepthStencilTarget;
    ImageCopyRegion r = CopyRegion();
    r.srcSubres.aspect = r.dstSubres.aspect = 1;
    const Lines lines = Run([&](RecordingCmdBuffer* cb) { blit->CmdCopyImage(cb, src, 0, dst, 0, 1, &r, 0); });
    EXPECT_EQ(lines, Lines{"status -2"});
}

} // namespace
