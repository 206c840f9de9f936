// Presentable images the Windows device makes with their own GPU memory,
// over the simulated kernel driver.
#include "DeviceFixture.h"
#include "core/GpuMemory.h"
#include "core/Image.h"
#include "wddm/PresentableImages.h"
#include "wddm/ReadbackImages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using namespace wddmtest;
using ::Platform::Result;

// Storage from aligned_alloc goes back through free; unique_ptr has no default deleter for void.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using Placement = std::unique_ptr<void, FreeDeleter>;

// Storage for objects the device constructs in place, rounded up to a multiple of 64 as
// aligned_alloc requires: 100 bytes become 128.
Placement Allocate(size_t bytes) { return Placement(std::aligned_alloc(64, (bytes + 63) / 64 * 64)); }

// Opens one simulated GPU and brings its device to the finalized state. The tests first ask for
// the sizes of the image and memory objects, then let the device build them in storage they own.
class PresentableImageTest : public RealDeviceTest {
protected:
    // The order matters: the settings are committed before the device is finalized, and the tests
    // create objects only after that.
    void SetUp() override {
        ASSERT_EQ(Open({AdapterJson(GpuJson(141, 1), true)}), ::Platform::Success);
        device = Dev(0);
        ASSERT_EQ(device->CommitSettingsAndInit(), ::Platform::Success);
        ::Platform::DeviceFinalizeInfo finalize{};
        finalize.requestedEngines[::Platform::EngineTypeUniversal] = 1;
        ASSERT_EQ(device->Finalize(finalize), ::Platform::Success);
    }
    // A blue-first 32-bit request that is windowed unless flags say otherwise. The last field, the
    // screen, stays null, which the full-screen case below relies on.
    static Wddm::PresentableImageCreateInfo Info(uint32_t width, uint32_t height, uint32_t flags = 0) {
        const ::Platform::SwizzledFormat bgra{
            32, {::Platform::SwizzleZ, ::Platform::SwizzleY, ::Platform::SwizzleX, ::Platform::SwizzleW}};
        return {flags,  ::Platform::ImageUsageShaderRead | ::Platform::ImageUsageColorTarget, bgra, width, height,
                nullptr};
    }
    Wddm::Device* device = nullptr;
};

TEST_F(PresentableImageTest, SizesAreThoseOfTheImageRecordAndAPriorityFourMemory) {
    size_t image = 0, memory = 0;
    ASSERT_EQ(device->GetPresentableImageSizes(Info(64, 32), &image, &memory), ::Platform::Success);
    ::Platform::ImageCreateInfo record{};
    record.usage = Info(64, 32).usage;
    record.imageType = ::Platform::ImageType2d;
    record.swizzledFormat = Info(64, 32).format;
    record.width = 64;
    record.height = 32;
    // One of everything, as for a plain 2D image; the stereo request further down adds a second
    // slice.
    record.depth = record.mipLevels = record.arraySize = record.samples = record.fragments = 1;
    record.tiling = 1;
    EXPECT_EQ(image, device->GetImagePlacementSize(record, nullptr));
    ::Platform::GpuMemoryCreateInfo memoryRecord{};
    memoryRecord.priority = 4;
    Result r = ::Platform::ErrorUnknown;
    // Only the priority is set in this record, so the size of the memory object is asked for
    // without a size or heap.
    EXPECT_EQ(memory, device->GetGpuMemorySize(memoryRecord, &r));

    size_t stereo = 0;
    ASSERT_EQ(device->GetPresentableImageSizes(Info(64, 32, Wddm::PresentableImageFlag::Stereo), &stereo, &memory),
              ::Platform::Success);
    EXPECT_GT(stereo, image) << "a slice per eye";
    EXPECT_NE(device->GetPresentableImageSizes(Info(0, 32), &image, &memory), ::Platform::Success)
        << "the record's check is the result";
    // The outputs are required, and a missing one is reported before anything else could go wrong
    // with a valid request.
    EXPECT_EQ(device->GetPresentableImageSizes(Info(64, 32), nullptr, &memory), ::Platform::ErrorInvalidPointer);
}

TEST_F(PresentableImageTest, AWindowedImageComesWithItsOwnMemoryBound) {
    size_t imageSize = 0, memorySize = 0;
    ASSERT_EQ(device->GetPresentableImageSizes(Info(100, 60), &imageSize, &memorySize), ::Platform::Success);
    // Declared in the test's scope, so both outlive the objects built in them. Destroy ends an
    // object but leaves its storage to these owners.
    Placement imagePlace = Allocate(imageSize), memoryPlace = Allocate(memorySize);
    ::Platform::Image* image = nullptr;
    ::Platform::GpuMemory* memory = nullptr;
    ASSERT_EQ(device->CreatePresentableImage(Info(100, 60), imagePlace.get(), memoryPlace.get(), &image, &memory),
              ::Platform::Success);
    ASSERT_NE(image, nullptr);
    ASSERT_NE(memory, nullptr);
    EXPECT_TRUE(image->CreateInfo().presentable);
    EXPECT_FALSE(image->CreateInfo().flipCapable) << "a windowed image never flips";
    EXPECT_EQ(image->CreateInfo().tiling, 1u);
    // The binding is already made when the call returns; the caller does not bind the memory
    // itself.
    EXPECT_EQ(image->BoundMemory(), memory);
    ::Platform::GpuMemoryRequirements required{};
    ASSERT_EQ(image->GetGpuMemoryRequirements(&required), ::Platform::Success);
    const uint64_t page = device->PageGranularity(0);
    // The size may exceed the image's needs, because it is rounded up to the page size.
    EXPECT_GE(memory->Size(), required.size);
    // A granularity of zero would make the remainder a division by zero.
    if (page != 0) {
        EXPECT_EQ(memory->Size() % page, 0u) << "whole pages";
    }
    // The image goes first, since it is still bound to the memory.
    image->Destroy();
    memory->Destroy();
}

// A failed creation must hand back null for both objects, so a caller can never destroy something
// that was not made.
TEST_F(PresentableImageTest, RefusedImagesLeaveNothingBehind) {
    size_t imageSize = 0, memorySize = 0;
    ASSERT_EQ(device->GetPresentableImageSizes(Info(100, 60), &imageSize, &memorySize), ::Platform::Success);
    Placement imagePlace = Allocate(imageSize), memoryPlace = Allocate(memorySize);
    struct Case {
        const char* name;
        Wddm::PresentableImageCreateInfo info;
        Result expected; // 1: any failure
    } cases[] = {
        {"full screen without a screen", Info(100, 60, Wddm::PresentableImageFlag::FullScreen),
         ::Platform::ErrorInvalidPointer},
        {"no width", Info(0, 60), 1},
    };
    for (const Case& c : cases) {
        ::Platform::Image* image = reinterpret_cast<::Platform::Image*>(uintptr_t(1));
        ::Platform::GpuMemory* memory = reinterpret_cast<::Platform::GpuMemory*>(uintptr_t(1));
        // Both pointers start as a non-null dummy, so a null afterwards can only have been written
        // by the call.
        const Result r = device->CreatePresentableImage(c.info, imagePlace.get(), memoryPlace.get(), &image, &memory);
        if (c.expected == 1) {
            // Errors are negative, and 1 is none of them, so it can mark a case whose exact code
            // is left open.
            EXPECT_LT(r, 0) << c.name;
        } else {
            EXPECT_EQ(r, c.expected) << c.name;
        }
        EXPECT_EQ(image, nullptr) << c.name;
        EXPECT_EQ(memory, nullptr) << c.name;
    }
    ::Platform::Image* image = nullptr;
    ::Platform::GpuMemory* memory = nullptr;
    // A missing storage or output pointer is refused too, here with requests that are otherwise
    // valid.
    EXPECT_EQ(device->CreatePresentableImage(Info(100, 60), nullptr, memoryPlace.get(), &image, &memory),
              ::Platform::ErrorInvalidPointer);
    EXPECT_EQ(device->CreatePresentableImage(Info(100, 60), imagePlace.get(), memoryPlace.get(), &image, nullptr),
              ::Platform::ErrorInvalidPointer);
}

// Readback images are linear single levels of the source's base size and
// format, red-first 32-bit sources stored blue first, with memory of their
// own in whole pages: CPU-visible heaps {3, 2, 0} (which map) or {1, 0, 2}.
TEST_F(PresentableImageTest, ReadbackImagesAreLinearBlueFirstWithTheirOwnMemory) {
    const ::Platform::SwizzledFormat rgba{
        32, {::Platform::SwizzleX, ::Platform::SwizzleY, ::Platform::SwizzleZ, ::Platform::SwizzleW}};
    // Borrows the blue-first format of the presentable requests; the size given to Info plays no
    // part in it.
    const ::Platform::SwizzledFormat bgra = Info(1, 1).format;
    struct Case {
        const char* name;
        ::Platform::SwizzledFormat source;
        bool cpuVisible;
        uint8_t firstComponent;
        uint32_t heaps[3];
    } cases[] = {
        {"red first, CPU-visible", rgba, true, ::Platform::SwizzleZ, {3, 2, 0}},
        {"blue first, GPU only", bgra, false, ::Platform::SwizzleZ, {1, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The source has three mip levels, so the single level of the copy cannot simply have been
        // inherited.
        PlacedImage source(device, 1, 100, 60, 3, c.source);
        ASSERT_EQ(source.image->Init(), ::Platform::Success);
        Wddm::ReadbackImage readback{};
        ASSERT_EQ(device->CreateReadbackImage(*source.image, c.cpuVisible, &readback), ::Platform::Success);
        const ::Platform::ImageCreateInfo& ci = readback.image->CreateInfo();
        EXPECT_EQ(ci.tiling, 0u);
        EXPECT_EQ(ci.width, 100u);
        EXPECT_EQ(ci.height, 60u);
        EXPECT_EQ(ci.mipLevels, 1u) << "the base level only";
        EXPECT_EQ(ci.swizzledFormat.format, 32u);
        // Both cases must end blue first: the red-first source has its first and third components
        // exchanged, the blue-first one keeps them.
        EXPECT_EQ(ci.swizzledFormat.swizzle[0], c.firstComponent);
        EXPECT_EQ(ci.swizzledFormat.swizzle[2], ::Platform::SwizzleX);
        ASSERT_NE(readback.memory, nullptr);
        EXPECT_EQ(readback.image->BoundMemory(), readback.memory);
        EXPECT_EQ(readback.memory->Priority(), 4u);
        ASSERT_EQ(readback.memory->HeapCount(), 3u);
        // The order is checked as well as the set, because the heaps are listed by preference.
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(readback.memory->Heap(i), c.heaps[i]) << i;
        }
        if (device->PageGranularity(0) != 0) {
            EXPECT_EQ(readback.memory->Size() % device->PageGranularity(0), 0u);
        }
        // Only the CPU-visible choice of heaps is mapped; the other case stops at the placement
        // checks.
        if (c.cpuVisible) {
            void* cpu = nullptr;
            ASSERT_EQ(readback.memory->Map(&cpu), ::Platform::Success);
            EXPECT_NE(cpu, nullptr);
            ASSERT_EQ(readback.memory->Unmap(), ::Platform::Success);
        }
        // Frees image and memory together and clears the record, so the caller is not left with a
        // dangling pointer. The source is still alive here and goes at the end of the round.
        device->DestroyReadbackImage(&readback);
        EXPECT_EQ(readback.image, nullptr);
    }
    // The temporary source lives until the end of the whole expression, so the reference passed in
    // stays valid during the call.
    EXPECT_EQ(device->CreateReadbackImage(*PlacedImage(device, 0, 8, 8, 1).image, true, nullptr),
              ::Platform::ErrorInvalidPointer);
}

} // namespace
