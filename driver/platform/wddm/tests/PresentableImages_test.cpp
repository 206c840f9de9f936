// Presentable images the Windows device makes with their own GPU memory,
// over the simulated kernel driver.
#include "DeviceFixture.h"
#include "core/GpuMemory.h"
#include "core/Image.h"
#include "wddm/PresentableImages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using namespace wddmtest;
using ::Platform::Result;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using Placement = std::unique_ptr<void, FreeDeleter>;

Placement Allocate(size_t bytes) { return Placement(std::aligned_alloc(64, (bytes + 63) / 64 * 64)); }

class PresentableImageTest : public RealDeviceTest {
protected:
    void SetUp() override {
        ASSERT_EQ(Open({AdapterJson(GpuJson(141, 1), true)}), ::Platform::Success);
        device = Dev(0);
        ASSERT_EQ(device->CommitSettingsAndInit(), ::Platform::Success);
        ::Platform::DeviceFinalizeInfo finalize{};
        finalize.requestedEngines[::Platform::EngineTypeUniversal] = 1;
        ASSERT_EQ(device->Finalize(finalize), ::Platform::Success);
    }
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
    record.depth = record.mipLevels = record.arraySize = record.samples = record.fragments = 1;
    record.tiling = 1;
    EXPECT_EQ(image, device->GetImagePlacementSize(record, nullptr));
    ::Platform::GpuMemoryCreateInfo memoryRecord{};
    memoryRecord.priority = 4;
    Result r = ::Platform::ErrorUnknown;
    EXPECT_EQ(memory, device->GetGpuMemorySize(memoryRecord, &r));

    size_t stereo = 0;
    ASSERT_EQ(device->GetPresentableImageSizes(Info(64, 32, Wddm::PresentableImageFlag::Stereo), &stereo, &memory),
              ::Platform::Success);
    EXPECT_GT(stereo, image) << "a slice per eye";
    EXPECT_NE(device->GetPresentableImageSizes(Info(0, 32), &image, &memory), ::Platform::Success)
        << "the record's check is the result";
    EXPECT_EQ(device->GetPresentableImageSizes(Info(64, 32), nullptr, &memory), ::Platform::ErrorInvalidPointer);
}

TEST_F(PresentableImageTest, AWindowedImageComesWithItsOwnMemoryBound) {
    size_t imageSize = 0, memorySize = 0;
    ASSERT_EQ(device->GetPresentableImageSizes(Info(100, 60), &imageSize, &memorySize), ::Platform::Success);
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
    EXPECT_EQ(image->BoundMemory(), memory);
    ::Platform::GpuMemoryRequirements required{};
    ASSERT_EQ(image->GetGpuMemoryRequirements(&required), ::Platform::Success);
    const uint64_t page = device->PageGranularity(0);
    EXPECT_GE(memory->Size(), required.size);
    if (page != 0) {
        EXPECT_EQ(memory->Size() % page, 0u) << "whole pages";
    }
    image->Destroy();
    memory->Destroy();
}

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
        const Result r = device->CreatePresentableImage(c.info, imagePlace.get(), memoryPlace.get(), &image, &memory);
        if (c.expected == 1) {
            EXPECT_LT(r, 0) << c.name;
        } else {
            EXPECT_EQ(r, c.expected) << c.name;
        }
        EXPECT_EQ(image, nullptr) << c.name;
        EXPECT_EQ(memory, nullptr) << c.name;
    }
    ::Platform::Image* image = nullptr;
    ::Platform::GpuMemory* memory = nullptr;
    EXPECT_EQ(device->CreatePresentableImage(Info(100, 60), nullptr, memoryPlace.get(), &image, &memory),
              ::Platform::ErrorInvalidPointer);
    EXPECT_EQ(device->CreatePresentableImage(Info(100, 60), imagePlace.get(), memoryPlace.get(), &image, nullptr),
              ::Platform::ErrorInvalidPointer);
}

} // namespace
