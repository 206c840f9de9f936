// Barriers over images without compression metadata: the image is
// described as never compressed, so its transitions and target flushes are
// cache actions over its memory, and a universal command buffer records
// them; an image with metadata this layer does not describe still leaves
// "unavailable".
#include "LinearSurfaceLibrary.h"
#include "StreamFixture.h"

#include "core/GpuMemory.h"
#include "core/Image.h"
#include "newest/Barrier.h"
#include "newest/Settings.h"
#include "newest/UncompressedImages.h"
#include "newest/UniversalCmdBuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace Platform;

// Index into the support table that SetUp fills and the format of each image made here; MakeImage
// relies on SetUp having marked this same entry.
constexpr uint32_t Rgba8 = 32;
// Opcode by which CacheActionBases picks cache actions out of the walked stream.
constexpr uint32_t OpCacheAction = 0x58;

// Metadata of some later kind: the layer cannot say what its layouts hold.
class MetadataImage final : public HwImage {
public:
    // Reports success and writes none of its outputs, so Init of such an image still passes and
    // the refusal under test comes later, from Describe.
    Result Finalize(SubresourceRecord*, void*, ImageLayoutSummary*, uint64_t*, uint64_t*) override { return Success; }
};

class ImageWithMetadata final : public Image {
public:
    using Image::Image;

private:
    // The hardware image is a member: it dies with the image, so Destroy
    // must not run its destructor first.
    HwImage* CreateHwImage() override { return &metadata_; }
    void DestroyHwImage(HwImage*) override {}
    MetadataImage metadata_;
};

// Registered before the fixture makes its device, so images get layouts.
struct RegisteredLinearLibrary {
    // Declared before the registration that takes its address: members are built in this order and
    // destroyed in reverse, so the library outlives its registration.
    TestDoubles::LinearLibrary library;
    TestDoubles::LibraryRegistration registration{&library};
};

// The order of the bases matters: the library registration is built before StreamFixture and
// destroyed after it. Images and their memory live in plain buffers owned by the fixture, so
// TearDown has to call Destroy on them itself.
class UncompressedImagesTest : public RegisteredLinearLibrary, public NewestTest::StreamFixture {
protected:
    void SetUp() override {
        StreamFixture::SetUp();
        // Gives this one format shader-read support in both entries of its pair; the other formats
        // keep the zeroed entries the vector was built with. The device gets a pointer into the
        // vector, which must therefore not be resized afterwards.
        features[Rgba8] = {FormatFeatureShaderRead, FormatFeatureShaderRead};
        f.device->SetFormatSupportTable(features.data());
        GpuMemoryCreateInfo info{};
        info.size = 1 << 20;
        info.heapCount = 1;
        info.heaps[0] = GpuHeapSysCache;
        // The memory object is constructed inside this buffer at the size the device asks for, so
        // the buffer must stay put until TearDown destroys the object.
        memoryPlace.resize(f.device->GetGpuMemorySize(info, nullptr));
        ASSERT_EQ(f.device->CreateGpuMemory(info, memoryPlace.data(), &memory), Success);
    }
    void TearDown() override {
        // Images go first, then the memory that some of them are bound to, and last the device in
        // the base TearDown, so nothing is destroyed before its users.
        for (Image* image : images) {
            image->Destroy();
        }
        memory->Destroy();
        StreamFixture::TearDown();
    }
    template <typename ImageClass = Image> Image* MakeImage(uint32_t samples = 1) {
        ImageCreateInfo ci{};
        ci.imageType = ImageType2d;
        ci.swizzledFormat = {Rgba8, {SwizzleX, SwizzleY, SwizzleZ, SwizzleW}};
        ci.width = 64;
        ci.height = 64;
        ci.depth = 1;
        ci.mipLevels = 1;
        ci.arraySize = 1;
        ci.samples = samples;
        ci.fragments = samples;
        ci.tiling = 1;
        ci.usage = ImageUsageShaderRead;
        const uint32_t recordSize = f.device->GetSurfaceLayoutManager()->AddrRecordSize();
        // Counted in 64-bit words, with the image object first and its extra storage from word
        // sizeof / 8 + 1. With a 200-byte class and a placement size of 100 that is 12 + 25 + 2 =
        // 39 words; the tail starts at word 26 and has 13 words, 104 bytes, so rounding down loses
        // nothing. Each buffer sits behind its own pointer because growing the outer vector must
        // not move a live image.
        places.push_back(std::make_unique<std::vector<uint64_t>>(Image::PlacementSize(f.device, ci, recordSize) / 8 +
                                                                 sizeof(ImageClass) / 8 + 2));
        uint64_t* place = places.back()->data();
        Image* image =
            new (place) ImageClass(f.device, ci, InternalImageCreateInfo{}, place + sizeof(ImageClass) / 8 + 1);
        // Listed before Init, so TearDown destroys the image even when Init fails.
        images.push_back(image);
        EXPECT_EQ(image->Init(), Success);
        return image;
    }
    // Returns a command buffer that has already begun; the caller records into it and calls End
    // itself.
    std::unique_ptr<Ardo4::UniversalCmdBuffer> Recording() {
        Ardo4::Settings settings;
        Ardo4::SetSettingDefaults(&settings);
        const CmdBufferCreateInfo info = {allocator, QueueTypeUniversal, EngineTypeUniversal, 0};
        auto cb = std::make_unique<Ardo4::UniversalCmdBuffer>(f.device, info, settings);
        EXPECT_EQ(cb->Init(CmdBufferInternalCreateInfo{}), Success);
        EXPECT_EQ(cb->Begin({0, nullptr, nullptr, &linear}), Success);
        return cb;
    }
    // Fields not set here stay zero. The two layouts differ, so the result describes a real change
    // of layout.
    static BarrierTransition Transition(const Image* image) {
        BarrierTransition t{};
        t.srcCacheMask = 0x8;
        t.dstCacheMask = 0xBA7;
        t.image = image;
        t.oldLayout = 0x1000008;
        t.newLayout = 0x1000010;
        return t;
    }
    // A barrier waiting at point 1 that applies one transition.
    static BarrierInfo Applying(const BarrierTransition* t) {
        BarrierInfo info{};
        info.waitPoint = 1;
        info.transitionCount = 1;
        info.transitions = t;
        return info;
    }
    // The range start (in 256-byte units) of every cache action the
    // recording holds.
    std::vector<uint64_t> CacheActionBases(const Ardo4::UniversalCmdBuffer& cb) {
        // Stream 1 is the draw engine's. The walk reads finished chunks, so the recording must
        // have ended before this is called.
        const CmdStream* s = cb.GetCmdStream(1);
        const PlatformTest::GpuMemoryMap map = Memory({s});
        PlatformTest::CmdStreamWalker walker(map.Reader());
        EXPECT_TRUE(WalkStream(&walker, s)) << walker.Error();
        std::vector<uint64_t> bases;
        for (const auto& packet : walker.OfOpcode(OpCacheAction)) {
            // The base is split over two dwords, low half first: 0x1080 and 0x1 give 0x100001080.
            bases.push_back(packet.dwords[4] | uint64_t{packet.dwords[5]} << 32);
        }
        return bases;
    }

    std::vector<FormatSupport> features = std::vector<FormatSupport>(FormatCount);
    std::vector<char> memoryPlace;
    GpuMemory* memory = nullptr;
    std::vector<std::unique_ptr<std::vector<uint64_t>>> places;
    std::vector<Image*> images;
};

TEST_F(UncompressedImagesTest, AnImageWithoutMetadataIsNeverCompressedAndNamesItsMemory) {
    Image* single = MakeImage();
    Image* multi = MakeImage(4);
    ASSERT_EQ(single->BindGpuMemory(memory, 0x4000), Success);
    const Ardo4::UncompressedImages& services = Ardo4::UncompressedImages::Instance();

    Ardo4::ImageTransitionState state{};
    state.colorMetadata = true; // overwritten
    ASSERT_TRUE(services.Describe(Transition(single), &state));
    EXPECT_FALSE(state.depthStencil);
    EXPECT_FALSE(state.multisampled);
    EXPECT_FALSE(state.colorMetadata || state.depthMetadata || state.metadataNeedsInit || state.firstFastCleared);
    // ORed together, so a single bit in any of the four masks fails the check.
    EXPECT_EQ(state.masks[0][0] | state.masks[0][1] | state.masks[1][0] | state.masks[1][1], 0u);
    EXPECT_EQ(state.memoryBase, memory->GpuVirtAddr() + 0x4000);
    EXPECT_EQ(state.memorySize, single->Size());
    // No layout of such an image counts as compressed.
    for (uint32_t layout : {0x1000008u, 0x1F0000C0u, 0xFFFFFFFFu}) {
        EXPECT_EQ(Ardo4::BarrierTransitions::LayoutState(layout, state.masks[0][0], state.masks[0][1]), 0u) << layout;
    }

    // The state still holds the bound image's address and size from the first call, so the zero
    // base below also shows that Describe replaces old values for an unbound image.
    ASSERT_TRUE(services.Describe(Transition(multi), &state));
    EXPECT_TRUE(state.multisampled);
    EXPECT_EQ(state.memoryBase, 0u) << "unbound: all memory";
    EXPECT_EQ(state.memorySize, Ardo4::DeviceBarrier::WholeMemory);

    EXPECT_FALSE(services.Describe(Transition(MakeImage<ImageWithMetadata>()), &state));
}

// A universal command buffer records image transitions and target flushes
// of such images; a flush of a bound target covers its memory only.
TEST_F(UncompressedImagesTest, UniversalCommandBuffersRecordTheirTransitionsAndTargetFlushes) {
    Image* image = MakeImage();
    ASSERT_EQ(image->BindGpuMemory(memory, 0x8000), Success);
    auto cb = Recording();
    const BarrierTransition t = Transition(image);
    const IImage* targets[] = {image};
    BarrierInfo info = Applying(&t);
    cb->CmdBarrier(info);
    EXPECT_EQ(cb->RecordingError(), Success);
    // The transition pointer stays set but its count is now zero, so this second barrier asks for
    // the target flush alone.
    info.transitionCount = 0;
    info.targetWaitCount = 1;
    info.targets = targets;
    cb->CmdBarrier(info);
    EXPECT_EQ(cb->RecordingError(), Success);
    ASSERT_EQ(cb->End(), Success);
    const std::vector<uint64_t> bases = CacheActionBases(*cb);
    ASSERT_FALSE(bases.empty());
    // The last cache action is the target's because this recording has no constant-engine work,
    // and the epilogue then adds none of its own. Shifting by 8 turns the byte address into
    // 256-byte units: the bind offset 0x8000 contributes 0x80.
    EXPECT_EQ(bases.back(), (memory->GpuVirtAddr() + 0x8000) >> 8) << "the target's flush";
}

TEST_F(UncompressedImagesTest, ImagesWithMetadataRecordNothingAndLeaveUnavailable) {
    Image* image = MakeImage<ImageWithMetadata>();
    auto cb = Recording();
    const BarrierTransition t = Transition(image);
    BarrierInfo info = Applying(&t);
    cb->CmdBarrier(info);
    // The error is kept by the recording and comes back from End, so a caller that checks only End
    // still learns of it.
    EXPECT_EQ(cb->RecordingError(), ErrorUnavailable);
    EXPECT_EQ(cb->End(), ErrorUnavailable);
}

TEST_F(UncompressedImagesTest, PredicationIsRestoredAfterAFailingBarrier) {
    Image* image = MakeImage<ImageWithMetadata>();
    auto cb = Recording();
    cb->SetPredicateEnable(true);
    BarrierTransition t = Transition(image);
    // With no source caches and no wait point the barrier has just the transition to do, so the
    // failure comes from there while predication is on. The caller's setting must survive that
    // early failure too.
    t.srcCacheMask = 0;
    BarrierInfo info{};
    info.transitionCount = 1;
    info.transitions = &t;
    cb->CmdBarrier(info);
    EXPECT_TRUE(cb->PredicateEnable());
    EXPECT_EQ(cb->RecordingError(), ErrorUnavailable);
}

} // namespace
