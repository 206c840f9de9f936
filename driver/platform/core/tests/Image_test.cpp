/*
 * Checks how images are validated, placed, laid out, bound to memory, tied to a private screen and
 * viewed, and how the surface layout manager picks tile settings. The fixture registers a linear
 * test library, builds a device on it and hands that device a small format feature table. Tests
 * start from a plain 2D create info, change a few fields, build the image in storage the fixture
 * owns and call Init, which asks the library about the subresources and records offsets, pitches
 * and sizes. Library switches such as levelCount or failAt have to be set before Init, since that
 * is when the queries run. The manager tests and the surface format test need no image and mostly
 * walk tables of inputs and expected answers.
 */
#include "LinearSurfaceLibrary.h"
#include "TestDoubles.h"
#include "core/Image.h"
#include "core/PrivateScreen.h"
#include "core/SurfaceLayoutManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace Platform;
using namespace TestDoubles;

constexpr uint32_t ColorFeatures = FormatFeatureShaderRead | FormatFeatureShaderWrite | FormatFeatureColorTarget |
                                   FormatFeatureMsaa | FormatFeatureInternal;
constexpr uint32_t DepthStencilFeatures = FormatFeatureDepthTarget | FormatFeatureStencilTarget | FormatFeatureMsaa;

// Builds the feature table by format number. In each pair the first mask answers for tiling 0 and
// the second for optimal tiling. Entries not set here stay empty, which is what makes format 33
// fail with ErrorInvalidFormat in the validation test.
std::vector<FormatSupport> FeatureTable() {
    std::vector<FormatSupport> t(FormatCount);
    // Linear tiling lacks the multisample feature here, so the same 4-sample request that optimal
    // tiling allows fails with ErrorInvalidMsaaFormat once tiling is 0.
    t[32] = {ColorFeatures & ~FormatFeatureMsaa, ColorFeatures};
    t[84] = {0, DepthStencilFeatures};
    t[74] = {0, FormatFeatureDepthTarget};
    t[18] = {0, FormatFeatureStencilTarget | FormatFeatureShaderRead};
    // Format 111 has shader read and nothing else, so asking it for shader writes or for the
    // internal feature has to be refused.
    t[111] = {FormatFeatureShaderRead, FormatFeatureShaderRead};
    // The range is inclusive at both ends. These are the video formats; as images they can be read
    // under either tiling, but be colour targets only when tiled.
    for (uint32_t f = 157; f <= 167; ++f) {
        t[f] = {FormatFeatureShaderRead, FormatFeatureShaderRead | FormatFeatureColorTarget};
    }
    return t;
}

// Returns a create info that passes validation when format and sizes do: one sample, one fragment,
// optimal tiling, shader read. The rest is zero from the value initialisation, including flags,
// pitches and the requested tile index, so a test that changes one field sees the effect of that
// field alone.
ImageCreateInfo Info2d(uint32_t format, uint32_t width, uint32_t height, uint32_t mips = 1, uint32_t slices = 1) {
    ImageCreateInfo ci{};
    ci.imageType = ImageType2d;
    ci.swizzledFormat = {format, {SwizzleX, SwizzleY, SwizzleZ, SwizzleW}};
    ci.width = width;
    ci.height = height;
    ci.depth = 1;
    ci.mipLevels = mips;
    ci.arraySize = slices;
    ci.samples = 1;
    ci.fragments = 1;
    ci.tiling = 1;
    ci.usage = ImageUsageShaderRead;
    return ci;
}

class ImageTest : public ::testing::Test {
protected:
    // Members are built in declaration order, not in the order written here, so the library exists
    // and is registered before the device fixture is built. A null library gives a device that
    // runs without one.
    explicit ImageTest(LinearLibrary* library) : registration(library) {
        f.device->SetFormatSupportTable(features.data());
    }
    // Only the address of the member is taken here, before the member is constructed. It is built
    // ahead of registration, which is the first to receive the pointer.
    ImageTest() : ImageTest(&library) {}

    // An image in memory the test owns; destroyed with the fixture.
    Image* Make(const ImageCreateInfo& ci, const InternalImageCreateInfo& internalInfo = {}) {
        // The record size differs between manager variants, so it is asked of the device rather
        // than fixed.
        const uint32_t recordSize = f.device->GetSurfaceLayoutManager()->AddrRecordSize();
        // Words of 8 bytes keep the storage aligned. Both divisions round down, and the 2 extra
        // words make up for it, one for the image and one for its records: 20 bytes of records
        // give 20 / 8 = 2 words, and with one more there are 24 bytes.
        places.push_back(std::make_unique<std::vector<uint64_t>>(Image::PlacementSize(f.device, ci, recordSize) / 8 +
                                                                 sizeof(Image) / 8 + 2));
        auto* memory = places.back()->data();
        // The image sits at the start of the storage and its records begin at the next whole word
        // after it. Init is left to the caller, so tests can expect it to fail, or can use an
        // image that was never laid out.
        return images.emplace_back(new (memory) Image(f.device, ci, internalInfo, memory + sizeof(Image) / 8 + 1));
    }
    // Creates system-memory GPU memory of the given size, which TearDown destroys.
    GpuMemory* Memory(uint64_t size) {
        GpuMemoryCreateInfo info{};
        info.size = size;
        info.heapCount = 1;
        info.heaps[0] = GpuHeapSysCache;
        // The object is built inside a buffer the caller supplies. When memoryPlaces grows, the
        // inner vectors are moved and keep their heap buffers, so earlier GpuMemory pointers stay
        // valid.
        memoryPlaces.emplace_back(f.device->GetGpuMemorySize(info, nullptr));
        GpuMemory* m = nullptr;
        EXPECT_EQ(f.device->CreateGpuMemory(info, memoryPlaces.back().data(), &m), Success);
        memories.push_back(m);
        return m;
    }
    // Runs while the device and the storage still exist. Images go before the memory they may be
    // bound to.
    void TearDown() override {
        for (Image* image : images) {
            // A test that destroys an image itself puts null in its entry, otherwise the image
            // would be destroyed twice.
            if (image != nullptr) {
                image->Destroy();
            }
        }
        for (GpuMemory* m : memories) {
            m->Destroy();
        }
    }

    // The order of these members matters. The library comes before its registration, and both come
    // before the device; the feature table also precedes the device that was given its address.
    // Destruction runs the other way, so the device goes first of these.
    LinearLibrary library;
    LibraryRegistration registration;
    std::vector<FormatSupport> features = FeatureTable();
    DeviceFixture f;
    std::vector<std::unique_ptr<std::vector<uint64_t>>> places;
    std::vector<Image*> images;
    std::vector<std::vector<char>> memoryPlaces;
    std::vector<GpuMemory*> memories;
};

// Each case starts again from a valid 64 by 64 image, so no change leaks into the next. The edges
// are tested from both sides where possible: 2048 slices pass and 2049 fail.
TEST_F(ImageTest, CreateInfoValidation) {
    struct Case {
        const char* what;
        std::function<void(ImageCreateInfo&)> change;
        Result expected;
    };
    // A full chain has one level more than the power of two of the largest side: 16384 is 2 to the
    // 14th, so 15 levels pass and 16 do not. A row pitch is refused on optimal tiling, and a
    // linear image has to give both pitches or neither.
    const Case cases[] = {
        {"largest 2D with a full mip chain", [](ImageCreateInfo& c) { c.width = c.height = 16384, c.mipLevels = 15; },
         Success},
        {"one mip past the chain", [](ImageCreateInfo& c) { c.width = c.height = 16384, c.mipLevels = 16; },
         ErrorInvalidMipCount},
        {"no mips", [](ImageCreateInfo& c) { c.mipLevels = 0; }, ErrorInvalidMipCount},
        {"colour and depth usage", [](ImageCreateInfo& c) { c.usage = ImageUsageColorTarget | ImageUsageDepthStencil; },
         ErrorInvalidUsageFlags},
        {"format 0", [](ImageCreateInfo& c) { c.swizzledFormat.format = 0; }, ErrorInvalidFormat},
        {"format past the table", [](ImageCreateInfo& c) { c.swizzledFormat.format = FormatCount; },
         ErrorInvalidFormat},
        {"format without image features", [](ImageCreateInfo& c) { c.swizzledFormat.format = 33; }, ErrorInvalidFormat},
        {"multisampled with 2 mips", [](ImageCreateInfo& c) { c.samples = 4, c.mipLevels = 2; },
         ErrorInvalidMsaaMipLevels},
        {"multisampled linear", [](ImageCreateInfo& c) { c.samples = 4, c.tiling = 0; }, ErrorInvalidMsaaFormat},
        {"multisampled 3D", [](ImageCreateInfo& c) { c.samples = 4, c.imageType = ImageType3d; }, ErrorInvalidMsaaType},
        {"multisampled depth with fewer fragments",
         [](ImageCreateInfo& c) {
             // Four samples with two fragments: for a depth format the two counts have to be
             // equal.
             c.swizzledFormat.format = 84, c.usage = ImageUsageDepthStencil, c.samples = 4, c.fragments = 2;
         },
         ErrorInvalidSampleCount},
        {"1D block-compressed", [](ImageCreateInfo& c) { c.swizzledFormat.format = 111, c.imageType = ImageType1d; },
         ErrorInvalidCompressedImageType},
        {"3D YUV", [](ImageCreateInfo& c) { c.swizzledFormat.format = 164, c.imageType = ImageType3d; },
         ErrorInvalidYuvImageType},
        {"shader write without the feature", [](ImageCreateInfo& c) { c.swizzledFormat.format = 111, c.usage = 2; },
         ErrorFormatIncompatibleWithImageUsage},
        {"depth usage of a colour format", [](ImageCreateInfo& c) { c.usage = ImageUsageDepthStencil; },
         ErrorFormatIncompatibleWithImageUsage},
        {"3D with two slices", [](ImageCreateInfo& c) { c.imageType = ImageType3d, c.arraySize = 2; },
         ErrorInvalid3dImageArraySize},
        {"2048 slices", [](ImageCreateInfo& c) { c.arraySize = 2048; }, Success},
        {"2049 slices", [](ImageCreateInfo& c) { c.arraySize = 2049; }, ErrorInvalidImageArraySize},
        {"width 16385", [](ImageCreateInfo& c) { c.width = 16385; }, ErrorInvalidImageWidth},
        {"height 0", [](ImageCreateInfo& c) { c.height = 0; }, ErrorInvalidImageHeight},
        {"1D ignores its height", [](ImageCreateInfo& c) { c.imageType = ImageType1d, c.height = 0; }, Success},
        {"3D depth 16384", [](ImageCreateInfo& c) { c.imageType = ImageType3d, c.depth = 16384; }, Success},
        {"3D depth 16385", [](ImageCreateInfo& c) { c.imageType = ImageType3d, c.depth = 16385; },
         ErrorInvalidImageDepth},
        {"3D mips follow the depth",
         [](ImageCreateInfo& c) {
             // The depth counts toward the chain of a 3D image: 1024 is 2 to the 10th and gives 11
             // levels, while the 4 by 4 sides alone would allow only 3.
             c.imageType = ImageType3d, c.width = c.height = 4, c.depth = 1024, c.mipLevels = 11;
         },
         Success},
        {"YUV with 2 mips", [](ImageCreateInfo& c) { c.swizzledFormat.format = 164, c.mipLevels = 2; },
         ErrorInvalidMipCount},
        {"optimal with a row pitch", [](ImageCreateInfo& c) { c.rowPitch = 256; }, ErrorInvalidValue},
        {"linear with a row pitch only", [](ImageCreateInfo& c) { c.tiling = 0, c.rowPitch = 256; }, ErrorInvalidValue},
        {"linear with both pitches", [](ImageCreateInfo& c) { c.tiling = 0, c.rowPitch = 256, c.depthPitch = 4096; },
         Success},
        {"3D depth-stencil",
         [](ImageCreateInfo& c) {
             c.swizzledFormat.format = 84, c.usage = ImageUsageDepthStencil, c.imageType = ImageType3d;
         },
         ErrorInvalidValue},
    };
    for (const Case& c : cases) {
        ImageCreateInfo ci = Info2d(32, 64, 64);
        c.change(ci);
        EXPECT_EQ(Image::ValidateCreateInfo(f.device, ci, {}), c.expected) << c.what;
    }
    // The internal feature is asked for only when the create info does not
    // opt out with its flag bit 3.
    ImageCreateInfo ci = Info2d(111, 64, 64);
    // Bit 3 in the internal info asks for the internal feature, which format 111 does not have.
    // The second call differs only in the create info's flag, so the flag alone turns the failure
    // into success.
    EXPECT_EQ(Image::ValidateCreateInfo(f.device, ci, {1u << 3, nullptr}), ErrorFormatIncompatibleWithImageUsage);
    ci.flags = 1u << 3;
    EXPECT_EQ(Image::ValidateCreateInfo(f.device, ci, {1u << 3, nullptr}), Success);
}

// Checks how format and usage split an image into planes, and that plane index, plane format and
// aspect agree with one another in both directions.
TEST_F(ImageTest, PlanesAspectsAndPlaneFormats) {
    struct Case {
        uint32_t format;
        uint32_t usage;
        uint32_t planes;
        uint32_t baseAspect;
        // Only the first "planes" entries of these two arrays are compared; the rest are zero
        // filler.
        uint32_t planeFormats[3];
        uint32_t planeAspects[3];
    };
    const Case cases[] = {
        {32, ImageUsageShaderRead, 1, AspectColor, {32}, {AspectColor}},
        {84, ImageUsageDepthStencil, 2, AspectDepth, {50, 18}, {AspectDepth, AspectStencil}},
        {74, ImageUsageDepthStencil, 1, AspectDepth, {74}, {AspectDepth}},
        {18, ImageUsageDepthStencil, 1, AspectStencil, {18}, {AspectStencil}},
        {157, ImageUsageShaderRead, 1, AspectYCbCr, {157}, {AspectYCbCr}},
        {162, ImageUsageShaderRead, 3, AspectY, {18, 18, 18}, {AspectY, AspectCb, AspectCr}},
        {163, ImageUsageShaderRead, 2, AspectY, {18, 28}, {AspectY, AspectCbCr}},
        {166, ImageUsageShaderRead, 2, AspectY, {54, 62}, {AspectY, AspectCbCr}},
    };
    for (const Case& c : cases) {
        // One mip and three slices make the subresource count 3 times the planes, so format 162
        // with its three planes gives 9.
        ImageCreateInfo ci = Info2d(c.format, 64, 64, 1, 3);
        ci.usage = c.usage;
        EXPECT_EQ(Image::GetSubresourceCount(f.device, ci), 3 * c.planes) << c.format;
        Image* image = Make(ci);
        SubresId base{};
        // The base subresource lies in plane 0, so its aspect is that of the first plane.
        image->GetBaseSubresource(&base);
        EXPECT_EQ(base.aspect, c.baseAspect) << c.format;
        for (uint32_t p = 0; p < c.planes; ++p) {
            SwizzledFormat format{};
            // 99 is no expected aspect, so a call that leaves the output untouched is caught.
            uint32_t aspect = 99;
            image->GetPlaneFormat(p, &format, &aspect);
            EXPECT_EQ(format.format, c.planeFormats[p]) << c.format << " plane " << p;
            EXPECT_EQ(aspect, c.planeAspects[p]) << c.format << " plane " << p;
            EXPECT_EQ(image->PlaneOfAspect(aspect), p) << c.format;
            EXPECT_TRUE(image->SupportsAspect(aspect)) << c.format;
        }
        // Guards against an image that claims to support whatever aspect it is asked for.
        EXPECT_EQ(image->SupportsAspect(AspectColor), c.baseAspect == AspectColor) << c.format;
    }
}

// Follows a 3-mip, 2-slice image from the library queries through the stored records to the public
// layout query.
TEST_F(ImageTest, SubresourcesAreLaidOutOneAfterAnotherAtTheirAlignment) {
    Image* image = Make(Info2d(32, 100, 40, 3, 2));
    ASSERT_EQ(image->Init(), Success);
    // Slices change fastest, then mips: (100, 40), (50, 20), (25, 10).
    ASSERT_EQ(library.inputs.size(), 6u);
    const uint32_t widths[] = {100, 100, 50, 50, 25, 25};
    // Rows pad to 64 elements, so widths 100, 50 and 25 take 512, 256 and 256 bytes. With 40, 20
    // and 10 rows the surfaces hold 20480, 5120 and 2560 bytes, and the offsets run 0, 20480,
    // 40960, 46080, 51200 and 53760.
    uint64_t expectedOffset = 0;
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(library.inputs[i].width, widths[i]);
        EXPECT_EQ(library.inputs[i].mipLevel, i / 2);
        const SubresourceRecord& r = image->Subresources()[i];
        EXPECT_EQ(r.offset, expectedOffset) << i;
        EXPECT_EQ(r.rowPitch, ((widths[i] + 63) & ~63u) * 4) << "rows of 64 elements of 4 bytes, " << i;
        // The next surface starts at the end of this one rounded up to 256 bytes. The mask is 64
        // bits wide so that it keeps the upper half of the offset.
        expectedOffset = (r.offset + r.size + 255) & ~uint64_t{255};
    }
    const SubresourceRecord& last = image->Subresources()[5];
    // The image ends with its last surface, 53760 + 2560 = 56320 bytes, with no padding behind it.
    EXPECT_EQ(image->Size(), last.offset + last.size);
    // 56,320 bytes span 14 pages of 4 KiB; the image has one plane.
    const SurfaceLayoutManager* manager = f.device->GetSurfaceLayoutManager();
    // 56320 / 4096 is 13.75, and a page begun counts as a whole one. Plane 1 does not exist in
    // this image and so covers no pages.
    EXPECT_EQ(manager->FinishImage(*image, image->Subresources(), 0), 14u);
    EXPECT_EQ(manager->FinishImage(*image, image->Subresources(), 1), 0u);
    const ImageLayoutSummary& summary = image->GetMemoryLayout();
    EXPECT_EQ(summary.firstTileValue, 1u);
    EXPECT_EQ(summary.tileChangeMip, 2) << "the library changes its swizzle at mip 2";
    // With a single plane there is nowhere for the tile value to change between planes, so this
    // byte keeps its unset mark.
    EXPECT_EQ(summary.tileChangePlane, LayoutByteUnset);

    SubresourceLayout layout{};
    // Mip 1, slice 1 is record 1 * 2 + 1 = 3, because the slices of a mip lie together. Its height
    // is 40 halved once, 20.
    ASSERT_EQ(image->GetSubresourceLayout({AspectColor, 1, 1}, &layout), Success);
    EXPECT_EQ(layout.offset, image->Subresources()[3].offset);
    EXPECT_EQ(layout.heightElements, 20u);
    EXPECT_EQ(layout.tileValue, 1u);
    ASSERT_EQ(image->GetSubresourceLayout({AspectColor, 2, 0}, &layout), Success);
    // Mip 2 reports another tile value than mip 1 did, in keeping with tileChangeMip above.
    EXPECT_EQ(layout.tileValue, 5u);
    // Mip 3, slice 2 and the depth aspect each lie just outside an image with 3 mips, 2 slices and
    // a colour plane. A null output is refused even though the subresource exists.
    EXPECT_EQ(image->GetSubresourceLayout({AspectColor, 1, 1}, nullptr), ErrorInvalidValue);
    EXPECT_EQ(image->GetSubresourceLayout({AspectColor, 3, 0}, &layout), ErrorInvalidValue);
    EXPECT_EQ(image->GetSubresourceLayout({AspectColor, 0, 2}, &layout), ErrorInvalidValue);
    EXPECT_EQ(image->GetSubresourceLayout({AspectDepth, 0, 0}, &layout), ErrorInvalidValue);
}

// Checks the flags handed to the library for depth and stencil, and when it is asked for a
// pipe-bank XOR.
TEST_F(ImageTest, SingleLevelSurfacesDepthPlanesAndPipeBankXor) {
    library.levelCount = 1;
    library.pipeBankXor = true;
    ImageCreateInfo ci = Info2d(84, 64, 64);
    ci.usage = ImageUsageDepthStencil;
    Image* image = Make(ci);
    ASSERT_EQ(image->Init(), Success);
    ASSERT_EQ(library.inputs.size(), 2u);
    EXPECT_EQ(library.inputs[0].flags, 0x2u) << "depth plane of a two-plane image";
    EXPECT_EQ(library.inputs[1].flags, 0x4u) << "stencil plane";
    EXPECT_EQ(library.inputs[1].plane, 1u);
    // One mip and one slice in two planes make two surfaces, and the library is asked for an XOR
    // once for each.
    EXPECT_EQ(library.xorCalls, 2);
    // The cast holds because the test chip belongs to the swizzle-mode generation, whose manager
    // keeps records of this type. Record 0 is the depth plane and record 1 the stencil plane.
    const auto* addr = static_cast<const SwizzleAddrRecord*>(image->AddrRecords());
    EXPECT_EQ(addr[0].swizzleMode, SwizzleModeSingleLevel);
    EXPECT_EQ(addr[1].pipeBankXor, 0x33u);

    // A multisampled image asks for no XOR.
    ci.samples = ci.fragments = 2;
    ASSERT_EQ(Make(ci)->Init(), Success);
    // The counter runs on from the first image, so an unchanged 2 means the multisampled one added
    // no call.
    EXPECT_EQ(library.xorCalls, 2);
}

// Given pitches are compared with the library's answer for exact equality and are never used to
// widen the layout.
TEST_F(ImageTest, ExplicitPitchesMustMatchTheLibrary) {
    ImageCreateInfo ci = Info2d(32, 100, 4);
    ci.tiling = 0;
    ci.rowPitch = 512;
    ci.depthPitch = 2048;
    EXPECT_EQ(Make(ci)->Init(), Success) << "128 elements of 4 bytes, 4 rows";
    ci.rowPitch = 256; // the library needs 128 elements for 100
    // 1024 is 256 times 4 rows, so the two pitches agree with each other and still fail against
    // the library's 512. The row pitch is the error reported when both differ.
    ci.depthPitch = 1024;
    EXPECT_EQ(Make(ci)->Init(), ErrorMismatchedRowPitch);
    ci.rowPitch = 512;
    // 2052 is one element more than 512 * 4 = 2048; too large a pitch is refused as well.
    ci.depthPitch = 2052;
    EXPECT_EQ(Make(ci)->Init(), ErrorMismatchedDepthPitch);
}

TEST_F(ImageTest, RefusedQueriesFailTheImage) {
    // Two mips give two surfaces to lay out, so the refusal comes after one has already gone
    // through, and Init still has to report it.
    library.failAt = 2;
    EXPECT_EQ(Make(Info2d(32, 64, 64, 2))->Init(), ErrorUnknown);
}

// Checks the size, alignment and heap list an image asks for, then binding at and just past the
// end of a memory object.
TEST_F(ImageTest, MemoryRequirementsAndBinding) {
    ImageCreateInfo ci = Info2d(32, 64, 64);
    Image* image = Make(ci);
    ASSERT_EQ(image->Init(), Success);
    GpuMemoryRequirements r{};
    ASSERT_EQ(image->GetGpuMemoryRequirements(&r), Success);
    EXPECT_EQ(r.size, 64u * 64 * 4);
    EXPECT_EQ(r.alignment, 256u);
    ASSERT_EQ(r.heapCount, 4u);
    EXPECT_EQ(r.heaps[0], 1u);
    EXPECT_EQ(r.heaps[3], 3u);

    // The image takes 16384 bytes, so this memory of 20480 bytes has room for it at offset 4096
    // and not one byte further.
    GpuMemory* memory = Memory(r.size + 4096);
    EXPECT_EQ(image->BindGpuMemory(memory, 4096), Success) << "exactly fits";
    EXPECT_EQ(image->BindGpuMemory(memory, 4097), ErrorInvalidMemorySize);
    // Adding 16384 to the largest offset wraps round to 16383, which would seem to fit in 20480
    // bytes. The range check has to hold without that wrap.
    EXPECT_EQ(image->BindGpuMemory(memory, ~uint64_t{0}), ErrorInvalidMemorySize);
    // The two refused calls leave the earlier binding as it was.
    EXPECT_EQ(image->BoundMemory(), memory);
    EXPECT_EQ(image->BoundOffset(), 4096u);
    // Binding null takes the memory away, and the offset given with it is not checked.
    EXPECT_EQ(image->BindGpuMemory(nullptr, 77), Success);
    EXPECT_EQ(image->BoundMemory(), nullptr);

    // Flag bit 2 shortens the heap list from four entries to two.
    ci.flags = 1u << 2;
    Image* local = Make(ci);
    ASSERT_EQ(local->Init(), Success);
    ASSERT_EQ(local->GetGpuMemoryRequirements(&r), Success);
    ASSERT_EQ(r.heapCount, 2u);
    EXPECT_EQ(r.heaps[0], 2u);
    EXPECT_EQ(r.heaps[1], 3u);
}

// A screen destroyed before its images leaves them without a screen, so
// their own destruction gives no slot back to freed memory.
TEST_F(ImageTest, ImagesOutlivingTheirPrivateScreenForgetIt) {
    // Held by pointer so that the screen can be destroyed in the middle of the test while the
    // image lives on.
    auto screen = std::make_unique<TestScreen>();
    Image* image = Make(Info2d(32, 16, 16));
    ASSERT_EQ(image->AttachToPrivateScreen(screen.get()), Success);
    ASSERT_EQ(image->Screen(), screen.get());
    screen.reset();
    EXPECT_EQ(image->Screen(), nullptr);
    image->Destroy();
    // The image was the last one made, so this is its entry; clearing it keeps TearDown from
    // destroying it again.
    images.back() = nullptr;
}

// Fills a screen, frees one slot in the middle and checks that the next image takes exactly that
// one.
TEST_F(ImageTest, PrivateScreenImagesTakeTheLowestFreeOfSixteenSlots) {
    TestScreen screen;
    std::vector<Image*> attached;
    for (uint32_t i = 0; i < PrivateScreen::MaxImages; ++i) {
        Image* image = Make(Info2d(32, 16, 16));
        ASSERT_EQ(image->AttachToPrivateScreen(&screen), Success);
        EXPECT_EQ(image->ScreenIndex(), i);
        attached.push_back(image);
    }
    Image* seventeenth = Make(Info2d(32, 16, 16));
    // A refused attach must leave the image untied, since the same image is attached again below
    // and has to succeed.
    EXPECT_EQ(seventeenth->AttachToPrivateScreen(&screen), ErrorNoPrivateScreenImageSlot);

    attached[5]->Destroy();
    // Nothing was made before the loop, so index 5 means the same image in both vectors.
    images[5] = nullptr;
    ASSERT_EQ(seventeenth->AttachToPrivateScreen(&screen), Success);
    EXPECT_EQ(seventeenth->ScreenIndex(), 5u);
    EXPECT_EQ(seventeenth->AttachToPrivateScreen(&screen), ErrorInvalidValue) << "already tied to a screen";
    EXPECT_FALSE(screen.AddImage(nullptr)) << "every slot taken again";
    // The images leave their slots while the screen still stands.
    for (Image*& image : images) {
        // Entry 5 is already null here. The loop holds references, so TearDown finds nothing left
        // to destroy.
        if (image != nullptr) image->Destroy();
        image = nullptr;
    }
}

// The hardware image may ask the OS layer to finish a shared resource.
class SharedImage final : public Image {
public:
    using Image::Image;
    class Hw final : public HwImage {
    public:
        // Adds a page to the size the image worked out and returns a preset answer, which lets a
        // test see both that the call happened and how Init treats its result.
        Result Finalize(SubresourceRecord*, void*, ImageLayoutSummary*, uint64_t* size, uint64_t*) override {
            *size += 4096;
            return answer;
        }
        Result answer = Success;
    };
    // Lives inside the image, so a test can set its answer after construction and before Init.
    Hw hw;
    int pending = 0;

protected:
    // A member: it dies with the image, so Destroy must not run its
    // destructor first.
    HwImage* CreateHwImage() override { return &hw; }
    // Does nothing, because the hardware image is a member and ends with the object that holds it.
    void DestroyHwImage(HwImage*) override {}
    void OsSharedResourcePending(uint32_t) override { ++pending; }
};

TEST_F(ImageTest, TheHardwareImageFinishesTheLayout) {
    const ImageCreateInfo ci = Info2d(32, 64, 64);
    // The division rounds down, and the extra word covers the remainder.
    std::vector<uint64_t> records(Image::PlacementSize(f.device, ci, sizeof(SwizzleAddrRecord)) / 8 + 1);
    // Both images below use this storage and the same records in turn, so the first has to be
    // destroyed before the second is built. Neither goes through Make, so TearDown does not know
    // of them and the test destroys them itself.
    alignas(SharedImage) unsigned char storage[sizeof(SharedImage)];
    auto* image = new (storage) SharedImage(f.device, ci, {}, records.data());
    ASSERT_EQ(image->Init(), Success);
    EXPECT_EQ(image->Size(), 64u * 64 * 4 + 4096) << "the hardware image grew it";
    EXPECT_EQ(image->pending, 0);
    image->Destroy();

    auto* shared = new (storage) SharedImage(f.device, ci, {}, records.data());
    // The pending answer is a failure of its own kind: Init hands it on unchanged and also tells
    // the OS layer, exactly once.
    shared->hw.answer = ErrorSharedResourcePending;
    EXPECT_EQ(shared->Init(), ErrorSharedResourcePending);
    EXPECT_EQ(shared->pending, 1);
    shared->Destroy();
}

TEST_F(ImageTest, TheManagerKeepsTheLibrarysTileTable) {
    const SurfaceLayoutManager* manager = f.device->GetSurfaceLayoutManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->HasLibrary());
    EXPECT_EQ(manager->AddrRecordSize(), 52u) << "the test chip is of the swizzle-mode generation";
    EXPECT_EQ(manager->TileConfigCount(), 2u);
    // The device's chip properties report the same count as the manager, so the two must be kept
    // in step.
    EXPECT_EQ(f.device->GetChipProperties().tileConfigCount, 2u);
    EXPECT_NE(manager->TileConfigs(), library.configs) << "a copy of its own";
}

class NoLibraryImageTest : public ImageTest {
protected:
    // A null registration leaves the manager in place without a library. Make still works, because
    // the record size comes from the manager and not from the library.
    NoLibraryImageTest() : ImageTest(nullptr) {}
};

TEST_F(NoLibraryImageTest, WithoutALibraryNoImageIsLaidOut) {
    EXPECT_FALSE(f.device->GetSurfaceLayoutManager()->HasLibrary());
    EXPECT_EQ(Make(Info2d(32, 64, 64))->Init(), ErrorUnknown);
}

// Creates a manager directly rather than using the device's own, so that its Init can be called
// and seen to fail.
TEST(SurfaceLayoutManager, ALibraryThatRefusesFailsInit) {
    DeviceFixture f;
    LinearLibrary library;
    // Set before registration and before the new manager's Init. The device above was already
    // built by then and is untouched by the refusal.
    library.refuse = true;
    LibraryRegistration registration(&library);
    SurfaceLayoutManager* manager = SurfaceLayoutManager::Create(f.device, 5, 0);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->Init(), ErrorUnknown);
    // A manager whose Init failed still has to be destroyed by whoever created it.
    SurfaceLayoutManager::DestroyManager(manager);
    // The older generations' variant lays out nothing yet.
    manager = SurfaceLayoutManager::Create(f.device, 3, 2);
    // Asked without an Init, so the record size depends only on which variant Create picked.
    EXPECT_EQ(manager->AddrRecordSize(), TileLayoutManager::RecordSize);
    SurfaceLayoutManager::DestroyManager(manager);
}

TEST(SurfaceLayoutManager, RequestedTileIndexSuitsItsTileType) {
    struct Case {
        uint32_t index;
        uint32_t neededBit; // 4: never suits
    };
    // Index 6 suits mask 4, which is bit 2, and no other single bit. Indices 0, 5, 13 and 19 suit
    // none, and neither do values past 31, up to the largest unsigned number.
    const Case cases[] = {{0, 4},  {1, 1},  {2, 2},  {3, 3},  {4, 0},  {5, 4},  {6, 2},  {13, 4}, {19, 4},
                          {21, 1}, {22, 2}, {28, 0}, {29, 1}, {30, 2}, {31, 3}, {32, 4}, {~0u, 4}};
    for (const Case& c : cases) {
        // Tries each bit alone. A needed bit of 4 equals none of 0 to 3, so those rows expect
        // false throughout.
        for (uint32_t bit = 0; bit < 4; ++bit) {
            EXPECT_EQ(TileLayoutManager::TileIndexSuits(c.index, 1u << bit), bit == c.neededBit)
                << c.index << " with bit " << bit;
        }
        // With the four bits set together, an index suits whenever it suits one of them.
        EXPECT_EQ(TileLayoutManager::TileIndexSuits(c.index, 0xF), c.neededBit < 4) << c.index;
    }
}

// The surface kind: tiled colour (25), else untiled (15) for linear and
// video images other than the tiled video format; on the tiled kind, bit 1
// when usage bit 5 meets setting bit 0, or usage bit 4 meets the setting bit
// of the hardware's answer (0-2 -> bits 1-3).
TEST(SurfaceLayoutManager, SurfaceKindFollowsTilingFormatUsageAndSettings) {
    struct Case {
        uint32_t tiling;
        uint32_t format;
        uint32_t usage;
        uint32_t switches;
        int32_t support;
        uint32_t kind;
    };
    // Setting bit 1 turns 25 into 27. With usage bit 4, answer 0 needs setting bit 1: 1 << 1 gives
    // 27 while 1 << 2 stays at 25. Answers -1 and 3 match no setting bit, and the untiled 15 never
    // gains the bit even when usage and setting would grant it.
    const Case cases[] = {
        {1, 32, 0, 0xF, 2, 25},           {0, 32, 1u << 5, 0xF, 0, 15},     {2, 32, 0, 0, -1, 25},
        {1, 162, 1u << 5, 1, -1, 15},     {1, 167, 0, 0, -1, 15},           {1, 164, 0, 0, -1, 25},
        {1, 32, 1u << 5, 1, -1, 27},      {1, 32, 1u << 5, 0xE, 0, 25},     {1, 32, 1u << 4, 1u << 1, 0, 27},
        {1, 32, 1u << 4, 1u << 2, 0, 25}, {1, 32, 1u << 4, 1u << 2, 1, 27}, {1, 32, 1u << 4, 1u << 3, 2, 27},
        {1, 32, 1u << 4, 0x7, 2, 25},     {1, 32, 1u << 4, 0xF, -1, 25},    {1, 32, 1u << 4, 0xF, 3, 25},
        {1, 164, 1u << 5, 1, -1, 27},
    };
    for (const Case& c : cases) {
        ImageCreateInfo info{};
        info.tiling = c.tiling;
        info.swizzledFormat.format = c.format;
        info.usage = c.usage;
        EXPECT_EQ(TileLayoutManager::SurfaceKind(info, c.switches, c.support), c.kind)
            << "tiling " << c.tiling << ", format " << c.format << ", usage " << c.usage << ", switches " << c.switches
            << ", answer " << c.support;
    }
}

// The image's choice 1-4 names tile-type bit 1, 2, 3 or 0; without one, the
// setting's low four bits stand.
TEST(SurfaceLayoutManager, TileTypeChoiceComesFromTheImageElseTheSetting) {
    // A choice replaces the setting altogether, as in 1 with 0xF giving only bit 1. Choice 5 is
    // out of range and counts as none, and 0xF3 is cut to its low four bits, 3.
    const uint32_t cases[][3] = {{1, 0xF, 1u << 1}, {2, 0, 1u << 2}, {3, 0, 1u << 3}, {4, 0xF, 1u << 0},
                                 {0, 0, 0},         {0, 0x5, 0x5},   {0, 0xF3, 0x3},  {5, 0x4, 0x4}};
    for (const auto& c : cases) {
        EXPECT_EQ(TileLayoutManager::TileTypeChoice(c[0], c[1]), c[2]) << c[0] << " with setting " << c[1];
    }
}

// The order of the checks decides the row: standard swizzle first, then a requested index, then
// the video rows by family and revision.
TEST(SurfaceLayoutManager, ReplacementRowsInTheirOrder) {
    struct Case {
        const char* what;
        uint32_t tiling;
        uint32_t format;
        uint32_t requested;
        uint32_t flags;
        uint32_t family;
        uint32_t revision;
        uint32_t tileTypes;
        // The expected row, or -1 when nothing is replaced.
        int32_t row;
    };
    // Request 14 on standard swizzle still gives 9. Format 164 on family 141 would give row 10,
    // but a suiting request 1 wins over it. Family 141 covers revisions 1 to 39 and family 142
    // reaches 254. Flag bit 15, the shared one, moves either family to row 2, and only formats 164
    // and 167 take part.
    const Case cases[] = {
        {"standard swizzle", 2, 32, 0, 0, 130, 1, 0xF, 9},
        {"standard swizzle over a request", 2, 32, 14, 0, 130, 1, 0xF, 9},
        {"a suiting request", 1, 32, 14, 0, 130, 1, 1u << 2, 14},
        {"a request of another type", 1, 32, 14, 0, 130, 1, 1u << 1, -1},
        {"a request that never suits", 1, 32, 13, 0, 130, 1, 0xF, -1},
        {"a request over the video rows", 1, 164, 1, 0, 141, 1, 1u << 1, 1},
        {"video, family 141, first revision", 1, 164, 0, 0, 141, 1, 0, 10},
        {"video, family 141, last revision, shared", 1, 167, 0, 1u << 15, 141, 39, 0, 2},
        {"video, family 141, past its revisions", 1, 164, 0, 0, 141, 40, 0, -1},
        {"video, family 141, revision 0", 1, 164, 0, 0, 141, 0, 0, -1},
        {"video, family 142, last revision", 1, 167, 0, 0, 142, 254, 0, 9},
        {"video, family 142, shared", 1, 164, 0, 1u << 15, 142, 1, 0, 2},
        {"video, family 142, past its revisions", 1, 164, 0, 0, 142, 255, 0, -1},
        {"video, linear", 0, 164, 0, 0, 142, 1, 0, -1},
        {"another video format", 1, 165, 0, 0, 142, 1, 0, -1},
        {"video on another family", 1, 164, 0, 0, 130, 1, 0, -1},
    };
    for (const Case& c : cases) {
        ImageCreateInfo info{};
        info.tiling = c.tiling;
        info.swizzledFormat.format = c.format;
        info.requestedTileIndex = c.requested;
        EXPECT_EQ(TileLayoutManager::ReplacementRow(info, c.flags, c.family, c.revision, c.tileTypes), c.row) << c.what;
    }
}

TEST(SurfaceLayoutManager, SwizzleEquationCodeHoldsElementSizeAndOrder) {
    struct Case {
        uint32_t bits;
        int32_t tileMode;
        uint32_t tileType;
        uint32_t code;
    };
    // The element size fills the low three bits and the order the bits above. 64 bits has size
    // code 3, and with order 4 that makes 3 + 32 = 35. A linear 32-bit surface gives 2 + 56 = 58,
    // since order 7 stands for no known order.
    const Case cases[] = {
        {8, 4, 1, 0 | 1 << 3}, // under 16 bits: size code 0
        {16, 4, 0, 1 | 0 << 3},  {32, 2, 2, 2 | 2 << 3}, {64, 7, 4, 3 | 4 << 3},
        {128, 4, 3, 4 | 3 << 3}, {32, 0, 0, 2 | 7 << 3}, // linear modes: order 7
        {32, 1, 1, 2 | 7 << 3},  {32, 4, 5, 2 | 7 << 3}, // an order past the five known
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TileLayoutManager::EquationCode(c.bits, c.tileMode, c.tileType), c.code)
            << c.bits << " bits, mode " << c.tileMode << ", type " << c.tileType;
    }
}

// Many of the pairs sit on either side of a change, such as 38 and 39 or 112 and 113, so a range
// shifted by one entry shows up. Zero is the answer for formats without a surface format, and also
// for format 0 and for a number just past the table.
TEST(SurfaceFormat, Table) {
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 0},    {1, 37},   {2, 37},   {12, 0},   {14, 1},   {23, 1},          {32, 26},  {38, 26},  {39, 0},
        {157, 26}, {43, 0},   {46, 25},  {56, 6},   {57, 5},   {84, 0},          {100, 55}, {101, 78}, {103, 78},
        {105, 79}, {110, 79}, {111, 64}, {112, 64}, {113, 65}, {137, 77},        {138, 77}, {139, 64}, {152, 77},
        {153, 39}, {156, 40}, {159, 39}, {161, 40}, {162, 0},  {FormatCount, 0},
    };
    for (const auto& [format, surface] : cases) {
        EXPECT_EQ(FormatToSurfaceFormat(format), surface) << format;
    }
}

} // namespace

// An image view's check against its image, each failure at its edge; the
// base mip level answers before the failures found ahead of it.
TEST_F(ImageTest, ImageViewsAreCheckedAgainstTheirImage) {
    // The platform device's own check, past the test device's stand-in.
    const auto Validate = [&](const ImageViewRecord& info) { return f.device->Device::ValidateImageViewInfo(info); };
    const auto bitsOf = [](uint32_t format) { return GetFormatInfo(format)->bitsPerElement; };
    uint32_t other = 0; // a colour format of another element size than format 32
    // Takes the first 16-bit normalised format and then stops through the loop condition. Inside
    // this loop f is a format number and hides the fixture's device member.
    for (uint32_t f = 1; f < FormatCount && other == 0; ++f) {
        const FormatInfo* info = GetFormatInfo(f);
        if (info != nullptr && info->bitsPerElement == 16 && info->numericFormat == NumericUnorm) {
            other = f;
        }
    }
    // Without such a format the cases that rely on a different element size would prove nothing,
    // so the test stops here.
    ASSERT_NE(other, 0u);
    ASSERT_EQ(bitsOf(32), 32u);
    // The images in this test are never initialised: the view check has to work from the create
    // info alone.
    Image* colour = Make(Info2d(32, 64, 64, 4, 6));
    ImageCreateInfo hidden = Info2d(32, 64, 64, 4, 6);
    // Leaving out shader read is the only difference from the image above, so a refusal can come
    // from nothing else.
    hidden.usage = ImageUsageColorTarget;
    Image* unseen = Make(hidden);
    // Half as high as wide, with the six slices a cube needs, so only the shape stands in the way
    // of a cube view.
    Image* wide = Make(Info2d(32, 64, 32, 1, 6));
    ImageCreateInfo msaa = Info2d(32, 64, 64, 1, 6);
    msaa.samples = 4;
    msaa.fragments = 4;
    Image* sampled = Make(msaa);
    ImageCreateInfo volume = Info2d(32, 16, 16, 1, 1);
    volume.imageType = ImageType3d;
    // Eight deep but one slice: a 3D view must start at slice 0 and count one slice, whatever the
    // depth.
    volume.depth = 8;
    Image* deep = Make(volume);
    ImageCreateInfo line = Info2d(32, 64, 1, 1, 4);
    line.imageType = ImageType1d;
    Image* row = Make(line);
    ImageCreateInfo ds = Info2d(84, 64, 64);
    ds.usage = ImageUsageDepthStencil | ImageUsageShaderRead;
    Image* depth = Make(ds);

    const SwizzledFormat rgba = {32, {SwizzleX, SwizzleY, SwizzleZ, SwizzleW}};
    struct Case {
        const char* what;
        const Image* image;
        ImageViewRecord view;
        Result expected;
    };
    const auto view = [&](uint32_t type, SwizzledFormat format, uint32_t aspect, uint32_t mip, uint32_t slice,
                          uint32_t slices) {
        // The image stays null here and is filled in by the loop below. View types follow the
        // cases: 0 is 1D, 1 is 2D, 2 is 3D and 3 is a cube.
        return ImageViewRecord{nullptr, type, format, aspect, mip, slice, 1, slices};
    };
    // Six slices allow start 5 with count 1, as 5 + 1 = 6, but not count 2. Start 1 with count
    // 0xFFFFFFFF wraps to 0 in 32 bits and still has to fail. Mip 4 on the image without shader
    // usage gives -63 rather than -61, so the mip error wins. Depth views need a format of the
    // plane's own element size, and the combined format 84 is refused.
    const Case cases[] = {
        {"2D view", colour, view(1, rgba, 0, 3, 0, 6), Success},
        {"mip past the last", colour, view(1, rgba, 0, 4, 0, 1), -63},
        {"no shader usage", unseen, view(1, rgba, 0, 0, 0, 1), -61},
        {"no shader usage, mip past the last", unseen, view(1, rgba, 0, 4, 0, 1), -63},
        {"depth aspect of a colour image", colour, view(1, rgba, AspectDepth, 0, 0, 1), -58},
        {"swizzle past W", colour, view(1, {32, {SwizzleX, SwizzleY, SwizzleZ, 6}}, 0, 0, 0, 1), -62},
        {"other element size", colour, view(1, {other, {SwizzleX, SwizzleY, SwizzleZ, SwizzleOne}}, 0, 0, 0, 1), -59},
        {"no slices", colour, view(1, rgba, 0, 0, 0, 0), -64},
        {"last slice", colour, view(1, rgba, 0, 0, 5, 1), Success},
        {"one slice past", colour, view(1, rgba, 0, 0, 5, 2), -67},
        {"slices wrapping", colour, view(1, rgba, 0, 0, 1, 0xFFFFFFFF), -67},
        {"cube", colour, view(3, rgba, 0, 0, 0, 6), Success},
        {"cube of a wide image", wide, view(3, rgba, 0, 0, 0, 6), -69},
        {"cube of samples", sampled, view(3, rgba, 0, 0, 0, 6), -68},
        {"3D view of a 2D image", colour, view(2, rgba, 0, 0, 0, 1), -66},
        {"3D view", deep, view(2, rgba, 0, 0, 0, 1), Success},
        {"3D view of two slices", deep, view(2, rgba, 0, 0, 0, 2), -64},
        {"3D view from slice 1", deep, view(2, rgba, 0, 0, 1, 1), -65},
        {"2D view of a 1D image", row, view(1, rgba, 0, 0, 0, 1), -66},
        {"1D view", row, view(0, rgba, 0, 0, 0, 4), Success},
        {"16-bit view of depth", depth,
         view(1, {other, {SwizzleX, SwizzleZero, SwizzleZero, SwizzleOne}}, AspectDepth, 0, 0, 1), Success},
        {"32-bit view of 16-bit depth", depth, view(1, rgba, AspectDepth, 0, 0, 1), -60},
        {"stencil view", depth, view(1, {18, {SwizzleX, SwizzleZero, SwizzleZero, SwizzleOne}}, AspectStencil, 0, 0, 1),
         Success},
        {"depth-stencil view format", depth,
         view(1, {84, {SwizzleX, SwizzleZero, SwizzleZero, SwizzleOne}}, AspectDepth, 0, 0, 1), ErrorInvalidFormat},
    };
    for (const Case& c : cases) {
        // Works on a copy, because the table is const and the image still has to be put into the
        // record.
        ImageViewRecord info = c.view;
        info.image = c.image;
        EXPECT_EQ(Validate(info), c.expected) << c.what;
    }
    // The helper's null image is left in place here, and the check must answer before it reads
    // anything through it.
    EXPECT_EQ(Validate(view(1, rgba, 0, 0, 0, 1)), ErrorInvalidPointer);
}
