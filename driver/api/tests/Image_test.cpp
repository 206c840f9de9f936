#include "DriverFixture.h"
#include "RecordingCmdBuffer.h"
#include "api/CmdBuffer.h"
#include "api/Formats.h"
#include "api/GpuMemory.h"
#include "api/GpuSettings.h"
#include "api/Image.h"
#include "api/Messages.h"
#include "api/NullGpuChoice.h"
#include "api/PhysicalGpu.h"
#include "api/Sync.h"
#include "api/TargetViews.h"
#include "core/Device.h"
#include "core/SurfaceAddr.h"
#include "layers/decorators/ImageDecorator.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using namespace apitest;

// The surface address library stands in with rows of 64 elements and
// 256-byte alignment, enough for images to have layouts; each sample of a
// multisampled image takes a whole image's bytes.
class RowLibrary final : public SurfaceAddr::Library {
public:
    const SurfaceAddr::TileConfig* TileConfigs(uint32_t* count) const override {
        *count = 1;
        return &config;
    }
    int ComputeSurfaceInfo(const void* input, SurfaceAddr::SurfaceOutput* out) override {
        const auto& in = *static_cast<const SurfaceAddr::SwizzleSurfaceInput*>(input);
        *out = {};
        out->pitch = (in.width + 63) & ~63u;
        out->height = in.height;
        out->depth = 1;
        out->size = uint64_t(out->pitch) * in.height * in.bitsPerElement / 8 * (in.samples > 1 ? in.samples : 1);
        out->alignment = 256;
        out->levelCount = 16;
        out->blockWidth = 64;
        return 0;
    }
    int ComputePipeBankXor(const SurfaceAddr::SwizzleSurfaceInput&, uint32_t* xorValue) override {
        *xorValue = 0;
        return 0;
    }
    void Destroy() override {}

    SurfaceAddr::TileConfig config{};
};

RowLibrary g_library;

int CreateRowLibrary(const SurfaceAddr::CreateInput&, SurfaceAddr::Library** out) {
    *out = &g_library;
    return 0;
}

const GR_UINT32 kRgba8 = Gr::MakeFormat(8, Gr::NumericFormat::Unorm);
constexpr GR_FLAGS kShaderRead = 1u << 0;

Gr::ImageCreateInfo Info2d(GR_UINT32 format, GR_UINT32 width, GR_UINT32 height, GR_ENUM tiling = 0x1501,
                           GR_FLAGS usage = kShaderRead) {
    return {0x1401, format, width, height, 1, 1, 1, 0, tiling, usage, 0};
}

// The platform record of a description reads back as the description
// wherever the forward conversion kept what it was given; what it filled
// in or had no platform bit for comes back as the platform holds it.
TEST(ImageConversion, PlatformRecordsGoBackToTheDescription) {
    const GR_FLAGS colorTarget = Gr::ImageApi::UsageColorTarget;
    const GR_FLAGS depthStencil = Gr::ImageApi::UsageDepthStencil;
    const std::vector<Gr::ImageCreateInfo> kept = {
        {0x1402, Gr::MakeFormat(9, 1), 8, 4, 2, 3, 1, 0x20004, 0x1500, 0x3 | colorTarget, 0x17},
        {0x1401, kRgba8, 16, 16, 1, 1, 6, 0x40004, 0x1501, kShaderRead, Gr::ImageApi::CreateOptimalShareable},
        {0x1400, Gr::MakeFormat(8, Gr::NumericFormat::Uint), 64, 1, 1, 7, 1, 0x10001, 0x1500, 0x2, 0},
        {0x1401, Gr::MakeFormat(6, Gr::NumericFormat::Ds), 4, 4, 1, 1, 1, 0x10001, 0x1501, depthStencil, 0},
    };
    for (const Gr::ImageCreateInfo& api : kept) {
        SCOPED_TRACE(api.format);
        const Gr::ImageCreateInfo back = Gr::ConvertImageCreateInfoBack(Gr::ConvertImageCreateInfo(nullptr, api));
        EXPECT_EQ(std::memcmp(&back, &api, sizeof api), 0);
        EXPECT_EQ(back.format, api.format);
        EXPECT_EQ(back.usage, api.usage);
        EXPECT_EQ(back.flags, api.flags);
        EXPECT_EQ(back.samples, api.samples);
    }

    // Samples not given come back as the one sample (and fragment) the
    // platform was given; the view-format flag and the private-display
    // flag of the settings have no API counterpart in the record.
    Gr::GpuSettings settings;
    settings.SetDefaults();
    settings.SetWord(Gr::GpuSettings::PrivateDisplayImageFlag, 1);
    Gr::ImageCreateInfo api = Info2d(kRgba8, 8, 8);
    api.flags = Gr::ImageApi::CreateViewFormatChange | Gr::ImageApi::CreateInvariantData;
    const Gr::ImageCreateInfo back = Gr::ConvertImageCreateInfoBack(Gr::ConvertImageCreateInfo(&settings, api));
    EXPECT_EQ(back.samples, 0x10001u);
    EXPECT_EQ(back.flags, Gr::ImageApi::CreateInvariantData);
    EXPECT_EQ(back.usage, kShaderRead);
}

TEST(ImageConversion, DescriptionsBecomePlatformRecords) {
    Gr::GpuSettings settings;
    settings.SetDefaults();
    Gr::ImageCreateInfo api{0x1402, Gr::MakeFormat(9, 1), 8, 4, 2, 3, 1, 0, 0x1500, 0xF, 0x1F};
    Platform::ImageCreateInfo info = Gr::ConvertImageCreateInfo(&settings, api);
    EXPECT_EQ(info.imageType, 2u);
    EXPECT_EQ(info.tiling, 0u);
    EXPECT_EQ(info.width * info.height * info.depth * info.mipLevels * info.arraySize, 8u * 4 * 2 * 3);
    // Usage bits 2 and 3 move to 4 and 5; 3 and 6 are always on.
    EXPECT_EQ(info.usage, 0x7Bu);
    // Flag bit 4 moves to bit 16; bit 3 has no platform flag.
    EXPECT_EQ(info.flags, 0x10007u);
    // Blue-first 8-bit colour is the red-first format read the other way.
    EXPECT_EQ(info.swizzledFormat.format, 32u);
    EXPECT_EQ(info.swizzledFormat.swizzle[0], Platform::SwizzleZ);
    EXPECT_EQ(info.swizzledFormat.swizzle[2], Platform::SwizzleX);
    EXPECT_EQ(info.samples, 1u);
    EXPECT_EQ(info.fragments, 1u);

    struct Case {
        GR_UINT32 samples;
        uint32_t expectedSamples;
        uint32_t expectedFragments;
    };
    for (const Case& c : {Case{4, 4, 4}, Case{0x20004, 4, 2}, Case{0x20000, 1, 2}}) {
        api.samples = c.samples;
        info = Gr::ConvertImageCreateInfo(nullptr, api);
        EXPECT_EQ(info.samples, c.expectedSamples) << c.samples;
        EXPECT_EQ(info.fragments, c.expectedFragments) << c.samples;
    }

    // A depth-stencil format is a plain one with optimal tiling, none with
    // linear.
    api = Info2d(Gr::MakeFormat(6, Gr::NumericFormat::Ds), 4, 4, 0x1500, 0);
    EXPECT_EQ(Gr::ConvertImageCreateInfo(nullptr, api).swizzledFormat.format, 0u);
    EXPECT_EQ(Gr::ConvertImageCreateInfo(nullptr, api).usage, 0x48u);
    api.tiling = 0x1501;
    EXPECT_EQ(Gr::ConvertImageCreateInfo(nullptr, api).swizzledFormat.format, 18u);

    // The setting adds flag bit 11.
    settings.SetWord(Gr::GpuSettings::PrivateDisplayImageFlag, 1);
    EXPECT_EQ(Gr::ConvertImageCreateInfo(&settings, api).flags, 1u << 11);
}

// Each suite runs with both debug layers off and on: images and their
// memory are the decorators' then, and command buffers get the objects below.
class ImageTest : public WithLayeredDevice {
protected:
    // The library must be there when the device makes its layout manager.
    void SetUp() override {
        SurfaceAddr::RegisterLibrary(&CreateRowLibrary);
        WithLayeredDevice::SetUp();
    }
    void TearDown() override {
        WithLayeredDevice::TearDown();
        SurfaceAddr::RegisterLibrary(nullptr);
    }

    GR_RESULT Create(const Gr::ImageCreateInfo& info, GR_OBJECT* image) {
        *image = nullptr;
        return Core(device, 35, &info, image);
    }
    GR_RESULT Layout(GR_OBJECT image, GR_IMAGE_SUBRESOURCE sub, uint64_t words[4]) {
        GR_SIZE size = 32;
        return Core(image, 36, static_cast<const GR_IMAGE_SUBRESOURCE*>(&sub), GR_ENUM{GR_INFO_TYPE_SUBRESOURCE_LAYOUT},
                    &size, static_cast<void*>(words));
    }
};

TEST_P(ImageTest, ImagesAreMadeBoundQueriedAndDestroyed) {
    GR_OBJECT image = nullptr;
    ASSERT_EQ(Create(Info2d(kRgba8, 100, 16, 0x1500), &image), GR_RESULT_SUCCESS);
    ASSERT_NE(image, nullptr);
    const Gr::Image* object = Gr::ObjectAs<Gr::Image>(image);
    EXPECT_EQ(dynamic_cast<Layers::ImageDecorator*>(object->PlatformObject()) != nullptr, GetParam());
    EXPECT_EQ(dynamic_cast<Layers::ImageDecorator*>(static_cast<Platform::IImage*>(object->PlatformImage().Get())),
              nullptr);
    GR_ENUM type = 0;
    GR_SIZE size = sizeof type;

    GR_MEMORY_REQUIREMENTS req{};
    size = sizeof req;
    ASSERT_EQ(Core(image, 20, GR_ENUM{GR_INFO_TYPE_MEMORY_REQUIREMENTS}, &size, static_cast<void*>(&req)),
              GR_RESULT_SUCCESS);
    // Rows of 128 texels of 4 bytes.
    EXPECT_EQ(req.size, 128u * 16 * 4);
    EXPECT_EQ(req.alignment, 256u);
    EXPECT_GT(req.heapCount, 0u);

    // Linear tiling reports its pitches; nothing is bound yet.
    uint64_t words[4] = {};
    ASSERT_EQ(Layout(image, {0x1700, 0, 0}, words), GR_RESULT_SUCCESS);
    EXPECT_EQ(words[1], 128u * 16 * 4);
    EXPECT_EQ(words[2], 128u * 4);
    uint64_t bound[2] = {1, 1};
    size = sizeof bound;
    ASSERT_EQ(Core(image, 20, GR_ENUM{GR_INFO_TYPE_BOUND_GPU_MEMORY}, &size, static_cast<void*>(bound)),
              GR_RESULT_SUCCESS);
    EXPECT_EQ(bound[0], 0u);

    GR_GPU_MEMORY memory = NewMemory(64 * 1024);
    ASSERT_NE(memory, nullptr);
    ASSERT_EQ(Core(image, 21, memory, GR_UINT64{512}), GR_RESULT_SUCCESS);
    // The bind went through every layer to the image below, with the memory below.
    EXPECT_EQ(object->PlatformImage()->BoundMemory(), Gr::ObjectAs<Gr::GpuMemory>(memory)->PlatformMemory().Get());
    EXPECT_EQ(object->PlatformImage()->BoundOffset(), 512u);
    // Off the alignment: refused, the old binding stays.
    EXPECT_EQ(Core(image, 21, memory, GR_UINT64{512 + 128}), GR_RESULT_ERROR_INVALID_ALIGNMENT);
    // Last offset where the image fits, and the first past it.
    const GR_UINT64 last = 64 * 1024 - req.size;
    EXPECT_EQ(Core(image, 21, memory, last + 256), GR_RESULT_ERROR_INVALID_MEMORY_SIZE);
    ASSERT_EQ(Core(image, 20, GR_ENUM{GR_INFO_TYPE_BOUND_GPU_MEMORY}, &size, static_cast<void*>(bound)),
              GR_RESULT_SUCCESS);
    EXPECT_EQ(bound[0], reinterpret_cast<uint64_t>(memory));
    EXPECT_EQ(bound[1], 512u);
    ASSERT_EQ(Core(image, 21, memory, last), GR_RESULT_SUCCESS);
    // Unbinding clears the record.
    ASSERT_EQ(Core(image, 21, static_cast<GR_GPU_MEMORY>(nullptr), GR_UINT64{0}), GR_RESULT_SUCCESS);
    ASSERT_EQ(Core(image, 20, GR_ENUM{GR_INFO_TYPE_BOUND_GPU_MEMORY}, &size, static_cast<void*>(bound)),
              GR_RESULT_SUCCESS);
    EXPECT_EQ(bound[0], 0u);
    EXPECT_EQ(bound[1], 0u);

    // Peers come from another device's images only.
    Gr::PeerImageOpenInfo open{image};
    GR_OBJECT peer = nullptr;
    GR_GPU_MEMORY peerMemory = nullptr;
    EXPECT_EQ(Core(device, 18, static_cast<const Gr::PeerImageOpenInfo*>(&open), &peer, &peerMemory),
              GR_RESULT_ERROR_INCOMPATIBLE_DEVICE);
    open.originalImage = memory;
    EXPECT_EQ(Core(device, 18, static_cast<const Gr::PeerImageOpenInfo*>(&open), &peer, &peerMemory),
              GR_RESULT_ERROR_INVALID_OBJECT_TYPE);
    open.originalImage = nullptr;
    EXPECT_EQ(Core(device, 18, static_cast<const Gr::PeerImageOpenInfo*>(&open), &peer, &peerMemory),
              GR_RESULT_ERROR_INVALID_HANDLE);
    EXPECT_EQ(
        Core(device, 18, static_cast<const Gr::PeerImageOpenInfo*>(&open), &peer, static_cast<GR_GPU_MEMORY*>(nullptr)),
        GR_RESULT_ERROR_INVALID_POINTER);
    EXPECT_EQ(peer, nullptr);
    EXPECT_EQ(peerMemory, nullptr);

    // The image is not a fence.
    EXPECT_EQ(Core(image, 23), GR_RESULT_ERROR_INVALID_OBJECT_TYPE);
    EXPECT_EQ(Core(image, 19), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(memory, 9), GR_RESULT_SUCCESS);
}

// Freeing memory that images are still bound to unbinds them: neither the
// API image nor the platform image may go on naming the memory once it is
// gone. Images rebound elsewhere, or destroyed first, are left alone.
TEST_P(ImageTest, FreeingBoundMemoryUnbindsItsImages) {
    GR_OBJECT images[3] = {};
    for (GR_OBJECT& image : images) {
        ASSERT_EQ(Create(Info2d(kRgba8, 64, 16, 0x1500), &image), GR_RESULT_SUCCESS);
    }
    GR_GPU_MEMORY shared = NewMemory(64 * 1024);
    GR_GPU_MEMORY other = NewMemory(64 * 1024);
    ASSERT_NE(shared, nullptr);
    ASSERT_NE(other, nullptr);
    for (GR_OBJECT image : images) {
        ASSERT_EQ(Core(image, 21, shared, GR_UINT64{0}), GR_RESULT_SUCCESS);
    }
    // The middle one of the memory's list moves away, the last one goes.
    ASSERT_EQ(Core(images[1], 21, other, GR_UINT64{256}), GR_RESULT_SUCCESS);
    ASSERT_EQ(Core(images[2], 19), GR_RESULT_SUCCESS);
    ASSERT_EQ(Core(shared, 9), GR_RESULT_SUCCESS);

    auto bound = [&](GR_OBJECT image, uint64_t words[2]) {
        GR_SIZE size = 2 * sizeof(uint64_t);
        return Core(image, 20, GR_ENUM{GR_INFO_TYPE_BOUND_GPU_MEMORY}, &size, static_cast<void*>(words));
    };
    uint64_t words[2] = {1, 1};
    ASSERT_EQ(bound(images[0], words), GR_RESULT_SUCCESS);
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 0u);
    EXPECT_EQ(Gr::ObjectAs<Gr::Image>(images[0])->PlatformImage()->BoundMemory(), nullptr);
    ASSERT_EQ(bound(images[1], words), GR_RESULT_SUCCESS);
    EXPECT_EQ(words[0], reinterpret_cast<uint64_t>(other));
    EXPECT_EQ(words[1], 256u);
    EXPECT_EQ(Gr::ObjectAs<Gr::Image>(images[1])->PlatformImage()->BoundMemory(),
              Gr::ObjectAs<Gr::GpuMemory>(other)->PlatformMemory().Get());

    // The unbound image takes new memory as before; freeing that memory
    // after the images are gone touches nothing of theirs.
    EXPECT_EQ(Core(images[0], 21, other, GR_UINT64{0}), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(images[0], 19), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(images[1], 19), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(other, 9), GR_RESULT_SUCCESS);
}

// A view as the image's list sees it: how often it was told what.
struct CountingView final : Gr::ImageViewLink {
    void RefreshDescriptors() override { ++refreshed; }
    void ImageGone() override { ++gone; }
    int refreshed = 0;
    int gone = 0;
};

// The views made on an image rebuild their descriptors whenever its memory
// changes, also when the memory is freed under it, and forget the image
// when it ends; a view taken off the list hears nothing more.
TEST_P(ImageTest, ViewsHearOfMemoryChangesAndOfTheirImagesEnd) {
    GR_OBJECT image = nullptr;
    ASSERT_EQ(Create(Info2d(kRgba8, 64, 16, 0x1500), &image), GR_RESULT_SUCCESS);
    Gr::Image* core = Gr::ObjectAs<Gr::Image>(image);
    CountingView kept;
    CountingView removed;
    CountingView never;
    core->AddView(&kept);
    core->AddView(&removed);
    core->RemoveView(&never);
    GR_GPU_MEMORY memory = NewMemory(64 * 1024);
    ASSERT_NE(memory, nullptr);
    ASSERT_EQ(Core(image, 21, memory, GR_UINT64{0}), GR_RESULT_SUCCESS);
    EXPECT_EQ(kept.refreshed, 1);
    EXPECT_EQ(removed.refreshed, 1);
    // A refused binding changes nothing.
    EXPECT_EQ(Core(image, 21, memory, GR_UINT64{128}), GR_RESULT_ERROR_INVALID_ALIGNMENT);
    EXPECT_EQ(kept.refreshed, 1);

    core->RemoveView(&removed);
    ASSERT_EQ(Core(memory, 9), GR_RESULT_SUCCESS);
    EXPECT_EQ(kept.refreshed, 2) << "the memory went under the image";
    EXPECT_EQ(removed.refreshed, 1);
    EXPECT_EQ(Core(image, 19), GR_RESULT_SUCCESS);
    EXPECT_EQ(kept.gone, 1);
    EXPECT_EQ(removed.gone + never.gone + never.refreshed, 0);
}

TEST_P(ImageTest, OptimalImagesHideTheirPitches) {
    GR_OBJECT image = nullptr;
    Gr::ImageCreateInfo info = Info2d(kRgba8, 64, 8);
    info.mipLevels = 2;
    ASSERT_EQ(Create(info, &image), GR_RESULT_SUCCESS);
    uint64_t words[4] = {9, 9, 9, 9};
    ASSERT_EQ(Layout(image, {0x1700, 1, 0}, words), GR_RESULT_SUCCESS);
    EXPECT_NE(words[1], 0u);
    EXPECT_EQ(words[2], 0u);
    EXPECT_EQ(words[3], 0u);

    // Mip 2 is one past the last; a stencil aspect the colour image lacks.
    Messages().clear();
    EXPECT_EQ(Layout(image, {0x1700, 2, 0}, words), GR_RESULT_ERROR_INVALID_ORDINAL);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].code, 43u);
    EXPECT_EQ(Messages()[0].text,
              "Invalid subresource (GR_IMAGE_ASPECT_COLOR, mipLevel: 2, arraySlice: 0) is " GR_TEXT_GIVEN
              " for image with (GR_IMAGE_ASPECT_COLOR) aspect(s), 2 mip levels and 1 slices.");
    EXPECT_EQ(Layout(image, {0x1702, 0, 0}, words), GR_RESULT_ERROR_INVALID_ORDINAL);
    // An aspect outside the list goes to the host with the image as source.
    Messages().clear();
    EXPECT_EQ(Layout(image, {0x1705, 0, 0}, words), GR_RESULT_ERROR_INVALID_VALUE);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].code, 19u);
    EXPECT_EQ(Messages()[0].object, image);
    EXPECT_EQ(Messages()[0].text, "Invalid image aspect (0x1705) is " GR_TEXT_GIVEN " in grGetImageSubresourceInfo.");
    GR_SIZE size = 32;
    EXPECT_EQ(Core(image, 36, static_cast<const GR_IMAGE_SUBRESOURCE*>(nullptr),
                   GR_ENUM{GR_INFO_TYPE_SUBRESOURCE_LAYOUT}, &size, static_cast<void*>(words)),
              GR_RESULT_ERROR_INVALID_POINTER);
    EXPECT_EQ(Core(image, 19), GR_RESULT_SUCCESS);
}

TEST_P(ImageTest, DepthStencilImagesAnswerForTheAspectTheirFormatHas) {
    struct Case {
        GR_UINT32 format;
        GR_FLAGS usage;
        GR_ENUM present;
        GR_ENUM absent;
    };
    const Case cases[] = {
        {Gr::MakeFormat(13, Gr::NumericFormat::Ds), 1u << 3, 0x1701, 0x1702},
        {Gr::MakeFormat(6, Gr::NumericFormat::Ds), 1u << 3, 0x1702, 0x1701},
        // Without depth-stencil usage the single aspect is stored as colour.
        {Gr::MakeFormat(13, Gr::NumericFormat::Ds), kShaderRead, 0x1701, 0x1700},
    };
    for (const Case& c : cases) {
        GR_OBJECT image = nullptr;
        ASSERT_EQ(Create(Info2d(c.format, 16, 16, 0x1501, c.usage), &image), GR_RESULT_SUCCESS) << c.format;
        uint64_t words[4] = {};
        EXPECT_EQ(Layout(image, {c.present, 0, 0}, words), GR_RESULT_SUCCESS) << c.format;
        EXPECT_NE(words[1], 0u) << c.format;
        Messages().clear();
        EXPECT_EQ(Layout(image, {c.absent, 0, 0}, words), GR_RESULT_ERROR_INVALID_ORDINAL) << c.format;
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_NE(Messages()[0].text.find(c.present == 0x1701 ? "(GR_IMAGE_ASPECT_DEPTH) aspect(s)"
                                                              : "(GR_IMAGE_ASPECT_STENCIL) aspect(s)"),
                  std::string::npos)
            << Messages()[0].text;
        EXPECT_EQ(Core(image, 19), GR_RESULT_SUCCESS);
    }
}

// A made image's record (below every layer) goes back to what the
// application described; a depth-stencil format read only by shaders is
// held as its plain format, and only the image's own API format tells.
TEST_P(ImageTest, MadeImagesRecordsGoBackToTheirDescriptions) {
    const GR_UINT32 depth = Gr::MakeFormat(13, Gr::NumericFormat::Ds);
    const Gr::ImageCreateInfo infos[] = {
        Info2d(kRgba8, 100, 16, 0x1500),
        Info2d(kRgba8, 16, 16, 0x1501, kShaderRead | Gr::ImageApi::UsageColorTarget),
        Info2d(depth, 16, 16, 0x1501, Gr::ImageApi::UsageDepthStencil),
    };
    for (Gr::ImageCreateInfo api : infos) {
        SCOPED_TRACE(api.format);
        api.samples = 0x10001;
        GR_OBJECT image = nullptr;
        ASSERT_EQ(Create(api, &image), GR_RESULT_SUCCESS);
        const Gr::Image* object = Gr::ObjectAs<Gr::Image>(image);
        const Gr::ImageCreateInfo back = Gr::ConvertImageCreateInfoBack(object->CreateInfo());
        EXPECT_EQ(std::memcmp(&back, &api, sizeof api), 0);
        EXPECT_EQ(back.format, object->ApiFormat());
        EXPECT_EQ(Core(image, 19), GR_RESULT_SUCCESS);
    }
    GR_OBJECT image = nullptr;
    ASSERT_EQ(Create(Info2d(depth, 16, 16, 0x1501, kShaderRead), &image), GR_RESULT_SUCCESS);
    const Gr::Image* object = Gr::ObjectAs<Gr::Image>(image);
    EXPECT_EQ(object->ApiFormat(), depth);
    const Gr::ImageCreateInfo back = Gr::ConvertImageCreateInfoBack(object->CreateInfo());
    EXPECT_EQ(Gr::ChannelOf(back.format), 13u);
    EXPECT_NE(Gr::NumericOf(back.format), Gr::NumericFormat::Ds);
    EXPECT_EQ(Core(image, 19), GR_RESULT_SUCCESS);
}

// Without a surface address library for the chip the platform lays out no
// image: the creation fails after the platform image was made, and nothing
// is left.
int CreateNoLibrary(const SurfaceAddr::CreateInput&, SurfaceAddr::Library** out) {
    *out = nullptr;
    return 0;
}

class ImageWithoutLayoutsTest : public ImageTest {
protected:
    void SetUp() override {
        SurfaceAddr::RegisterLibrary(&CreateNoLibrary);
        WithLayeredDevice::SetUp();
    }
};

TEST_P(ImageWithoutLayoutsTest, CreationFailsAndLeavesNoImage) {
    GR_OBJECT image = reinterpret_cast<GR_OBJECT>(0x1);
    const Gr::ImageCreateInfo info = Info2d(kRgba8, 64, 64);
    EXPECT_EQ(Core(device, 35, &info, &image), GR_RESULT_ERROR_UNKNOWN);
    EXPECT_EQ(image, reinterpret_cast<GR_OBJECT>(0x1));
}

// Image preparation through a universal command buffer.
class ImageBarrierTest : public ImageTest {
protected:
    void SetUp() override {
        ImageTest::SetUp();
        ASSERT_EQ(Core(device, 0), GR_RESULT_SUCCESS);
        ASSERT_EQ(MakeDevice({{GR_QUEUE_UNIVERSAL, 1}}), GR_RESULT_SUCCESS);
        const GR_CMD_BUFFER_CREATE_INFO info{GR_QUEUE_UNIVERSAL, 0};
        ASSERT_EQ(Core(device, 59, &info, &cb), GR_RESULT_SUCCESS);
    }
    void TearDown() override {
        if (cb != nullptr) {
            EXPECT_EQ(Core(cb, 19), GR_RESULT_SUCCESS);
        }
        ImageTest::TearDown();
    }
    GR_CMD_BUFFER cb = nullptr;
};

// Image copies, clones and clears that memory transfers cannot carry out
// (here: the image has no memory) and every resolve leave the recording
// "unavailable" and unbuilt, so it can never be submitted without the
// command; a null image records nothing. Reset and Begin give a clean
// recording again.
TEST_P(ImageBarrierTest, ImageCommandsNoTransferCanDoLeaveTheRecordingUnbuilt) {
    GR_OBJECT image = nullptr;
    ASSERT_EQ(Create(Info2d(kRgba8, 64, 64), &image), GR_RESULT_SUCCESS);
    GR_GPU_MEMORY memory = NewMemory(64 * 1024);
    ASSERT_NE(memory, nullptr);
    const GR_IMAGE_COPY copy{};
    const GR_MEMORY_IMAGE_COPY memoryCopy{};
    const GR_IMAGE_SUBRESOURCE_RANGE range{0x1700, 0, 1, 0, 1};
    const float color[4] = {};
    const GR_UINT32 raw[4] = {};
    const GR_OBJECT none = nullptr;
    const struct {
        const char* name;
        std::function<void(GR_OBJECT)> record;
    } cases[] = {
        {"copy", [&](GR_OBJECT i) { Core<void>(cb, 78, i, image, GR_UINT32{1}, &copy); }},
        {"memory to image", [&](GR_OBJECT i) { Core<void>(cb, 79, memory, i, GR_UINT32{1}, &memoryCopy); }},
        {"image to memory", [&](GR_OBJECT i) { Core<void>(cb, 80, i, memory, GR_UINT32{1}, &memoryCopy); }},
        {"clone", [&](GR_OBJECT i) { Core<void>(cb, 81, i, GR_ENUM{0x1301}, image, GR_ENUM{0x1301}); }},
        {"clear", [&](GR_OBJECT i) { Core<void>(cb, 84, i, static_cast<const float*>(color), GR_UINT32{1}, &range); }},
        {"raw clear",
         [&](GR_OBJECT i) { Core<void>(cb, 85, i, static_cast<const GR_UINT32*>(raw), GR_UINT32{1}, &range); }},
        {"depth-stencil clear", [&](GR_OBJECT i) { Core<void>(cb, 86, i, 1.0f, uint8_t{0}, GR_UINT32{1}, &range); }},
        {"resolve",
         [&](GR_OBJECT i) { Core<void>(cb, 87, i, image, GR_UINT32{0}, static_cast<const void*>(nullptr)); }},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Core(cb, 62), GR_RESULT_SUCCESS);
        ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
        c.record(none);
        EXPECT_EQ(Core(cb, 61), GR_RESULT_SUCCESS) << c.name << ": a null image records nothing";
        ASSERT_EQ(Core(cb, 62), GR_RESULT_SUCCESS);
        ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
        c.record(image);
        EXPECT_EQ(Core(cb, 61), GR_RESULT_ERROR_UNAVAILABLE) << c.name;
        EXPECT_FALSE(Gr::ObjectAs<Gr::CmdBuffer>(cb)->IsBuilt()) << c.name;
        EXPECT_EQ(Core(cb, 61), GR_RESULT_ERROR_UNAVAILABLE) << c.name << ": ending again changes nothing";
    }
    // After a reset the command buffer records and ends as before.
    ASSERT_EQ(Core(cb, 62), GR_RESULT_SUCCESS);
    ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(cb, 61), GR_RESULT_SUCCESS);
    EXPECT_TRUE(Gr::ObjectAs<Gr::CmdBuffer>(cb)->IsBuilt());
    EXPECT_EQ(Core(image, 19), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(memory, 9), GR_RESULT_SUCCESS);
}

// A resolve region whose aspect is not an image aspect stops the whole
// resolve before anything is recorded, the destination's aspect checked
// first: the translation reports it and the recording stays built.
TEST_P(ImageBarrierTest, AResolveWithABadAspectRecordsNothing) {
    GR_OBJECT image = nullptr;
    ASSERT_EQ(Create(Info2d(kRgba8, 64, 64), &image), GR_RESULT_SUCCESS);
    const GR_IMAGE_RESOLVE regions[] = {
        {{0x1700, 0, 0}, {0, 0}, {0x1700, 0, 0}, {0, 0}, {8, 8}},
        {{0x1700, 0, 0}, {0, 0}, {0x1799, 0, 0}, {0, 0}, {8, 8}},
    };
    for (uint32_t count : {2u, 1u}) {
        ASSERT_EQ(Core(cb, 62), GR_RESULT_SUCCESS);
        ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
        Messages().clear();
        Core<void>(cb, 87, image, image, GR_UINT32{count}, count == 2 ? regions : regions + 1);
        EXPECT_EQ(Messages().size(), 1u) << count;
        EXPECT_EQ(Core(cb, 61), GR_RESULT_SUCCESS) << count;
    }
    EXPECT_EQ(Core(image, 19), GR_RESULT_SUCCESS);
}

TEST_P(ImageBarrierTest, TransitionsTakeTheLayoutsTheImageAllows) {
    GR_OBJECT image = nullptr;
    // Read by shaders and rendered to; never written by shaders or used for
    // depth.
    ASSERT_EQ(Create(Info2d(kRgba8, 64, 64, 0x1501, kShaderRead | 1u << 2), &image), GR_RESULT_SUCCESS);
    const GR_IMAGE_STATE_TRANSITION transitions[] = {
        // Rendered, now read: the rendering is waited for; only the caches
        // a target writes remain.
        {image, 0x1308, 0x1301, {0x1700, 0, 0xFFFFFFFF, 0, 0xFFFFFFFF}},
        {nullptr, 0x1308, 0x1301, {0x1700, 0, 1, 0, 1}},
        {image, 0x1308, 0x1301, {0x1705, 0, 1, 0, 1}},
        // Cleared, now copied: the clear's layout is narrowed to this engine.
        {image, 0x130C, 0x1300, {0x1700, 0, 1, 0, 1}},
        // Read, still read: waited for, nothing to flush or change.
        {image, 0x1301, 0x1301, {0x1700, 0, 1, 0, 1}},
    };
    RecordingSwap swap(cb);
    ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    Messages().clear();
    Core<void>(cb, 70, GR_UINT32{5}, static_cast<const GR_IMAGE_STATE_TRANSITION*>(transitions));
    ASSERT_EQ(Core(cb, 61), GR_RESULT_SUCCESS);
    ASSERT_EQ(swap.Fake().calls.size(), 1u);
    EXPECT_EQ(swap.Fake().calls[0], "Barrier wait 0x1 reason 0x1 pipe 0x6 0x4 caches "
                                    "0x8/0xba7 (aspect 0x0 mips 0x0+0x1 slices 0x0+0x1 layout 0x1000008->0x1000008) "
                                    "0x40/0xba7 (aspect 0x0 mips 0x0+0x1 slices 0x0+0x1 layout 0x1000002->0x1f0000c0) "
                                    "targets 0x1");
    // Through every layer, each handing down the image below, the command
    // buffer below them all gets the image below them all.
    const Platform::IImage* bottom = Gr::ObjectAs<Gr::Image>(image)->PlatformImage().Get();
    EXPECT_EQ(swap.Fake().barrierImages, (std::vector<const Platform::IImage*>(3, bottom)));
    EXPECT_EQ(GetParam(), Gr::ObjectAs<Gr::Image>(image)->PlatformObject() != bottom);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].code, 19u);
    EXPECT_EQ(Core(image, 19), GR_RESULT_SUCCESS);
}

TEST_P(ImageBarrierTest, PresentableShaderWrittenImagesFlushWhatShadersWrote) {
    GR_OBJECT image = nullptr;
    ASSERT_EQ(Create(Info2d(kRgba8, 64, 64, 0x1501, kShaderRead | 1u << 1), &image), GR_RESULT_SUCCESS);
    // Staying in the present-and-shader-write state still flushes the
    // shader writes, and the new layout drops the shader-write usage.
    const GR_IMAGE_STATE_TRANSITION stay{image, 0x300102, 0x300102, {0x1700, 0, 1, 0, 1}};
    RecordingSwap swap(cb);
    ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    Core<void>(cb, 70, GR_UINT32{1}, &stay);
    ASSERT_EQ(Core(cb, 61), GR_RESULT_SUCCESS);
    ASSERT_EQ(swap.Fake().calls.size(), 1u);
    EXPECT_EQ(swap.Fake().calls[0], "Barrier wait 0x0 reason 0x1 pipe 0x0 caches 0x2/0xba7 (aspect 0x0 mips 0x0+0x1 "
                                    "slices 0x0+0x1 layout 0x3000020->0x1f000c00)");
    EXPECT_EQ(Core(image, 19), GR_RESULT_SUCCESS);
}

TEST_P(ImageBarrierTest, TheCopyClearSettingPicksTheStatesNarrowedToTheEngine) {
    GR_OBJECT image = nullptr;
    ASSERT_EQ(Create(Info2d(kRgba8, 64, 64), &image), GR_RESULT_SUCCESS);
    Gr::GpuSettings* settings = Gr::ObjectAs<Gr::Device>(device)->Gpu()->settings;
    ASSERT_NE(settings, nullptr);
    const GR_IMAGE_STATE_TRANSITION fromCopy{image, 0x1300, 0x1301, {0x1700, 0, 1, 0, 1}};
    struct Case {
        uint32_t flags;
        const char* oldLayout;
    };
    // Bit 1 narrows the data-transfer state; bit 0 (the clear state) does not.
    for (const Case& c : {Case{1, "0x1f0000c0"}, Case{2, "0x10000c0"}}) {
        settings->SetWord(Gr::GpuSettings::CopyClearFlags, c.flags);
        RecordingSwap swap(cb);
        ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
        Core<void>(cb, 70, GR_UINT32{1}, &fromCopy);
        ASSERT_EQ(Core(cb, 61), GR_RESULT_SUCCESS);
        ASSERT_EQ(swap.Fake().calls.size(), 1u);
        EXPECT_EQ(swap.Fake().calls[0], std::string("Barrier wait 0x1 reason 0x1 pipe 0x1 caches 0x0/0xba7 (aspect 0x0 "
                                                    "mips 0x0+0x1 slices 0x0+0x1 layout ") +
                                            c.oldLayout + "->0x1000008)")
            << c.flags;
    }
    EXPECT_EQ(Core(image, 19), GR_RESULT_SUCCESS);
}

// Images on a null GPU: laid out and bound as on the hardware.
class NullGpuImageTest : public ImageTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        SurfaceAddr::RegisterLibrary(&CreateRowLibrary);
        if (GetParam()) {
            SwitchDebugLayersOn(0);
        }
        UseAdapters({Gpu(141)});
        setenv(Gr::NullGpuVariable, "12", 1);
        const GR_APPLICATION_INFO internal{"Tool", 1, "QvxInternal", 1, GrMakeVersion(1, 0, 0)};
        ASSERT_EQ(Init(&internal), GR_RESULT_SUCCESS);
        ASSERT_EQ(count, 1u);
        ASSERT_EQ(MakeDevice({}), GR_RESULT_SUCCESS);
    }
    void TearDown() override {
        ImageTest::TearDown();
        unsetenv(Gr::NullGpuVariable);
    }
};

TEST_P(NullGpuImageTest, ImagesAreMadeAndBound) {
    GR_OBJECT image = nullptr;
    ASSERT_EQ(Create(Info2d(kRgba8, 64, 64), &image), GR_RESULT_SUCCESS);
    GR_MEMORY_REQUIREMENTS req{};
    GR_SIZE size = sizeof req;
    ASSERT_EQ(Core(image, 20, GR_ENUM{GR_INFO_TYPE_MEMORY_REQUIREMENTS}, &size, static_cast<void*>(&req)),
              GR_RESULT_SUCCESS);
    EXPECT_EQ(req.size, 64u * 64 * 4);
    GR_GPU_MEMORY memory = NewMemory(64 * 1024);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(Core(image, 21, memory, GR_UINT64{256}), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(image, 19), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(memory, 9), GR_RESULT_SUCCESS);
}

// Target views on the newest GPU, device messages reported, for an
// application that asked for an API with format checks.
class TargetViewTest : public ImageTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        SurfaceAddr::RegisterLibrary(&CreateRowLibrary);
        const GR_APPLICATION_INFO app{"Game", 1, "Engine", 1, GrMakeVersion(1, 0, 0)};
        InitLayeredGpu(&app);
        ASSERT_EQ(MakeDevice({{GR_QUEUE_UNIVERSAL, 1}}), GR_RESULT_SUCCESS);
    }
};

// Colour-target views are checked against their image in order, each
// failure with its message and no view; the last mip level and the last
// slice range that fit are accepted. Every view made can be destroyed, and
// none takes memory.
TEST_P(TargetViewTest, ColourTargetViewsAreCheckedAgainstTheirImage) {
    GR_OBJECT target = nullptr;
    Gr::ImageCreateInfo targetInfo = Info2d(kRgba8, 64, 64, 0x1501, Gr::ImageApi::UsageColorTarget);
    targetInfo.mipLevels = 3;
    targetInfo.arraySize = 4;
    ASSERT_EQ(Create(targetInfo, &target), GR_RESULT_SUCCESS);
    GR_OBJECT sampled = nullptr;
    ASSERT_EQ(Create(Info2d(kRgba8, 64, 64), &sampled), GR_RESULT_SUCCESS);
    GR_OBJECT volume = nullptr;
    Gr::ImageCreateInfo volumeInfo = Info2d(kRgba8, 16, 16, 0x1501, Gr::ImageApi::UsageColorTarget);
    volumeInfo.imageType = Gr::ImageApi::Type3d;
    volumeInfo.depth = 8;
    volumeInfo.mipLevels = 2;
    ASSERT_EQ(Create(volumeInfo, &volume), GR_RESULT_SUCCESS);

    const GR_FORMAT rgba8{8, 1};
    const GR_FORMAT rgba8Uint{8, 3};
    struct Case {
        const char* what;
        GR_COLOR_TARGET_VIEW_CREATE_INFO info;
        GR_RESULT expected;
        uint32_t message;
    };
    const Case cases[] = {
        {"no image", {nullptr, rgba8, 0, 0, 1}, GR_RESULT_ERROR_INVALID_HANDLE, 0},
        {"no target usage", {sampled, rgba8, 0, 0, 1}, GR_RESULT_ERROR_INVALID_IMAGE, 77},
        {"last mip level", {target, rgba8, 2, 0, 1}, GR_RESULT_SUCCESS, 0},
        {"mip level past the last", {target, rgba8, 3, 0, 1}, GR_RESULT_ERROR_INVALID_VALUE, 76},
        {"no slices", {target, rgba8, 0, 0, 0}, GR_RESULT_ERROR_INVALID_VALUE, 241},
        {"format change not allowed", {target, rgba8Uint, 0, 0, 1}, GR_RESULT_ERROR_INVALID_FORMAT, 0},
        {"last slices", {target, rgba8, 0, 1, 3}, GR_RESULT_SUCCESS, 0},
        {"one slice too many", {target, rgba8, 0, 1, 4}, GR_RESULT_ERROR_INVALID_VALUE, 70},
        {"slice count wrapping round", {target, rgba8, 0, 2, 0xFFFFFFFFu}, GR_RESULT_ERROR_INVALID_VALUE, 70},
        // A volume's slices are its depth at the mip level: 4 at level 1.
        {"volume depth at mip 1", {volume, rgba8, 1, 0, 4}, GR_RESULT_SUCCESS, 0},
        {"volume past its depth at mip 1", {volume, rgba8, 1, 1, 4}, GR_RESULT_ERROR_INVALID_VALUE, 70},
    };
    for (const Case& c : cases) {
        Messages().clear();
        GR_OBJECT view = reinterpret_cast<GR_OBJECT>(0x1);
        ASSERT_EQ(Core(device, 38, &c.info, &view), c.expected) << c.what;
        if (c.expected != GR_RESULT_SUCCESS) {
            EXPECT_EQ(view, reinterpret_cast<GR_OBJECT>(0x1)) << c.what;
        } else {
            ASSERT_NE(view, nullptr) << c.what;
            EXPECT_NE(Gr::ObjectAs<Gr::ColorTargetView>(view)->PlatformView(), nullptr) << c.what;
            EXPECT_EQ(Core(view, 21, static_cast<GR_GPU_MEMORY>(nullptr), GR_UINT64{0}), GR_RESULT_ERROR_UNAVAILABLE);
            EXPECT_EQ(Core(view, 19), GR_RESULT_SUCCESS) << c.what;
        }
        const uint32_t message = c.expected == GR_RESULT_SUCCESS ? 143 : c.message;
        if (message != 0) {
            ASSERT_FALSE(Messages().empty()) << c.what;
            EXPECT_EQ(Messages().back().code, message) << c.what;
        } else {
            EXPECT_TRUE(Messages().empty()) << c.what;
        }
    }
    EXPECT_EQ(Core(device, 38, static_cast<const GR_COLOR_TARGET_VIEW_CREATE_INFO*>(nullptr), &target),
              GR_RESULT_ERROR_INVALID_POINTER);
    for (GR_OBJECT image : {target, sampled, volume}) {
        EXPECT_EQ(Core(image, 19), GR_RESULT_SUCCESS);
    }
}

// A target bind hands each view's platform view down in the layout its
// image has in the given state on this command buffer's queue; a null view
// leaves its slot empty.
TEST_P(TargetViewTest, TargetBindsHandDownTheViewsInTheirStatesLayouts) {
    GR_OBJECT colour = nullptr;
    ASSERT_EQ(Create(Info2d(kRgba8, 64, 64, 0x1501, Gr::ImageApi::UsageColorTarget), &colour), GR_RESULT_SUCCESS);
    GR_OBJECT depth = nullptr;
    ASSERT_EQ(Create(Info2d(Gr::MakeFormat(13, Gr::NumericFormat::Ds), 64, 64, 0x1501, Gr::ImageApi::UsageDepthStencil),
                     &depth),
              GR_RESULT_SUCCESS);
    const GR_COLOR_TARGET_VIEW_CREATE_INFO colourInfo{colour, {8, 1}, 0, 0, 1};
    GR_OBJECT colourView = nullptr;
    ASSERT_EQ(Core(device, 38, &colourInfo, &colourView), GR_RESULT_SUCCESS);
    const GR_DEPTH_STENCIL_VIEW_CREATE_INFO depthInfo{depth, 0, 0, 1, 0};
    GR_OBJECT depthView = nullptr;
    ASSERT_EQ(Core(device, 39, &depthInfo, &depthView), GR_RESULT_SUCCESS);
    const GR_CMD_BUFFER_CREATE_INFO cbInfo{GR_QUEUE_UNIVERSAL, 0};
    GR_CMD_BUFFER cb = nullptr;
    ASSERT_EQ(Core(device, 59, &cbInfo, &cb), GR_RESULT_SUCCESS);

    // Target rendering (0x1308) for the colour target and depth, shader
    // reads (0x1301) for stencil.
    const GR_COLOR_TARGET_BIND_INFO targets[2] = {{nullptr, 0x1308}, {colourView, 0x1308}};
    const GR_DEPTH_STENCIL_BIND_INFO depthTarget{depthView, 0x1308, 0x1301};
    std::vector<Platform::BindTargetParams> binds;
    {
        apitest::RecordingSwap swap(cb);
        ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
        Core<void>(cb, 68, GR_UINT32{2}, static_cast<const GR_COLOR_TARGET_BIND_INFO*>(targets),
                   static_cast<const GR_DEPTH_STENCIL_BIND_INFO*>(&depthTarget));
        ASSERT_EQ(Core(cb, 61), GR_RESULT_SUCCESS);
        binds = swap.Fake().targetBinds;
    }
    ASSERT_EQ(binds.size(), 1u);
    const Platform::BindTargetParams& bound = binds[0];
    const Gr::Image* colourImage = Gr::ObjectAs<Gr::Image>(colour);
    const Gr::Image* depthImage = Gr::ObjectAs<Gr::Image>(depth);
    EXPECT_EQ(bound.colorTargetCount, 2u);
    EXPECT_EQ(bound.colorTargets[0].view, nullptr);
    EXPECT_EQ(bound.colorTargets[1].view, Gr::ObjectAs<Gr::ColorTargetView>(colourView)->PlatformView());
    EXPECT_NE(bound.colorTargets[1].view, nullptr);
    EXPECT_EQ(bound.colorTargets[1].layout, colourImage->StateLayout(0, Gr::ImageStateIndex(0x1308)).layout);
    EXPECT_EQ(bound.depthTarget.view, Gr::ObjectAs<Gr::DepthStencilView>(depthView)->PlatformView());
    EXPECT_EQ(bound.depthTarget.depthLayout, depthImage->StateLayout(0, Gr::ImageStateIndex(0x1308)).layout);
    EXPECT_EQ(bound.depthTarget.stencilLayout, depthImage->StateLayout(0, Gr::ImageStateIndex(0x1301)).layout);
    EXPECT_NE(bound.depthTarget.depthLayout, bound.depthTarget.stencilLayout);
    for (GR_OBJECT object : {cb, colourView, depthView, colour, depth}) {
        EXPECT_EQ(Core(object, 19), GR_RESULT_SUCCESS);
    }
}

// The older record without a format: three words after the image, read as
// mip level, base slice and slice count of a view in the image's format.
// Nothing past them is read.
TEST_P(TargetViewTest, ShortColourTargetRecordsViewTheImagesOwnFormat) {
    GR_OBJECT target = nullptr;
    Gr::ImageCreateInfo targetInfo = Info2d(kRgba8, 64, 64, 0x1501, Gr::ImageApi::UsageColorTarget);
    targetInfo.arraySize = 2;
    ASSERT_EQ(Create(targetInfo, &target), GR_RESULT_SUCCESS);
    struct ShortForm {
        GR_OBJECT image;
        GR_UINT32 mipLevel;
        GR_UINT32 baseArraySlice;
        GR_UINT32 arraySize;
    };
    auto* bytes = static_cast<unsigned char*>(std::malloc(sizeof(ShortForm)));
    const ShortForm form{target, 0, 1, 1};
    std::memcpy(bytes, &form, sizeof form);
    GR_OBJECT view = nullptr;
    EXPECT_EQ(Core(device, 38, reinterpret_cast<const GR_COLOR_TARGET_VIEW_CREATE_INFO*>(bytes), &view),
              GR_RESULT_SUCCESS);
    std::free(bytes);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Core(view, 19), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(target, 19), GR_RESULT_SUCCESS);
}

// Depth-stencil views: bad flags are refused before the image is looked
// at; then usage, mip level, slices and the read-only aspects the format
// lacks, each with its message.
TEST_P(TargetViewTest, DepthStencilViewsAreCheckedAgainstTheirImage) {
    GR_OBJECT depth = nullptr;
    Gr::ImageCreateInfo depthInfo =
        Info2d(Gr::MakeFormat(13, Gr::NumericFormat::Ds), 64, 64, 0x1501, Gr::ImageApi::UsageDepthStencil);
    depthInfo.arraySize = 2;
    ASSERT_EQ(Create(depthInfo, &depth), GR_RESULT_SUCCESS);
    GR_OBJECT colour = nullptr;
    ASSERT_EQ(Create(Info2d(kRgba8, 64, 64, 0x1501, Gr::ImageApi::UsageColorTarget), &colour), GR_RESULT_SUCCESS);
    struct Case {
        const char* what;
        GR_DEPTH_STENCIL_VIEW_CREATE_INFO info;
        GR_RESULT expected;
        uint32_t message;
    };
    const Case cases[] = {
        {"flag bit 2 before the image", {nullptr, 0, 0, 1, 4}, GR_RESULT_ERROR_INVALID_FLAGS, 0},
        {"no image", {nullptr, 0, 0, 1, 0}, GR_RESULT_ERROR_INVALID_HANDLE, 0},
        {"no depth-stencil usage", {colour, 0, 0, 1, 0}, GR_RESULT_ERROR_INVALID_IMAGE, 78},
        {"mip level past the last", {depth, 1, 0, 1, 0}, GR_RESULT_ERROR_INVALID_VALUE, 76},
        {"no slices", {depth, 0, 0, 0, 0}, GR_RESULT_ERROR_INVALID_VALUE, 241},
        {"one slice too many", {depth, 0, 1, 2, 0}, GR_RESULT_ERROR_INVALID_VALUE, 70},
        {"stencil read-only without stencil", {depth, 0, 0, 1, 2}, GR_RESULT_ERROR_INVALID_IMAGE, 277},
        {"last slices, depth read-only", {depth, 0, 1, 1, 1}, GR_RESULT_SUCCESS, 0},
    };
    for (const Case& c : cases) {
        Messages().clear();
        GR_OBJECT view = reinterpret_cast<GR_OBJECT>(0x1);
        ASSERT_EQ(Core(device, 39, &c.info, &view), c.expected) << c.what;
        if (c.expected != GR_RESULT_SUCCESS) {
            EXPECT_EQ(view, reinterpret_cast<GR_OBJECT>(0x1)) << c.what;
        } else {
            EXPECT_EQ(Core(view, 19), GR_RESULT_SUCCESS) << c.what;
        }
        if (c.message != 0) {
            ASSERT_FALSE(Messages().empty()) << c.what;
            EXPECT_EQ(Messages().back().code, c.message) << c.what;
        }
    }
    EXPECT_EQ(Core(depth, 19), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(colour, 19), GR_RESULT_SUCCESS);
}

TEST_P(ImageTest, RefusedCreationsLeaveNoImage) {
    const GR_UINT32 bc1 = Gr::MakeFormat(23, Gr::NumericFormat::Unorm);
    const GR_UINT32 r8Ds = Gr::MakeFormat(6, Gr::NumericFormat::Ds);
    struct Case {
        const char* what;
        Gr::ImageCreateInfo info;
        GR_RESULT expected;
        uint32_t message;
    };
    auto with = [](Gr::ImageCreateInfo info, auto change) {
        change(info);
        return info;
    };
    const Gr::ImageCreateInfo base = Info2d(kRgba8, 64, 64);
    const Case cases[] = {
        {"flag bit 5", with(base, [](auto& i) { i.flags = 1u << 5; }), GR_RESULT_ERROR_INVALID_FLAGS, 0},
        {"usage bit 4", with(base, [](auto& i) { i.usage = 1u << 4; }), GR_RESULT_ERROR_INVALID_FLAGS, 0},
        {"type 0x1403", with(base, [](auto& i) { i.imageType = 0x1403; }), GR_RESULT_ERROR_INVALID_VALUE, 0},
        {"invariant target", with(base, [](auto& i) { i.flags = 1, i.usage = 1u << 2; }), GR_RESULT_ERROR_INVALID_FLAGS,
         0},
        {"channel 36", with(base, [](auto& i) { i.format = Gr::MakeFormat(36, 1); }), GR_RESULT_ERROR_INVALID_FORMAT,
         0},
        {"tiling 0x1502", with(base, [](auto& i) { i.tiling = 0x1502; }), GR_RESULT_ERROR_INVALID_VALUE, 0},
        {"1D colour target", with(base, [](auto& i) { i.imageType = 0x1400, i.height = 1, i.usage = 1u << 2; }),
         GR_RESULT_ERROR_INVALID_FLAGS, 53},
        {"3D depth-stencil", with(base, [](auto& i) { i.imageType = 0x1402, i.usage = 1u << 3; }),
         GR_RESULT_ERROR_INVALID_FLAGS, 54},
        {"MSAA without a target", with(base, [](auto& i) { i.samples = 4; }), GR_RESULT_ERROR_INVALID_VALUE, 55},
        {"BC1 6 x 8", Info2d(bc1, 6, 8), GR_RESULT_ERROR_INVALID_VALUE, 59},
        {"DS written by shaders", Info2d(r8Ds, 64, 64, 0x1501, 1u << 1), GR_RESULT_ERROR_INVALID_FORMAT, 61},
        {"linear DS", Info2d(r8Ds, 64, 64, 0x1500, 1u << 3), GR_RESULT_ERROR_INVALID_FORMAT, 286},
    };
    for (const Case& c : cases) {
        Messages().clear();
        GR_OBJECT image = reinterpret_cast<GR_OBJECT>(0x1);
        EXPECT_EQ(Core(device, 35, &c.info, &image), c.expected) << c.what;
        EXPECT_EQ(image, reinterpret_cast<GR_OBJECT>(0x1)) << c.what;
        if (c.message != 0) {
            ASSERT_FALSE(Messages().empty()) << c.what;
            EXPECT_EQ(Messages().back().code, c.message) << c.what;
            EXPECT_EQ(Messages().back().object, device) << c.what;
        }
    }
    EXPECT_EQ(Messages().back().text,
              "Invalid format (GR_CH_FMT_R8, GR_NUM_FMT_DS) with GR_LINEAR_TILING is " GR_TEXT_GIVEN
              " for the image creation.");
    GR_OBJECT image = nullptr;
    EXPECT_EQ(Core(device, 35, static_cast<const Gr::ImageCreateInfo*>(nullptr), &image),
              GR_RESULT_ERROR_INVALID_POINTER);
    // The block-aligned size passes.
    ASSERT_EQ(Create(Info2d(bc1, 8, 8), &image), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(image, 19), GR_RESULT_SUCCESS);
}

// Copies, clones and clears of images recorded as memory transfers reach the
// GPU: the simulated kernel driver runs what was submitted, and the memory
// read back afterwards holds what each command wrote.
class ImageTransferTest : public ImageBarrierTest {
protected:
    void SetUp() override {
        ImageBarrierTest::SetUp();
        ASSERT_EQ(Core(device, 1, GR_ENUM{GR_QUEUE_UNIVERSAL}, GR_UINT32{0}, &queue), GR_RESULT_SUCCESS);
        staging = NewMemory();
        images = NewMemory();
        ASSERT_NE(staging, nullptr);
        ASSERT_NE(images, nullptr);
        ASSERT_EQ(Core(staging, 11, GR_FLAGS{0}, &stagingBytes), GR_RESULT_SUCCESS);
        ASSERT_EQ(Core(images, 11, GR_FLAGS{0}, &imageBytes), GR_RESULT_SUCCESS);
    }
    void TearDown() override {
        for (GR_OBJECT image : made) {
            EXPECT_EQ(Core(image, 19), GR_RESULT_SUCCESS);
        }
        for (GR_GPU_MEMORY m : {staging, images}) {
            if (m != nullptr) {
                EXPECT_EQ(Core(m, 12), GR_RESULT_SUCCESS);
                EXPECT_EQ(Core(m, 9), GR_RESULT_SUCCESS);
            }
        }
        ImageBarrierTest::TearDown();
    }
    // A 100 x 16 image of 4-byte texels (rows of 128 texels, 8 KiB) bound
    // to the image memory at offset.
    GR_OBJECT Image(uint64_t offset, GR_ENUM tiling = 0x1500) {
        GR_OBJECT image = nullptr;
        EXPECT_EQ(Create(Info2d(kRgba8, 100, 16, tiling), &image), GR_RESULT_SUCCESS);
        EXPECT_EQ(Core(image, 21, images, GR_UINT64{offset}), GR_RESULT_SUCCESS);
        made.push_back(image);
        return image;
    }
    // The texel at (x, y) of the image at offset.
    uint32_t Texel(uint64_t offset, uint32_t x, uint32_t y) const {
        uint32_t v = 0;
        std::memcpy(&v, static_cast<const uint8_t*>(imageBytes) + offset + (y * 128 + x) * 4, 4);
        return v;
    }
    uint32_t* Staging() const { return static_cast<uint32_t*>(stagingBytes); }
    // Ends, submits with a fence and waits for it.
    void Run() { EndSubmitAndWait(cb, queue); }

    GR_QUEUE queue = nullptr;
    GR_GPU_MEMORY staging = nullptr;
    GR_GPU_MEMORY images = nullptr;
    void* stagingBytes = nullptr;
    void* imageBytes = nullptr;
    std::vector<GR_OBJECT> made;
};

TEST_P(ImageTransferTest, CopiesCloneAndClearsLandInMemoryAsRead) {
    for (uint32_t i = 0; i < 4096; ++i) {
        Staging()[i] = 0xA0000000u + i;
    }
    const GR_OBJECT a = Image(0);
    const GR_OBJECT b = Image(8192);
    const GR_OBJECT cleared = Image(16384);
    const GR_OBJECT clone = Image(24576);
    const GR_OBJECT unbound = nullptr;
    std::memset(imageBytes, 0xEE, 32768);

    ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    // Staging words 0-29 into a's box (4, 2) of 10 x 3, then a -> b at
    // (0, 0), then b back to staging at word 2048 (byte 8192).
    const GR_MEMORY_IMAGE_COPY in{0, {0x1700, 0, 0}, {4, 2, 0}, {10, 3, 1}};
    Core<void>(cb, 79, staging, a, GR_UINT32{1}, &in);
    const GR_IMAGE_COPY across{{0x1700, 0, 0}, {4, 2, 0}, {0x1700, 0, 0}, {0, 0, 0}, {10, 3, 1}};
    Core<void>(cb, 78, a, b, GR_UINT32{1}, &across);
    const GR_MEMORY_IMAGE_COPY out[] = {
        {8192, {0x1700, 0, 0}, {0, 0, 0}, {10, 3, 1}},
        // Past the image's last column: left out, nothing written.
        {12288, {0x1700, 0, 0}, {95, 0, 0}, {6, 1, 1}},
    };
    Core<void>(cb, 80, b, staging, GR_UINT32{2}, out);
    // A raw clear of every level and slice, and a clone of a.
    const GR_UINT32 raw[4] = {0x11, 0x22, 0x33, 0x44};
    const GR_IMAGE_SUBRESOURCE_RANGE all{0x1700, 0, 0xFFFFFFFF, 0, 0xFFFFFFFF};
    Core<void>(cb, 85, cleared, static_cast<const GR_UINT32*>(raw), GR_UINT32{1}, &all);
    Core<void>(cb, 81, a, GR_ENUM{0x1300}, clone, GR_ENUM{0x1300});
    Core<void>(cb, 81, unbound, GR_ENUM{0x1300}, clone, GR_ENUM{0x1300});
    Run();

    for (uint32_t y = 0; y < 3; ++y) {
        for (uint32_t x = 0; x < 10; ++x) {
            const uint32_t expected = 0xA0000000u + y * 10 + x;
            EXPECT_EQ(Texel(0, 4 + x, 2 + y), expected) << x << "," << y;
            EXPECT_EQ(Texel(8192, x, y), expected) << x << "," << y;
            EXPECT_EQ(Staging()[2048 + y * 10 + x], expected) << x << "," << y;
            EXPECT_EQ(Texel(24576, 4 + x, 2 + y), expected) << "clone " << x << "," << y;
        }
    }
    EXPECT_EQ(Texel(0, 3, 2), 0xEEEEEEEEu) << "left of the box";
    EXPECT_EQ(Texel(0, 14, 2), 0xEEEEEEEEu) << "right of the box";
    EXPECT_EQ(Texel(0, 4, 5), 0xEEEEEEEEu) << "below the box";
    EXPECT_EQ(Texel(24576, 0, 0), 0xEEEEEEEEu) << "the clone keeps the untouched texels too";
    EXPECT_EQ(Staging()[3072], 0xA0000000u + 3072) << "the region past the image wrote nothing";
    for (uint32_t y = 0; y < 16; ++y) {
        EXPECT_EQ(Texel(16384, 0, y), 0x44332211u) << y;
        EXPECT_EQ(Texel(16384, 127, y), 0x44332211u) << "padding is part of the subresource " << y;
    }
    EXPECT_EQ(Texel(24576 - 4, 127, 15), 0xEEEEEEEEu) << "nothing past the cleared image";
}

// Tiled images move as bytes whole onto an image of the same description;
// anything else needs the address library to place each element, and where
// it cannot (this stand-in lays surfaces out in no mode it can address) the
// recording is left unbuilt rather than writing texels where the tiling does
// not put them.
TEST_P(ImageTransferTest, TiledImagesMoveOnlyWhole) {
    const GR_OBJECT tiledA = Image(0, 0x1501);
    const GR_OBJECT tiledB = Image(8192, 0x1501);
    const GR_OBJECT linear = Image(16384);
    std::memset(imageBytes, 0, 24576);
    std::memset(imageBytes, 0x5A, 8192);
    const GR_IMAGE_COPY whole{{0x1700, 0, 0}, {0, 0, 0}, {0x1700, 0, 0}, {0, 0, 0}, {100, 16, 1}};
    const GR_IMAGE_COPY part{{0x1700, 0, 0}, {0, 0, 0}, {0x1700, 0, 0}, {0, 0, 0}, {99, 16, 1}};
    const GR_MEMORY_IMAGE_COPY rows{0, {0x1700, 0, 0}, {0, 0, 0}, {4, 1, 1}};
    const struct {
        const char* name;
        std::function<void()> record;
    } refused[] = {
        {"part of a tiled image", [&] { Core<void>(cb, 78, tiledA, tiledB, GR_UINT32{1}, &part); }},
        {"tiled onto linear", [&] { Core<void>(cb, 78, tiledA, linear, GR_UINT32{1}, &whole); }},
        {"memory to a tiled image", [&] { Core<void>(cb, 79, staging, tiledA, GR_UINT32{1}, &rows); }},
        {"a tiled image to memory", [&] { Core<void>(cb, 80, tiledA, staging, GR_UINT32{1}, &rows); }},
    };
    for (const auto& c : refused) {
        ASSERT_EQ(Core(cb, 62), GR_RESULT_SUCCESS);
        ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
        c.record();
        EXPECT_EQ(Core(cb, 61), GR_RESULT_ERROR_UNAVAILABLE) << c.name;
    }
    ASSERT_EQ(Core(cb, 62), GR_RESULT_SUCCESS);
    ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    Core<void>(cb, 78, tiledA, tiledB, GR_UINT32{1}, &whole);
    Run();
    EXPECT_EQ(Texel(8192, 0, 0), 0x5A5A5A5Au);
    EXPECT_EQ(Texel(8192, 127, 15), 0x5A5A5A5Au);
    EXPECT_EQ(Texel(16384, 0, 0), 0u);
}

// The samples of a multisampled image lie interleaved in its memory, with
// no fragment mask beside them: the image moves onto one made alike and
// clears only whole; part of one, or one against memory, leaves the
// recording unbuilt.
TEST_P(ImageTransferTest, MultisampledImagesMoveAndClearOnlyWhole) {
    constexpr GR_UINT64 kBlock = 64 * 1024;
    GR_GPU_MEMORY memory = NewMemory(3 * kBlock);
    ASSERT_NE(memory, nullptr);
    void* bytes = nullptr;
    ASSERT_EQ(Core(memory, 11, GR_FLAGS{0}, &bytes), GR_RESULT_SUCCESS);
    GR_OBJECT msaa[3] = {};
    for (uint32_t i = 0; i < 3; ++i) {
        Gr::ImageCreateInfo info = Info2d(kRgba8, 64, 64, 0x1501, 1u << 2);
        info.samples = 4;
        ASSERT_EQ(Create(info, &msaa[i]), GR_RESULT_SUCCESS);
        ASSERT_EQ(Core(msaa[i], 21, memory, GR_UINT64{i * kBlock}), GR_RESULT_SUCCESS);
        made.push_back(msaa[i]);
    }
    GR_SUBRESOURCE_LAYOUT layout{};
    GR_SIZE size = sizeof layout;
    const GR_IMAGE_SUBRESOURCE first{0x1700, 0, 0};
    ASSERT_EQ(Core(msaa[0], 36, &first, GR_ENUM{GR_INFO_TYPE_SUBRESOURCE_LAYOUT}, &size, &layout), GR_RESULT_SUCCESS);
    ASSERT_GE(layout.size, 64u * 64 * 4 * 4) << "every sample has its bytes";
    ASSERT_LE(layout.offset + layout.size, kBlock);
    auto* words = static_cast<uint32_t*>(bytes);
    const size_t count = layout.size / 4;
    for (size_t i = 0; i < 3 * kBlock / 4; ++i) {
        words[i] = i < kBlock / 4 ? 0xC0000000u + uint32_t(i) : 0xEEEEEEEEu;
    }

    const GR_IMAGE_COPY whole{{0x1700, 0, 0}, {0, 0, 0}, {0x1700, 0, 0}, {0, 0, 0}, {64, 64, 1}};
    const GR_IMAGE_COPY part{{0x1700, 0, 0}, {0, 0, 0}, {0x1700, 0, 0}, {0, 0, 0}, {63, 64, 1}};
    const GR_MEMORY_IMAGE_COPY rows{0, {0x1700, 0, 0}, {0, 0, 0}, {4, 1, 1}};
    const struct {
        const char* name;
        std::function<void()> record;
    } refused[] = {
        {"part of the image", [&] { Core<void>(cb, 78, msaa[0], msaa[1], GR_UINT32{1}, &part); }},
        {"memory to the image", [&] { Core<void>(cb, 79, staging, msaa[0], GR_UINT32{1}, &rows); }},
        {"the image to memory", [&] { Core<void>(cb, 80, msaa[0], staging, GR_UINT32{1}, &rows); }},
    };
    for (const auto& c : refused) {
        ASSERT_EQ(Core(cb, 62), GR_RESULT_SUCCESS);
        ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
        c.record();
        EXPECT_EQ(Core(cb, 61), GR_RESULT_ERROR_UNAVAILABLE) << c.name;
    }
    ASSERT_EQ(Core(cb, 62), GR_RESULT_SUCCESS);
    ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    Core<void>(cb, 78, msaa[0], msaa[1], GR_UINT32{1}, &whole);
    const GR_UINT32 raw[4] = {0x11, 0x22, 0x33, 0x44};
    const GR_IMAGE_SUBRESOURCE_RANGE all{0x1700, 0, 0xFFFFFFFF, 0, 0xFFFFFFFF};
    Core<void>(cb, 85, msaa[2], static_cast<const GR_UINT32*>(raw), GR_UINT32{1}, &all);
    Run();
    const uint32_t* copied = words + (kBlock + layout.offset) / 4;
    const uint32_t* cleared = words + (2 * kBlock + layout.offset) / 4;
    for (size_t i = 0; i < count; ++i) {
        ASSERT_EQ(copied[i], words[layout.offset / 4 + i]) << "copied word " << i;
        ASSERT_EQ(cleared[i], 0x44332211u) << "cleared word " << i;
    }
    EXPECT_EQ(Core(memory, 12), GR_RESULT_SUCCESS);
    for (GR_OBJECT image : msaa) {
        EXPECT_EQ(Core(image, 19), GR_RESULT_SUCCESS);
    }
    made.resize(made.size() - 3);
    EXPECT_EQ(Core(memory, 9), GR_RESULT_SUCCESS);
}

// Wide elements fill when every dword of the packed value is the same: the
// usual clears to zero, to one or to a grey. Float colours are converted
// per channel and packed.
TEST_P(ImageTransferTest, WideElementsClearWhenTheirDwordsAgree) {
    const GR_UINT32 rgba16f = Gr::MakeFormat(15, Gr::NumericFormat::Float);
    const GR_UINT32 rgba32f = Gr::MakeFormat(19, Gr::NumericFormat::Float);
    GR_OBJECT half = nullptr;
    GR_OBJECT full = nullptr;
    ASSERT_EQ(Create(Info2d(rgba16f, 100, 16, 0x1500), &half), GR_RESULT_SUCCESS);
    ASSERT_EQ(Create(Info2d(rgba32f, 100, 16, 0x1500), &full), GR_RESULT_SUCCESS);
    made.push_back(half);
    made.push_back(full);
    ASSERT_EQ(Core(half, 21, images, GR_UINT64{0}), GR_RESULT_SUCCESS);
    ASSERT_EQ(Core(full, 21, images, GR_UINT64{16384}), GR_RESULT_SUCCESS);
    std::memset(imageBytes, 0, 65536);
    const GR_IMAGE_SUBRESOURCE_RANGE all{0x1700, 0, 1, 0, 1};
    const float ones[4] = {1, 1, 1, 1};
    const float red[4] = {1, 0, 0, 1};
    const float grey[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    Core<void>(cb, 84, half, static_cast<const float*>(red), GR_UINT32{1}, &all);
    EXPECT_EQ(Core(cb, 61), GR_RESULT_ERROR_UNAVAILABLE) << "red differs between the element's dwords";
    ASSERT_EQ(Core(cb, 62), GR_RESULT_SUCCESS);
    ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    Core<void>(cb, 84, half, static_cast<const float*>(ones), GR_UINT32{1}, &all);
    Core<void>(cb, 84, full, static_cast<const float*>(grey), GR_UINT32{1}, &all);
    // A narrow element takes every channel of a float colour.
    const GR_OBJECT narrow = Image(49152);
    Core<void>(cb, 84, narrow, static_cast<const float*>(red), GR_UINT32{1}, &all);
    Run();
    EXPECT_EQ(Texel(49152, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(Texel(49152, 127, 15), 0xFF0000FFu);
    const auto* bytes = static_cast<const uint8_t*>(imageBytes);
    uint32_t first = 0;
    uint32_t last = 0;
    std::memcpy(&first, bytes, 4);
    std::memcpy(&last, bytes + 16384 - 4, 4);
    EXPECT_EQ(first, 0x3C003C00u) << "half-precision ones";
    EXPECT_EQ(last, 0x3C003C00u);
    std::memcpy(&first, bytes + 16384, 4);
    std::memcpy(&last, bytes + 16384 + 32768 - 4, 4);
    EXPECT_EQ(first, 0x3F000000u) << "0.5";
    EXPECT_EQ(last, 0x3F000000u);
}

// Depth-only and stencil-only images clear by fills of their one aspect; an
// aspect the image lacks leaves the recording unbuilt.
TEST_P(ImageTransferTest, DepthAndStencilAspectsClearAlone) {
    GR_OBJECT depth = nullptr;
    GR_OBJECT stencil = nullptr;
    ASSERT_EQ(Create(Info2d(Gr::MakeFormat(13, Gr::NumericFormat::Ds), 100, 16, 0x1501, 1u << 3), &depth),
              GR_RESULT_SUCCESS);
    ASSERT_EQ(Create(Info2d(Gr::MakeFormat(6, Gr::NumericFormat::Ds), 100, 16, 0x1501, 1u << 3), &stencil),
              GR_RESULT_SUCCESS);
    made.push_back(depth);
    made.push_back(stencil);
    ASSERT_EQ(Core(depth, 21, images, GR_UINT64{0}), GR_RESULT_SUCCESS);
    ASSERT_EQ(Core(stencil, 21, images, GR_UINT64{8192}), GR_RESULT_SUCCESS);
    std::memset(imageBytes, 0, 16384);
    const GR_IMAGE_SUBRESOURCE_RANGE depthRange{0x1701, 0, 1, 0, 1};
    const GR_IMAGE_SUBRESOURCE_RANGE stencilRange{0x1702, 0, 1, 0, 1};
    ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    Core<void>(cb, 86, depth, 1.0f, uint8_t{0x5A}, GR_UINT32{1}, &stencilRange);
    EXPECT_EQ(Core(cb, 61), GR_RESULT_ERROR_UNAVAILABLE) << "the depth image has no stencil";
    ASSERT_EQ(Core(cb, 62), GR_RESULT_SUCCESS);
    ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    Core<void>(cb, 86, depth, 1.0f, uint8_t{0x5A}, GR_UINT32{1}, &depthRange);
    Core<void>(cb, 86, stencil, 1.0f, uint8_t{0x5A}, GR_UINT32{1}, &stencilRange);
    Run();
    const auto* bytes = static_cast<const uint8_t*>(imageBytes);
    uint32_t word = 0;
    std::memcpy(&word, bytes, 4);
    EXPECT_EQ(word, 0xFFFFFFFFu) << "16-bit depth 1.0 twice";
    std::memcpy(&word, bytes + 4096 - 4, 4);
    EXPECT_EQ(word, 0xFFFFFFFFu);
    std::memcpy(&word, bytes + 8192, 4);
    EXPECT_EQ(word, 0x5A5A5A5Au);
    std::memcpy(&word, bytes + 8192 + 2048 - 4, 4);
    EXPECT_EQ(word, 0x5A5A5A5Au);
    std::memcpy(&word, bytes + 4096, 4);
    EXPECT_EQ(word, 0u) << "nothing between the images";
}

// A clone waits for what last used either image, copies the whole image and
// makes the copy visible to what follows.
TEST_P(ImageTransferTest, ACloneIsFramedByItsTwoBarriers) {
    const GR_OBJECT a = Image(0);
    const GR_OBJECT b = Image(8192);
    RecordingSwap swap(cb);
    ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    // Shader read-only to data transfer.
    Core<void>(cb, 81, a, GR_ENUM{0x1301}, b, GR_ENUM{0x1300});
    ASSERT_EQ(Core(cb, 61), GR_RESULT_SUCCESS);
    const uint64_t va = Gr::ObjectAs<Gr::GpuMemory>(images)->PlatformMemory()->GpuVirtAddr();
    const std::vector<std::string> expected = {"Barrier wait 0x1 reason 0x0 pipe 0x4 0x1 caches 0x0/0x4 0x0/0x4",
                                               "CopyMemory " + apitest::RecordingCmdBuffer::Hex(va) + " " +
                                                   apitest::RecordingCmdBuffer::Hex(va) + " 0x1",
                                               "Barrier wait 0x1 reason 0x0 pipe 0x6 caches 0x4/0xba7"};
    EXPECT_EQ(swap.Fake().calls, expected);
}

// A linked adapter of two newest-generation GPUs, each with a device, both
// debug layers on when the parameter says so: the second device opens the
// first one's images and memories as peers.
class PeerObjectTest : public WithDevice, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        SurfaceAddr::RegisterLibrary(&CreateRowLibrary);
        DriverTest::SetUp();
        if (GetParam()) {
            SwitchDebugLayersOn(0);
        }
        // Peers are reached across the GPUs of one linked adapter.
        UseAdapters({Gpu(141) + "," + Gpu(141)});
        OfferNewest(0);
        SetSetting(0, "#1196501327", "1");
        ASSERT_EQ(Init(), GR_RESULT_SUCCESS);
        ASSERT_EQ(count, 2u);
        ASSERT_EQ(MakeDevice({}), GR_RESULT_SUCCESS);
        const Gr::DeviceCreateInfo info{0, nullptr, 0, nullptr, GR_VALIDATION_LEVEL_0, 0};
        auto create = reinterpret_cast<PFN_grCreateDeviceEntry>(const_cast<void*>(table[2]));
        ASSERT_EQ(create(nullptr, gpus[1], 0, &info, &other), GR_RESULT_SUCCESS);
        Messages().clear();
    }
    void TearDown() override {
        if (other != nullptr) {
            EXPECT_EQ(Core(other, 0), GR_RESULT_SUCCESS);
        }
        WithDevice::TearDown();
        SurfaceAddr::RegisterLibrary(nullptr);
    }
    GR_RESULT OpenPeerImage(GR_OBJECT source, GR_OBJECT* image, GR_GPU_MEMORY* memory) {
        const Gr::PeerImageOpenInfo open{source};
        return Core(other, 18, static_cast<const Gr::PeerImageOpenInfo*>(&open), image, memory);
    }
    GR_RESULT OpenPeerMemory(GR_GPU_MEMORY source, GR_GPU_MEMORY* memory) {
        const Gr::PeerMemoryOpenInfo open{source};
        return Core(other, 17, static_cast<const Gr::PeerMemoryOpenInfo*>(&open), memory);
    }
    static const Platform::GpuMemory* Below(GR_GPU_MEMORY memory) {
        return Gr::ObjectAs<Gr::GpuMemory>(memory)->PlatformMemory().Get();
    }

    GR_DEVICE other = nullptr;
};

// A peer image is the source's layout on the other device, over a peer of
// the source's memory bound at the source's offset; the platform objects are
// wrapped by every layer of the other device.
TEST_P(PeerObjectTest, APeerImageIsTheSourcesLayoutOverAPeerOfItsMemory) {
    GR_OBJECT image = nullptr;
    const Gr::ImageCreateInfo info = Info2d(kRgba8, 100, 16, 0x1500);
    ASSERT_EQ(Core(device, 35, &info, &image), GR_RESULT_SUCCESS);
    GR_OBJECT peer = nullptr;
    GR_GPU_MEMORY peerMemory = nullptr;
    EXPECT_EQ(OpenPeerImage(image, &peer, &peerMemory), GR_RESULT_ERROR_MEMORY_NOT_BOUND);
    GR_GPU_MEMORY memory = NewMemory(64 * 1024);
    ASSERT_NE(memory, nullptr);
    ASSERT_EQ(Core(image, 21, memory, GR_UINT64{512}), GR_RESULT_SUCCESS);

    ASSERT_EQ(OpenPeerImage(image, &peer, &peerMemory), GR_RESULT_SUCCESS);
    ASSERT_NE(peer, nullptr);
    ASSERT_NE(peerMemory, nullptr);
    const Gr::Image* source = Gr::ObjectAs<Gr::Image>(image);
    const Gr::Image* opened = Gr::ObjectAs<Gr::Image>(peer);
    EXPECT_EQ(opened->OwningDevice(), Gr::ObjectAs<Gr::Device>(other));
    EXPECT_EQ(opened->ApiFormat(), source->ApiFormat());
    EXPECT_EQ(dynamic_cast<Layers::ImageDecorator*>(opened->PlatformObject()) != nullptr, GetParam());
    // The peer memory aliases the source's and is bound where it is.
    const Platform::GpuMemory* below = Below(peerMemory);
    EXPECT_NE((below->KindFlags() & Platform::GpuMemory::KindPeer), 0u);
    EXPECT_EQ(below->Source(), Below(memory));
    EXPECT_EQ(opened->PlatformImage()->BoundMemory(), below);
    EXPECT_EQ(opened->PlatformImage()->BoundOffset(), 512u);
    EXPECT_EQ(opened->Binding().offset, 512u);
    // Every subresource lies where it lies in the source.
    for (uint32_t aspect : {0x1700u}) {
        uint64_t a[4] = {};
        uint64_t b[4] = {};
        GR_SIZE size = sizeof a;
        const GR_IMAGE_SUBRESOURCE sub{aspect, 0, 0};
        ASSERT_EQ(Core(image, 36, &sub, GR_ENUM{GR_INFO_TYPE_SUBRESOURCE_LAYOUT}, &size, static_cast<void*>(a)),
                  GR_RESULT_SUCCESS);
        ASSERT_EQ(Core(peer, 36, &sub, GR_ENUM{GR_INFO_TYPE_SUBRESOURCE_LAYOUT}, &size, static_cast<void*>(b)),
                  GR_RESULT_SUCCESS);
        EXPECT_EQ(std::vector<uint64_t>(a, a + 4), std::vector<uint64_t>(b, b + 4));
    }

    // An image of the device itself, or what is no image, opens nothing.
    GR_OBJECT again = nullptr;
    GR_GPU_MEMORY againMemory = nullptr;
    EXPECT_EQ(OpenPeerImage(peer, &again, &againMemory), GR_RESULT_ERROR_INCOMPATIBLE_DEVICE);
    EXPECT_EQ(OpenPeerImage(memory, &again, &againMemory), GR_RESULT_ERROR_INVALID_OBJECT_TYPE);
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(againMemory, nullptr);

    // The source may go first: the peer needs nothing of it but its memory.
    EXPECT_EQ(Core(image, 19), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(memory, 9), GR_RESULT_SUCCESS);
    uint64_t words[4] = {};
    GR_SIZE size = sizeof words;
    const GR_IMAGE_SUBRESOURCE first{0x1700, 0, 0};
    EXPECT_EQ(Core(peer, 36, &first, GR_ENUM{GR_INFO_TYPE_SUBRESOURCE_LAYOUT}, &size, static_cast<void*>(words)),
              GR_RESULT_SUCCESS);
    EXPECT_EQ(words[2], 128u * 4) << "rows of 128 texels";
    EXPECT_EQ(Core(peer, 19), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(peerMemory, 9), GR_RESULT_SUCCESS);
}

// The platform's side, through every layer of the other device: without
// memory storage only the image is opened and wrapped, and the memory
// out-pointer keeps the caller's value; a failure below writes neither.
TEST_P(PeerObjectTest, ThePlatformOpensAPeerImageWithoutItsMemoryWhenNoStorageIsGiven) {
    GR_OBJECT image = nullptr;
    const Gr::ImageCreateInfo info = Info2d(kRgba8, 100, 16, 0x1500);
    ASSERT_EQ(Core(device, 35, &info, &image), GR_RESULT_SUCCESS);
    GR_GPU_MEMORY memory = NewMemory(64 * 1024);
    ASSERT_EQ(Core(image, 21, memory, GR_UINT64{0}), GR_RESULT_SUCCESS);
    Platform::IDevice* platform = Gr::ObjectAs<Gr::Device>(other)->Gpu()->platformDevice;
    const Platform::PeerImageOpenInfo open{Gr::ObjectAs<Gr::Image>(image)->PlatformObject()};
    size_t imageSize = 0;
    size_t memorySize = 0;
    Platform::Result sized = Platform::ErrorUnknown;
    platform->GetPeerImageSizes(open, &imageSize, &memorySize, &sized);
    ASSERT_EQ(sized, Platform::Success);
    Platform::Result bare = Platform::ErrorUnknown;
    const size_t bareImage = platform->BaseDevice()->GetImageSize(Gr::ObjectAs<Gr::Image>(image)->CreateInfo(), &bare);
    EXPECT_EQ(imageSize, bareImage + (GetParam() ? 2 * sizeof(Layers::ImageDecorator) : 0));

    std::vector<uint64_t> storage((imageSize + 7) / 8);
    Platform::IImage* opened = nullptr;
    // The caller's own memory of the other device, which the layers hand
    // down as they know it.
    GR_GPU_MEMORY peerMemory = nullptr;
    ASSERT_EQ(OpenPeerMemory(memory, &peerMemory), GR_RESULT_SUCCESS);
    Platform::IGpuMemory* kept = Gr::ObjectAs<Gr::GpuMemory>(peerMemory)->LayeredMemory();
    Platform::IGpuMemory* memoryOut = kept;
    ASSERT_EQ(platform->OpenPeerImage(open, storage.data(), nullptr, &opened, &memoryOut), Platform::Success);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(static_cast<void*>(opened), static_cast<void*>(storage.data()));
    EXPECT_EQ(dynamic_cast<Layers::ImageDecorator*>(opened) != nullptr, GetParam());
    EXPECT_EQ(memoryOut, kept) << "no memory was opened";
    EXPECT_EQ(opened->BaseImage()->BoundMemory(), nullptr);
    opened->Destroy();

    // An image of the device itself: refused below, nothing written.
    const Platform::PeerImageOpenInfo own{open.originalImage};
    Platform::IDevice* first = Gr::ObjectAs<Gr::Device>(device)->Gpu()->platformDevice;
    auto* sentinel = reinterpret_cast<Platform::IImage*>(uintptr_t{0x5000});
    opened = sentinel;
    EXPECT_EQ(first->OpenPeerImage(own, storage.data(), nullptr, &opened, &memoryOut), Platform::ErrorInvalidValue);
    EXPECT_EQ(opened, sentinel);
    EXPECT_EQ(memoryOut, kept);
    EXPECT_EQ(Core(peerMemory, 9), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(image, 19), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(memory, 9), GR_RESULT_SUCCESS);
}

// A peer keeps its source alive: freeing the source first succeeds, and the
// source goes with its last peer.
TEST_P(PeerObjectTest, APeerMemoryKeepsItsSourceUntilTheLastPeerGoes) {
    GR_GPU_MEMORY memory = NewMemory(64 * 1024);
    ASSERT_NE(memory, nullptr);
    GR_GPU_MEMORY first = nullptr;
    GR_GPU_MEMORY second = nullptr;
    ASSERT_EQ(OpenPeerMemory(memory, &first), GR_RESULT_SUCCESS);
    ASSERT_EQ(OpenPeerMemory(memory, &second), GR_RESULT_SUCCESS);
    EXPECT_EQ(Below(first)->Source(), Below(memory));
    EXPECT_EQ(Gr::ObjectAs<Gr::GpuMemory>(first)->Size(), 64u * 1024);
    const Gr::GpuMemory* source = Gr::ObjectAs<Gr::GpuMemory>(memory);
    EXPECT_EQ(source->DependantCount(), 2u);

    EXPECT_EQ(Core(memory, 9), GR_RESULT_SUCCESS);
    EXPECT_TRUE(source->IsDestroyPending()) << "the block stays while peers reach it";
    EXPECT_EQ(Below(first)->Source(), source->PlatformMemory().Get());
    EXPECT_EQ(Core(first, 9), GR_RESULT_SUCCESS);
    EXPECT_EQ(source->DependantCount(), 1u);
    EXPECT_EQ(Core(second, 9), GR_RESULT_SUCCESS) << "the last peer takes the source along";

    GR_GPU_MEMORY refused = nullptr;
    GR_GPU_MEMORY own = NewMemory(4096);
    const Gr::PeerMemoryOpenInfo same{own};
    EXPECT_EQ(Core(device, 17, static_cast<const Gr::PeerMemoryOpenInfo*>(&same), &refused),
              GR_RESULT_ERROR_INCOMPATIBLE_DEVICE);
    EXPECT_EQ(OpenPeerMemory(nullptr, &refused), GR_RESULT_ERROR_INVALID_HANDLE);
    EXPECT_EQ(Core(other, 17, static_cast<const Gr::PeerMemoryOpenInfo*>(nullptr), &refused),
              GR_RESULT_ERROR_INVALID_POINTER);
    EXPECT_EQ(OpenPeerMemory(other, &refused), GR_RESULT_ERROR_INVALID_OBJECT_TYPE);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(Core(own, 9), GR_RESULT_SUCCESS);
}

// Another device opens a shareable memory: the opened memory names the
// source's allocation, has its size, and keeps the source until it goes. A
// memory not allocated shareable is refused by the platform, one opened on
// its own device with message 352.
TEST_P(PeerObjectTest, ASharedMemoryIsOpenedOnAnotherDeviceOnly) {
    GR_MEMORY_ALLOC_INFO alloc{};
    alloc.size = 64 * 1024;
    alloc.flags = 2;
    alloc.memPriority = 0x1102;
    // Shareable memory lives in system memory only.
    const Gr::Device* owner = Gr::ObjectAs<Gr::Device>(device);
    for (uint32_t heap = 0; heap < owner->ApiHeapCount(); ++heap) {
        if (owner->ApiHeapToPlatformHeap(heap) > Platform::GpuHeapLocalInvis) {
            alloc.heaps[alloc.heapCount++] = heap;
        }
    }
    ASSERT_GT(alloc.heapCount, 0u);
    GR_GPU_MEMORY memory = nullptr;
    ASSERT_EQ(Core(device, 8, &alloc, &memory), GR_RESULT_SUCCESS);
    const auto open = [](GR_DEVICE on, GR_GPU_MEMORY source, GR_GPU_MEMORY* out) {
        const Gr::SharedMemoryOpenInfo info{source};
        return Core(on, 15, static_cast<const Gr::SharedMemoryOpenInfo*>(&info), out);
    };
    GR_GPU_MEMORY opened = nullptr;
    ASSERT_EQ(open(other, memory, &opened), GR_RESULT_SUCCESS);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(Gr::ObjectAs<Gr::GpuMemory>(opened)->Size(), 64u * 1024);
    EXPECT_EQ(Gr::ObjectAs<Gr::GpuMemory>(opened)->OwningDevice(), Gr::ObjectAs<Gr::Device>(other));
    EXPECT_EQ(Below(opened)->Source(), Below(memory));
    const Gr::GpuMemory* source = Gr::ObjectAs<Gr::GpuMemory>(memory);
    EXPECT_EQ(source->DependantCount(), 1u);
    EXPECT_EQ(Core(memory, 9), GR_RESULT_SUCCESS);
    EXPECT_TRUE(source->IsDestroyPending());
    EXPECT_EQ(Core(opened, 9), GR_RESULT_SUCCESS) << "the opened memory takes the source along";

    GR_GPU_MEMORY refused = nullptr;
    GR_GPU_MEMORY plain = NewMemory(4096);
    EXPECT_NE(open(other, plain, &refused), GR_RESULT_SUCCESS) << "not allocated shareable";
    EXPECT_EQ(refused, nullptr);
    Messages().clear();
    EXPECT_EQ(open(device, plain, &refused), GR_RESULT_ERROR_INCOMPATIBLE_DEVICE);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].code, 352u);
    EXPECT_EQ(Messages()[0].text,
              "Cannot open memory object on device that was used for allocating original memory object.");
    EXPECT_EQ(open(other, nullptr, &refused), GR_RESULT_ERROR_INVALID_HANDLE);
    EXPECT_EQ(open(other, other, &refused), GR_RESULT_ERROR_INVALID_OBJECT_TYPE);
    EXPECT_EQ(Core(other, 15, static_cast<const Gr::SharedMemoryOpenInfo*>(nullptr), &refused),
              GR_RESULT_ERROR_INVALID_POINTER);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(Core(plain, 9), GR_RESULT_SUCCESS);
}

// grOpenSharedQueueSemaphore refuses what names no semaphore before the
// platform is asked, and leaves the output null.
TEST_P(PeerObjectTest, ASharedQueueSemaphoreIsOpenedFromASemaphoreOnly) {
    const auto open = [](GR_DEVICE on, GR_QUEUE_SEMAPHORE source, GR_QUEUE_SEMAPHORE* out) {
        const Gr::QueueSemaphoreOpenInfo info{source};
        return Core(on, 16, static_cast<const Gr::QueueSemaphoreOpenInfo*>(&info), out);
    };
    GR_QUEUE_SEMAPHORE refused = reinterpret_cast<GR_QUEUE_SEMAPHORE>(0x1);
    EXPECT_EQ(open(other, nullptr, &refused), GR_RESULT_ERROR_INVALID_HANDLE);
    EXPECT_EQ(refused, nullptr);
    GR_GPU_MEMORY memory = NewMemory(4096);
    refused = reinterpret_cast<GR_QUEUE_SEMAPHORE>(0x1);
    EXPECT_EQ(open(other, reinterpret_cast<GR_QUEUE_SEMAPHORE>(memory), &refused), GR_RESULT_ERROR_INVALID_OBJECT_TYPE);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(Core(other, 16, static_cast<const Gr::QueueSemaphoreOpenInfo*>(nullptr), &refused),
              GR_RESULT_ERROR_INVALID_POINTER);
    EXPECT_EQ(open(other, nullptr, nullptr), GR_RESULT_ERROR_INVALID_POINTER);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Core(memory, 9), GR_RESULT_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Layers, ImageTest, ::testing::Bool(), LayerNames);
INSTANTIATE_TEST_SUITE_P(Layers, PeerObjectTest, ::testing::Bool(), LayerNames);
INSTANTIATE_TEST_SUITE_P(Layers, ImageWithoutLayoutsTest, ::testing::Bool(), LayerNames);
INSTANTIATE_TEST_SUITE_P(Layers, ImageBarrierTest, ::testing::Bool(), LayerNames);
INSTANTIATE_TEST_SUITE_P(Layers, NullGpuImageTest, ::testing::Bool(), LayerNames);
INSTANTIATE_TEST_SUITE_P(Layers, TargetViewTest, ::testing::Bool(), LayerNames);
INSTANTIATE_TEST_SUITE_P(Layers, ImageTransferTest, ::testing::Bool(), LayerNames);

} // namespace
