/*
 * Checks the eight-word image-view and fragment-mask descriptors that the Ardo4 and Ardo1 writers
 * produce. A fake image answers the writers from plain fields and a fake hardware layer supplies
 * format codes and settings, so a test changes a field, writes one view and reads the bits back.
 * The base fixture puts the device at level 5 for the Ardo4 tests, and the derived one lowers it
 * to 3 for the Ardo1 tests. Both layers must be registered before a writer runs, and the settings
 * are a global that setup clears.
 */
#include "TestDoubles.h"
#include "gfxip/DescriptorRecords.h"
#include "gfxip/DescriptorWriters.h"
#include "gfxip/HwLayer.h"
#include "gfxip/ViewImage.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using namespace ::Platform;
using GfxIp::ImageViewInfo;
using Words = std::array<uint32_t, 8>;

// Encodes format 32 alone, as 0xA and 1, which word 1 shows from bit 20 as 0xA | 1 << 6 = 0x4A.
// Other formats fail and leave out unwritten, so with format 72 a nonzero code has to come from
// the writer itself.
bool TestImageFormat(uint32_t, uint32_t format, GfxIp::ImageFormat* out) {
    if (format != 32) {
        return false;
    }
    *out = {0xA, 1};
    return true;
}

GfxIp::HwSettings g_settings;
const GfxIp::HwSettings* TestSettings(const Device*) { return &g_settings; }

// An image of one layout for every subresource, described by its fields.
struct TestViewImage final : GfxIp::ViewImage {
    // How the address values reach the words: memory 0x34567800000 plus offset 0x1000, shifted
    // right by 8, is 0x345678010, and the swizzle 3 is ORed in. Word 0 is then 0x45678013, and the
    // leftover 0x03 is the low byte of word 1.
    TestViewImage() {
        info.imageType = GfxIp::ImageType2d;
        info.format = {32, {2, 3, 4, 5}};
        info.extent = {256, 128, 1};
        info.mipLevels = 4;
        info.arraySize = 6;
        info.samples = info.fragments = 1;
        info.tiling = 1;
        sub.format = info.format;
        sub.extent = sub.paddedExtent = {256, 128, 1};
        sub.elementExtent = sub.paddedElementExtent = {256, 128, 1};
        sub.offset = 0x1000;
        sub.tileSwizzle = 3;
        plane = {0, 9, 256, 512, false};
    }
    const GfxIp::BlitImageInfo& Info() const override { return info; }
    uint32_t Flags() const override { return flags; }
    uint32_t ViewType() const override { return info.imageType; }
    uint32_t PlaneCount() const override { return 1; }
    bool Subresource(const GfxIp::Subresource& s, GfxIp::ViewSubresource* out) const override {
        // The answer is the same whichever subresource is asked for, so a wrong lookup would not
        // show in the words; this record is what reveals it. It keeps growing over several writes.
        lookups.push_back(s);
        *out = sub;
        return true;
    }
    GfxIp::ViewPlane Plane(uint32_t) const override { return plane; }
    bool GpuAddress(uint64_t* address) const override {
        *address = memory;
        return memory != 0;
    }
    uint32_t FirstMipTailLevel() const override { return 2; }
    bool HasDepthMetadata() const override { return false; }
    uint64_t MetadataAddress(const GfxIp::Subresource&) const override { return 0x7700000; }
    uint32_t MetadataSwizzle() const override { return 5; }
    uint64_t MipMetadataOffset(uint32_t mip) const override { return 0x100000 * (mip + 1); }
    bool Fmask(GfxIp::ViewFmask* out) const override {
        *out = fmask;
        return hasFmask;
    }

    GfxIp::BlitImageInfo info = {};
    GfxIp::ViewSubresource sub = {};
    GfxIp::ViewPlane plane = {};
    uint32_t flags = 0;
    uint64_t memory = 0x34567800000;
    GfxIp::ViewFmask fmask = {0x9900000, 2, 17, 128, 32, {0xABCDEF12, 0x12345678}, 0, 0, 0};
    bool hasFmask = true;
    mutable std::vector<GfxIp::Subresource> lookups;
};

class ImageDescriptorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(f.device, nullptr);
        layer.imageFormat = &TestImageFormat;
        layer.settings = &TestSettings;
        g_settings = {};
        GfxIp::RegisterHwLayer(GfxIpFamilyNewest, &layer);
        GfxIp::RegisterHwLayer(GfxIpFamilyOlder, &layer);
        f.device->ChipProps().gfxIpLevel = 5;
        f.device->ChipProps().newest.addrConfig = 1u << 19;
    }
    void TearDown() override {
        // The layers were registered by the address of a fixture member, so both entries are
        // cleared before the fixture goes away.
        GfxIp::RegisterHwLayer(GfxIpFamilyNewest, nullptr);
        GfxIp::RegisterHwLayer(GfxIpFamilyOlder, nullptr);
    }

    ImageViewInfo View() const {
        ImageViewInfo v = {};
        // The view points at the fixture's own image, not a copy, so a field changed after View()
        // still affects the next write.
        v.image = static_cast<const GfxIp::ViewImage*>(&image);
        v.viewType = 1;
        v.format = 32;
        v.swizzle[0] = 2;
        v.swizzle[1] = 3;
        v.swizzle[2] = 4;
        v.swizzle[3] = 5;
        v.baseMip = 1;
        v.mipCount = 2;
        v.baseSlice = 2;
        v.sliceCount = 3;
        v.minLod = 1.5f;
        v.filterClass = 2;
        return v;
    }
    Words Write(const ImageViewInfo& view) {
        Words w = {};
        Ardo4::WriteImageViewDescriptors(f.device, 1, &view, w.data());
        return w;
    }
    Words WriteOlder(const ImageViewInfo& view) {
        Words w = {};
        Ardo1::WriteImageViewDescriptors(f.device, 1, &view, w.data());
        return w;
    }

    TestDoubles::DeviceFixture f;
    GfxIp::HwLayer layer = {};
    TestViewImage image;
};

TEST_F(ImageDescriptorTest, ASingleSampledViewIsWrittenBitForBit) {
    const Words w = Write(View());
    // Word 1 has the LOD 1.5 * 256 = 0x180 from bit 8. Word 2 has 256 - 1 and 128 - 1 under
    // modifier 4. Word 3 has the swizzle 0xFAC, levels 1 and 1 + 2 - 1 = 2, and the plane's 9 from
    // bit 20. Word 4 has the last slice 2 + 3 - 1 = 4 under the pitch 256 - 1.
    const Words expect = {0x45678013, 0x04A18003, 0x401FC0FF, 0xD0921FAC, 0x001FE004, 0x3C000002, 0, 0};
    EXPECT_EQ(w, expect);
    ASSERT_FALSE(image.lookups.empty());
    EXPECT_EQ(image.lookups[0].mipLevel, 0u) << "mip 0 of the plane describes the view";
}

TEST_F(ImageDescriptorTest, SampleCountsShapeTheTypeAndLevelFields) {
    image.info.samples = image.info.fragments = 4;
    Words w = Write(View());
    // A multisampled image gets type 0xF and reuses the level fields: the first is 0 and the last
    // holds the fragment count's log2, so the view's mips 1 and 2 no longer appear.
    EXPECT_EQ(w[3] >> 28, 0xFu);
    EXPECT_EQ((w[3] >> 12) & 0xFu, 0u);
    EXPECT_EQ((w[3] >> 16) & 0xFu, 2u) << "log2 of the fragments";
    EXPECT_EQ(w[5] >> 28, 2u);
    ImageViewInfo v = View();
    v.viewType = 4;
    v.samples = 8;
    w = Write(v);
    EXPECT_EQ((w[5] >> 13) & 0xFu, 4u) << "log2(8) + 1";
    EXPECT_EQ(w[3] >> 28, 0xFu);
}

TEST_F(ImageDescriptorTest, MetadataCompressedSubresourcesPointAtTheirMetadataUnlessWritten) {
    image.sub.metadataCompressed = true;
    Words w = Write(View());
    // Bit 21 comes with the metadata address in word 7, and both go away for a written view. Bit
    // 22 goes away when the image has shader compression.
    EXPECT_EQ(w[6], 1u << 21 | 1u << 22);
    EXPECT_EQ(w[7], (0x7700000u >> 8) | 5);
    ImageViewInfo written = View();
    written.flags = GfxIp::ImageViewFlag::Written;
    w = Write(written);
    EXPECT_EQ(w[6], 1u << 22);
    EXPECT_EQ(w[7], 0u);
    image.flags = GfxIp::ViewImageFlag::ShaderCompression;
    w = Write(View());
    EXPECT_EQ(w[6], 1u << 21);
}

TEST_F(ImageDescriptorTest, RawViewsOfWordFormatsUseTheRawDataFormat) {
    image.flags = GfxIp::ViewImageFlag::RawView;
    ImageViewInfo v = View();
    v.format = 72;
    EXPECT_EQ((Write(v)[1] >> 20) & 0x3FFu, 0x1D4u);
    image.sub.metadataCompressed = true;
    g_settings.compressedViews = true;
    EXPECT_EQ((Write(v)[1] >> 20) & 0x3FFu, 0u) << "a compressed subresource keeps its (unknown) format";
}

TEST_F(ImageDescriptorTest, ThreeDimensionalSliceRangesGiveBaseAndDepth) {
    image.info.imageType = GfxIp::ImageType3d;
    image.sub.extent.depth = 16;
    ImageViewInfo v = View();
    v.viewType = 2;
    Words w = Write(v);
    EXPECT_EQ(w[4] & 0x1FFFu, 15u) << "the depth";
    EXPECT_EQ(w[3] >> 28, 0xAu);
    v.flags = GfxIp::ImageViewFlag::SliceRange3d;
    v.sliceOffset3d = 3;
    v.sliceCount3d = 2;
    w = Write(v);
    EXPECT_EQ(w[5] & 0x1FFFu, 3u);
    // (3 + 2) << 1 is 10, so the field holds 9. The end of the range is scaled up from mip 1,
    // while the base slice 3 is stored unshifted.
    EXPECT_EQ(w[4] & 0x1FFFu, ((3u + 2) << 1) - 1) << "shifted by the base mip";
}

TEST_F(ImageDescriptorTest, BlockCompressedImagesViewedPerElementUseClampedPaddedExtents) {
    image.info.format = {89, {2, 3, 4, 5}};
    image.sub.format = image.info.format;
    image.sub.elementExtent = {64, 32, 1};
    image.sub.paddedElementExtent = {100, 40, 1};
    ImageViewInfo v = View();
    v.format = 81;
    const Words w = Write(v);
    EXPECT_EQ(w[2] & 0x3FFFu, 99u) << "64 << 1 kept below the padded 100";
    EXPECT_EQ((w[2] >> 14) & 0x3FFFu, 39u);
}

TEST_F(ImageDescriptorTest, ImagesWithoutMemoryHaveNoAddress) {
    // A failed GpuAddress also drops the offset and swizzle, which would otherwise leave 0x10 | 3
    // = 0x13 in word 0.
    image.memory = 0;
    const Words w = Write(View());
    EXPECT_EQ(w[0], 0u);
    EXPECT_EQ(w[1] & 0xFFu, 0u);
}

TEST_F(ImageDescriptorTest, ComponentOrderFollowsWhereXIsSelected) {
    struct Case {
        std::array<uint8_t, 4> swizzle;
        uint32_t order;
    };
    // Select 2 is X. In these cases X first gives 0 or 1 depending on whether Y follows, X second
    // gives 5, X third gives 4, X last gives 2 after Y and 3 after a zero, and a swizzle without X
    // gives 0.
    for (const Case& c : {Case{{2, 3, 4, 5}, 0}, Case{{2, 4, 3, 5}, 1}, Case{{0, 0, 3, 2}, 2}, Case{{0, 0, 0, 2}, 3},
                          Case{{3, 2, 4, 5}, 5}, Case{{4, 3, 2, 5}, 4}, Case{{3, 4, 5, 0}, 0}}) {
        ImageViewInfo v = View();
        std::copy(c.swizzle.begin(), c.swizzle.end(), v.swizzle);
        EXPECT_EQ(Write(v)[4] >> 29, c.order)
            << int(c.swizzle[0]) << int(c.swizzle[1]) << int(c.swizzle[2]) << int(c.swizzle[3]);
    }
}

TEST_F(ImageDescriptorTest, MinimumLodAndFilterClassEdges) {
    struct Case {
        float lod;
        uint32_t filterClass;
        uint32_t defaultClass;
        uint32_t lodField;
        uint32_t modifier;
    };
    // 0.00195 * 256 is about 0.499 and rounds to 0, while 0.002 * 256 is 0.512 and rounds to 1.
    // Filter classes 0 and 5 fall back to the default, which is numbered one lower than the view's
    // classes: default 2 gives 7 as class 3 does, and default 1 gives 4 as class 2 does.
    for (const Case& c : {Case{NAN, 1, 0, 0, 0}, Case{-1.0f, 3, 0, 0, 7}, Case{16.0f, 0, 2, 0xFFF, 7},
                          Case{0.00195f, 5, 1, 0, 4}, Case{0.002f, 2, 0, 1, 4}}) {
        ImageViewInfo v = View();
        v.minLod = c.lod;
        v.filterClass = c.filterClass;
        g_settings.defaultFilterClass = c.defaultClass;
        const Words w = Write(v);
        EXPECT_EQ((w[1] >> 8) & 0xFFFu, c.lodField) << c.lod;
        EXPECT_EQ(w[2] >> 28, c.modifier) << c.filterClass;
    }
}

TEST_F(ImageDescriptorTest, FragmentMaskViewsAreWrittenOnTheNewestLevelOnly) {
    const GfxIp::FmaskViewInfo view = {static_cast<const GfxIp::ViewImage*>(&image), 1, 3, 0};
    Words w = {};
    Ardo4::WriteFmaskViewDescriptors(f.device, 1, &view, w.data());
    const Words expect = {(0x9900000u >> 8) | 2, 0xABC00012, 0x001FC0FF, 0xD1100004, 0x000FE003, 0x0C000001, 0, 0};
    EXPECT_EQ(w, expect);
    const uint32_t variant = 1;
    Ardo4::BuildFmaskViewDescriptors(f.device, 1, &view, &variant, w.data());
    EXPECT_EQ(w[1], 0x12300078u) << "the second format word, bits 8-19 cleared";
    image.fmask.colorMaskAddress = 0x5500000;
    image.fmask.colorMaskSwizzle = 1;
    Ardo4::WriteFmaskViewDescriptors(f.device, 1, &view, w.data());
    EXPECT_EQ(w[6], 1u << 21);
    EXPECT_EQ(w[7], (0x5500000u >> 8) | 1);
    f.device->ChipProps().gfxIpLevel = 4;
    // The array still holds the previous descriptor, so zeros here prove that the words are
    // overwritten and not merely skipped.
    Ardo4::WriteFmaskViewDescriptors(f.device, 1, &view, w.data());
    EXPECT_EQ(w, Words{}) << "32 zero bytes off the newest level";
}

// ---- Older generations ----

class OlderImageDescriptorTest : public ImageDescriptorTest {
protected:
    void SetUp() override {
        // The base setup has to run first, because it sets level 5 and would otherwise undo the
        // level 3 set here.
        ImageDescriptorTest::SetUp();
        f.device->ChipProps().gfxIpLevel = 3;
        f.device->MemoryProps().flags = 1u << 12;
        image.sub.tileIndex = 13;
    }
};

TEST_F(OlderImageDescriptorTest, OneMipOfAColourViewIsAddressedDirectly) {
    ImageViewInfo v = View();
    v.mipCount = 1;
    v.lowBits = 5;
    const Words w = WriteOlder(v);
    // The lookup already went to mip 1, so both level fields are 0. Word 3 has the tile index 13
    // from bit 20, word 4 has the low bits 5 from bit 27 above the array size 6 - 1, and word 5
    // has slices 2 and 4.
    const Words expect = {0x45678013, 0x04A18003, 0x401FC0FF, 0xDAD00FAC, 0x281FE005, 0x00008002, 0, 0};
    EXPECT_EQ(w, expect);
    ASSERT_FALSE(image.lookups.empty());
    EXPECT_EQ(image.lookups[0].mipLevel, 1u);
    EXPECT_EQ(image.lookups[0].arraySlice, 0u);
}

TEST_F(OlderImageDescriptorTest, OtherViewsAddressMipZeroAtTheBaseSliceWithTheirLevels) {
    Words w = WriteOlder(View());
    ASSERT_FALSE(image.lookups.empty());
    EXPECT_EQ(image.lookups[0].mipLevel, 0u);
    EXPECT_EQ(image.lookups[0].arraySlice, 2u);
    EXPECT_EQ((w[3] >> 12) & 0xFFu, 0x21u) << "levels 1 to 2";
    ImageViewInfo depth = View();
    depth.aspect = 1;
    depth.mipCount = 1;
    w = WriteOlder(depth);
    EXPECT_EQ((w[3] >> 12) & 0xFFu, 0x11u) << "a depth view is never addressed directly";
}

TEST_F(OlderImageDescriptorTest, TypesDepthFieldsAndTheForcedModifier) {
    image.info.arraySize = 12;
    ImageViewInfo v = View();
    v.viewType = 3;
    Words w = WriteOlder(v);
    EXPECT_EQ(w[3] >> 28, 0xBu);
    EXPECT_EQ(w[4] & 0x1FFFu, 1u) << "12 slices as 2 cubes";
    v.viewType = 4;
    EXPECT_EQ(WriteOlder(v)[3] >> 28, 0u) << "no type for views with a sample index";
    g_settings.forcedModifier = true;
    EXPECT_EQ(WriteOlder(View())[2] >> 28, 7u);
}

TEST_F(OlderImageDescriptorTest, TheTranslationBitStopsAtTwoToTheFortyEighth) {
    // The image's offset 0x1000 counts: 2^48 - 0x1000 lands exactly on 2^48 and loses the bit,
    // while 2^48 - 0x2000 ends 0x1000 below it and keeps it.
    for (const auto& [memory, bit] :
         {std::pair{0x34567800000ull, true}, std::pair{0ull, false}, std::pair{(1ull << 48) - 0x1000, false},
          std::pair{(1ull << 48) - 0x2000, true}}) {
        image.memory = memory;
        EXPECT_EQ((WriteOlder(View())[3] >> 27) & 1u, bit ? 1u : 0u) << std::hex << memory;
    }
    // The memory is still that of the last case, which had the bit, so the cleared flag alone
    // takes it away.
    f.device->MemoryProps().flags = 0;
    EXPECT_EQ((WriteOlder(View())[3] >> 27) & 1u, 0u);
}

TEST_F(OlderImageDescriptorTest, CompressedViewsFindTheirMetadataByHowTheImageIsCompressed) {
    image.sub.metadataCompressed = true;
    Words w = WriteOlder(View());
    EXPECT_EQ(w[6], 1u << 21 | 1u << 22);
    EXPECT_EQ(w[7], 0x7700000u >> 8) << "the address the image reports";
    // With shader compression the older writer adds the mip 0 offset to the image's memory and
    // does not use MetadataAddress.
    image.flags = GfxIp::ViewImageFlag::ShaderCompression;
    w = WriteOlder(View());
    EXPECT_EQ(w[6], 1u << 21);
    EXPECT_EQ(w[7], static_cast<uint32_t>((0x34567800000ull + 0x100000) >> 8)) << "mip 0's metadata offset";
    ImageViewInfo written = View();
    written.flags = GfxIp::ImageViewFlag::Written;
    EXPECT_EQ(WriteOlder(written)[7], 0u);
}

TEST_F(OlderImageDescriptorTest, FragmentMaskViews) {
    image.fmask.tileIndex = 7;
    image.fmask.bitsPerElement = 64;
    const GfxIp::FmaskViewInfo view = {static_cast<const GfxIp::ViewImage*>(&image), 1, 3, 0};
    Words w = {};
    Ardo1::WriteFmaskViewDescriptors(f.device, 1, &view, w.data());
    // The low byte 0x2C of word 3 is 4 | 5 << 3, the selects of X and Y. Word 5 holds slices 1 and
    // 3.
    const Words expect = {
        (0x9900000u >> 8) | 3, 0x12 << 20 | 4u << 26, 0x001FC0FF, 0xD070002C, 0x000FE002, 0x00006001, 0, 0};
    EXPECT_EQ(w, expect);
    const uint32_t variant = 1;
    Ardo1::BuildFmaskViewDescriptors(f.device, 1, &view, &variant, w.data());
    EXPECT_EQ((w[1] >> 20) & 0x3Fu, 0x38u);
}

} // namespace
