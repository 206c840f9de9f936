/*
 * Builds a real PlatformImage on a test device and reads it back through its two interfaces,
 * ViewImage for descriptors and BlitImage for the blit manager. The fixture registers a hardware
 * layer and creates the image without memory; a test calls Bind() when it needs addresses. Both
 * tests that bind first check what the image answers while unbound. Expected values come from the
 * image's own subresource records or from the 100 x 40 extent.
 */
#include "LinearSurfaceLibrary.h"
#include "TestDoubles.h"
#include "core/GpuMemory.h"
#include "gfxip/DescriptorRecords.h"
#include "gfxip/DescriptorWriters.h"
#include "gfxip/HwLayer.h"
#include "gfxip/PlatformImage.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace {

using namespace ::Platform;
using Words = std::array<uint32_t, 8>;

// Knows only format 32, the one the fixture's image and view use. For any other format it returns
// false and leaves the output untouched.
bool Rgba8ImageFormat(uint32_t, uint32_t format, GfxIp::ImageFormat* out) {
    if (format != 32) {
        return false;
    }
    *out = {0xA, 1};
    return true;
}

// Global because the layer holds a plain function pointer, so Settings() has no fixture object to
// take the settings from.
GfxIp::HwSettings g_settings;
const GfxIp::HwSettings* Settings(const Device*) { return &g_settings; }

// A 100 x 40 RGBA8 image of 3 mip levels and 2 slices, laid out by the
// linear stand-in library (rows of 64 elements) on the newest level.
class PlatformImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp skips the test body but not TearDown, which is why the pointers
        // there are tested for null.
        ASSERT_NE(f.device, nullptr);
        features[32] = {FormatFeatureShaderRead, FormatFeatureShaderRead};
        f.device->SetFormatSupportTable(features.data());
        layer.imageFormat = &Rgba8ImageFormat;
        layer.settings = &Settings;
        // Hands out the address of a fixture member, so TearDown has to withdraw it before the
        // fixture is destroyed.
        GfxIp::RegisterHwLayer(GfxIpFamilyNewest, &layer);
        f.device->ChipProps().gfxIpLevel = 5;

        ImageCreateInfo ci{};
        ci.imageType = ImageType2d;
        ci.swizzledFormat = {32, {SwizzleX, SwizzleY, SwizzleZ, SwizzleW}};
        ci.width = 100;
        ci.height = 40;
        ci.depth = 1;
        ci.mipLevels = 3;
        ci.arraySize = 2;
        ci.samples = ci.fragments = 1;
        ci.tiling = 1;
        ci.usage = ImageUsageShaderRead;
        const uint32_t recordSize = f.device->GetSurfaceLayoutManager()->AddrRecordSize();
        // Both divisions round down, and the 2 extra words make up for it. The image takes the
        // first sizeof / 8 + 1 words, and the rest, PlacementSize / 8 + 1 words, is its placement
        // area. A placement size of 60 bytes would get 7 + 1 words, or 64 bytes.
        place.resize(Image::PlacementSize(f.device, ci, recordSize) / 8 + sizeof(GfxIp::PlatformImage) / 8 + 2);
        image = new (place.data())
            GfxIp::PlatformImage(f.device, ci, {}, place.data() + sizeof(GfxIp::PlatformImage) / 8 + 1);
        ASSERT_EQ(image->Init(), Success);
    }
    // The image goes first because it may still be bound to the memory. Both were built in vectors
    // owned by the fixture, so they are ended with Destroy() and not deleted.
    void TearDown() override {
        if (image != nullptr) {
            image->Destroy();
        }
        if (memory != nullptr) {
            memory->Destroy();
        }
        GfxIp::RegisterHwLayer(GfxIpFamilyNewest, nullptr);
    }
    // Call at most once per test, as a second call would overwrite the memory pointer that
    // TearDown destroys. A failed ASSERT leaves only this helper, not the calling test.
    void Bind() {
        GpuMemoryRequirements req{};
        ASSERT_EQ(image->GetGpuMemoryRequirements(&req), Success);
        GpuMemoryCreateInfo info{};
        info.size = 0x10000;
        ASSERT_LE(req.size + req.alignment, info.size);
        info.heapCount = 1;
        info.heaps[0] = GpuHeapSysCache;
        memoryPlace.resize(f.device->GetGpuMemorySize(info, nullptr));
        ASSERT_EQ(f.device->CreateGpuMemory(info, memoryPlace.data(), &memory), Success);
        // Binding at one alignment step instead of 0 makes an address that omits the bound offset
        // come out wrong.
        ASSERT_EQ(image->BindGpuMemory(memory, req.alignment), Success);
    }
    // Describes one mip level with both slices. The words start at zero, so a word the writer
    // leaves alone reads as 0.
    Words Write(uint32_t baseMip) {
        GfxIp::ImageViewInfo v = {};
        v.image = static_cast<const GfxIp::ViewImage*>(image);
        v.viewType = 1;
        v.format = 32;
        v.swizzle[0] = SwizzleX;
        v.swizzle[1] = SwizzleY;
        v.swizzle[2] = SwizzleZ;
        v.swizzle[3] = SwizzleW;
        v.baseMip = baseMip;
        v.mipCount = 1;
        v.sliceCount = 2;
        Words w = {};
        Ardo4::WriteImageViewDescriptors(f.device, 1, &v, w.data());
        return w;
    }

    // Declaration order matters: the registration points to the library, and both must exist
    // before the device fixture is built and until it is gone.
    TestDoubles::LinearLibrary library;
    TestDoubles::LibraryRegistration registration{&library};
    std::vector<FormatSupport> features = std::vector<FormatSupport>(FormatCount);
    TestDoubles::DeviceFixture f;
    GfxIp::HwLayer layer = {};
    std::vector<uint64_t> place;
    std::vector<char> memoryPlace;
    GfxIp::PlatformImage* image = nullptr;
    GpuMemory* memory = nullptr;
};

TEST_F(PlatformImageTest, SubresourcesAnswerFromTheImagesRecordsUpToTheirLastOne) {
    const GfxIp::ViewImage& view = *image;
    EXPECT_EQ(view.ViewType(), 1u);
    EXPECT_EQ(view.PlaneCount(), 1u);
    EXPECT_EQ(view.Info().extent.width, 100u);
    EXPECT_EQ(view.Info().arraySize, 2u);
    GfxIp::ViewSubresource sub = {};
    // Mip 1 halves 100 x 40 to 50 x 20, and the 50 elements of a row are padded to 64. The last
    // valid indices are mip 2 and slice 1, so 3 and 2 are the first to be refused.
    ASSERT_TRUE(view.Subresource({AspectColor, 1, 1}, &sub));
    EXPECT_EQ(sub.extent.width, 50u);
    EXPECT_EQ(sub.extent.height, 20u);
    EXPECT_EQ(sub.paddedExtent.width, 64u) << "rows of 64 elements";
    EXPECT_EQ(sub.elementExtent.width, 50u);
    EXPECT_EQ(sub.offset, image->Subresources()[image->SubresourceIndex(0, 1, 1)].offset);
    EXPECT_NE(sub.offset, 0u);
    EXPECT_TRUE(view.Subresource({AspectColor, 2, 1}, &sub)) << "the last level and slice";
    EXPECT_FALSE(view.Subresource({AspectColor, 3, 0}, &sub));
    EXPECT_FALSE(view.Subresource({AspectColor, 0, 2}, &sub));
    EXPECT_FALSE(view.Subresource({AspectDepth, 0, 0}, &sub));
    const GfxIp::ViewPlane plane = view.Plane(0);
    // Counted in elements: the 100 of mip 0 round up to two groups of 64.
    EXPECT_EQ(plane.pitch, 128u);
    EXPECT_EQ(plane.offset, 0u);
    GfxIp::ViewFmask fmask = {};
    EXPECT_FALSE(view.Fmask(&fmask));
}

TEST_F(PlatformImageTest, AViewDescriptorOfTheImageAddressesItsBoundMemory) {
    uint64_t address = 0;
    EXPECT_FALSE(static_cast<const GfxIp::ViewImage*>(image)->GpuAddress(&address));
    Words w = Write(0);
    EXPECT_EQ(w[0], 0u) << "no memory, no address";
    Bind();
    ASSERT_TRUE(static_cast<const GfxIp::ViewImage*>(image)->GpuAddress(&address));
    EXPECT_EQ(address, memory->GpuVirtAddr() + image->BoundOffset());
    w = Write(0);
    // The descriptor holds the address in units of 256 bytes: the low 32 bits of the shifted value
    // in word 0 and the next 8 in word 1. Width and height are stored minus one in 14 bits each,
    // hence 99 and 39.
    const uint64_t base = address >> 8;
    EXPECT_EQ(w[0], uint32_t(base));
    EXPECT_EQ(w[1] & 0xFFu, uint32_t(base >> 32) & 0xFFu);
    EXPECT_EQ(w[2] & 0x3FFFu, 99u);
    EXPECT_EQ((w[2] >> 14) & 0x3FFFu, 39u);
}

TEST_F(PlatformImageTest, TheBlitManagerReadsTheImageThroughItsRecords) {
    const GfxIp::BlitImage& blit = *image;
    EXPECT_EQ(blit.Info().extent.width, 100u);
    EXPECT_EQ(blit.SubresourceFormat({AspectColor, 1, 1}).format, 32u);
    EXPECT_EQ(blit.DescriptorImage(), static_cast<const GfxIp::ViewImage*>(image));
    EXPECT_EQ(blit.MultisampleMaskSize(), 0u);
    EXPECT_EQ(blit.ResolveMethods(), GfxIp::ResolveMethod::Compute);
    EXPECT_EQ(blit.SubresourceClearMethod({AspectColor, 0, 0}), GfxIp::ClearByDispatch);
    const uint32_t color[4] = {};
    EXPECT_FALSE(blit.CanFastClearColor(nullptr, GfxIp::ColorTargetLayout, color, SubresRange{0, 0, 1, 0, 1}));
    EXPECT_FALSE(blit.MipHasMetadata(0));
    EXPECT_EQ(blit.BoundMemory(), nullptr);
    GfxIp::SubresourceLayout layout = {};
    EXPECT_FALSE(blit.Layout({AspectColor, 1, 1}, &layout)) << "no memory, no place";

    Bind();
    EXPECT_EQ(blit.BoundMemory(), memory);
    ASSERT_TRUE(blit.Layout({AspectColor, 1, 1}, &layout));
    // The layout gives the mip's offset at slice 0 and reaches later slices by depthPitch, so both
    // records are needed to check that the sum lands on slice 1.
    const SubresourceRecord& slice0 = image->Subresources()[image->SubresourceIndex(0, 1, 0)];
    const SubresourceRecord& slice1 = image->Subresources()[image->SubresourceIndex(0, 1, 1)];
    EXPECT_EQ(layout.bytesPerElement, 4u);
    EXPECT_EQ(layout.rowPitch, slice1.rowPitch);
    EXPECT_EQ(layout.extent.width, 50u);
    EXPECT_EQ(layout.paddedRowLength, 64u);
    EXPECT_EQ(layout.mipOffset, slice0.offset);
    // Where the splitting puts slice 1 is where its record lies.
    EXPECT_EQ(layout.imageAddress + layout.mipOffset + 1 * layout.depthPitch,
              memory->GpuVirtAddr() + image->BoundOffset() + slice1.offset);
    EXPECT_FALSE(layout.linear) << "optimal tiling";
    // Repeated after binding, so these refusals come from the mip range and the aspect and not
    // from absent memory.
    EXPECT_FALSE(blit.Layout({AspectColor, 3, 0}, &layout));
    EXPECT_FALSE(blit.Layout({AspectDepth, 0, 0}, &layout));
}

} // namespace
