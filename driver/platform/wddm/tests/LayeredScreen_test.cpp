// The Windows platform's screens listed through two debug layers, both on or
// both off, over the simulated kernel driver and the Windows layer's display
// configuration: two desktops of the maker's GPU and one of another maker's
// adapter, which no device of the platform drives.
#include "DeviceFixture.h"
#include "FillQueue.h"
#include "ScreenList.h"
#include "core/GpuMemory.h"
#include "core/IGpuMemory.h"
#include "core/IImage.h"
#include "core/IScreen.h"
#include "core/Image.h"
#include "d3dkmthk.h"
#include "kmt/KmtControl.h"
#include "layers/decorators/ImageDecorator.h"
#include "layers/decorators/ObjectDecorators.h"
#include "layers/decorators/PlatformDecorator.h"
#include "layers/decorators/ScreenDecorator.h"
#include "wddm/Adapter.h"
#include "wddm/GpuMemory.h"
#include "wddm/PresentableImages.h"
#include "wddm/Screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace wddmtest;
using ::Platform::Result;

// The parameter turns both layers on or off. Calls enter at outer and pass through inner to the
// real platform; with the layers off the same calls must give the Windows objects themselves, so
// one set of checks serves both cases.
class LayeredScreenTest : public RealDeviceTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        machineExtra = kThreeDesktops;
        // The second adapter yields no device, so the tests expect one device but three screens,
        // the last with a null device.
        ASSERT_EQ(Open({AdapterJson(GpuJson(141, 1), true), R"({"badChecksum": true})"}), ::Platform::Success);
        ASSERT_EQ(real->LoadDwmEntries(), ::Platform::Success);
        const uint32_t enable = GetParam() ? 1u : 0u;
        inner = std::make_unique<Layers::PlatformDecorator>(callbacks, real.get(), enable);
        outer = std::make_unique<Layers::PlatformDecorator>(callbacks, inner.get(), enable);
    }
    void TearDown() override {
        // Screens go first, while the layers and the platform they were listed through still
        // exist; then outer before inner, as outer was built on a pointer to inner.
        screenList.Destroy();
        // The layers let go of their device wrappers before the devices go.
        outer.reset();
        inner.reset();
        RealDeviceTest::TearDown();
    }
    uint32_t List() { return screenList.Take(*outer); }
    ::Platform::IScreen* At(uint32_t i) const { return static_cast<::Platform::IScreen*>(screenList.screens[i]); }

    std::unique_ptr<Layers::PlatformDecorator> inner;
    std::unique_ptr<Layers::PlatformDecorator> outer;
    ScreenList screenList;
};

// Looks at each screen from two sides: At(i) is what the caller holds, Screen::Of gives the
// Windows screen beneath it.
TEST_P(LayeredScreenTest, ScreensNameTheCallersDevicesAndReachTheWindowsScreen) {
    uint32_t deviceCount = 0;
    ::Platform::IDevice* devices[::Platform::MaxDevices] = {};
    ASSERT_EQ(outer->EnumerateDevices(&deviceCount, devices), ::Platform::Success);
    ASSERT_EQ(deviceCount, 1u);
    // A screen and its wrappers share one block of the caller's storage, so the size grows by one
    // ScreenDecorator for each enabled layer and by nothing when they are off.
    EXPECT_EQ(outer->GetScreenObjectSize(),
              sizeof(Wddm::Screen) + (GetParam() ? 2 * sizeof(Layers::ScreenDecorator) : 0));
    uint32_t counted = 0;
    // Null arrays ask for the count alone; no screen is made.
    ASSERT_EQ(outer->GetScreens(&counted, nullptr, nullptr), ::Platform::Success);
    EXPECT_EQ(counted, 3u);

    ASSERT_EQ(List(), 3u);
    const char* names[] = {"\\\\.\\DISPLAY1", "\\\\.\\DISPLAY2", "\\\\.\\DISPLAY3"};
    auto props = std::make_unique<::Platform::ScreenProperties>();
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        Wddm::Screen* windows = Wddm::Screen::Of(At(i));
        ASSERT_NE(windows, nullptr);
        // The outermost object must start the storage, since the caller frees and addresses the
        // block by that pointer.
        EXPECT_EQ(static_cast<void*>(At(i)), screenList.storage[i].data());
        EXPECT_STREQ(windows->GdiName(), names[i]);
        EXPECT_EQ(windows->GetDevice(), i < 2 ? Dev(0) : nullptr) << "the Windows screen keeps its own device";
        ASSERT_EQ(At(i)->GetProperties(props.get()), ::Platform::Success);
        EXPECT_STREQ(props->gdiName, names[i]);
        // The layers have to swap the Windows device in the properties for the wrapper the caller
        // got from EnumerateDevices, and leave null as null for the third screen.
        EXPECT_EQ(props->device, i < 2 ? devices[0] : nullptr) << "the caller's device, as it was enumerated";
        EXPECT_EQ(GetParam(), At(i) != windows);
    }
    ASSERT_EQ(At(1)->GetProperties(props.get()), ::Platform::Success);
    EXPECT_EQ(props->width, 800u);
    EXPECT_EQ(props->left, 640);
    // A value no call would leave by chance: the failed query must not write to its output.
    int32_t line = 7;
    EXPECT_EQ(At(0)->GetScanLine(&line), ::Platform::ErrorUnavailable) << "the composed desktop's answer";
    EXPECT_EQ(line, 7);
    // Nothing owns the screen yet, so the release fails, and the layers must hand the error back
    // unchanged.
    EXPECT_EQ(At(0)->ReleaseFullscreenOwnership(), Result(-33));
}

// A full-screen image made by the caller's finalized device for the caller's
// screen, both through the layers: the Windows screen below takes the
// source with the Windows image below every layer, and scans out its memory.
class LayeredFullscreenTest : public LayeredScreenTest {
protected:
    void TearDown() override {
        // The queue goes first, as it has worked on the memory; then the image before the memory
        // bound to it. The null checks cover a test that stopped before creating them.
        gpu.Destroy();
        if (image != nullptr) {
            image->Destroy();
        }
        if (memory != nullptr) {
            memory->Destroy();
        }
        LayeredScreenTest::TearDown();
    }
    // The objects' storage outlives the test body: TearDown destroys them.
    std::vector<uint64_t> imagePlace, memoryPlace;
    ::Platform::IImage* image = nullptr;
    ::Platform::IGpuMemory* memory = nullptr;
    FillQueue gpu;
};

TEST_P(LayeredFullscreenTest, OwnershipReachesTheWindowsScreenWithTheImageBelow) {
    uint32_t deviceCount = 0;
    ::Platform::IDevice* devices[::Platform::MaxDevices] = {};
    ASSERT_EQ(outer->EnumerateDevices(&deviceCount, devices), ::Platform::Success);
    ASSERT_EQ(deviceCount, 1u);
    ::Platform::IDevice* device = devices[0];
    EXPECT_EQ(GetParam(), device != Dev(0));
    ASSERT_EQ(real->OpenExclusiveModeMutexes(), ::Platform::Success);
    ASSERT_EQ(device->CommitSettingsAndInit(), ::Platform::Success);
    ::Platform::DeviceFinalizeInfo finalize{};
    finalize.requestedEngines[::Platform::EngineTypeUniversal] = 1;
    ASSERT_EQ(device->Finalize(finalize), ::Platform::Success);
    ASSERT_EQ(List(), 3u);
    Wddm::Screen* windows = Wddm::Screen::Of(At(0));
    ASSERT_NE(windows, nullptr);

    const ::Platform::SwizzledFormat bgra8{
        32, {::Platform::SwizzleZ, ::Platform::SwizzleY, ::Platform::SwizzleX, ::Platform::SwizzleW}};
    ::Platform::PresentableImageCreateInfo info{
        ::Platform::PresentableImageFlag::FullScreen, ::Platform::ImageUsageColorTarget, bgra8, 640, 480, At(0)};
    size_t imageSize = 0, memorySize = 0;
    ASSERT_EQ(device->GetPresentableImageSizes(info, &imageSize, &memorySize), ::Platform::Success);
    ::Platform::PresentableImageCreateInfo direct = info;
    // The bare device is asked with the Windows screen, because the info for the layered device
    // names a screen that may be a wrapper.
    direct.screen = windows;
    size_t bareImage = 0, bareMemory = 0;
    ASSERT_EQ(Dev(0)->GetPresentableImageSizes(direct, &bareImage, &bareMemory), ::Platform::Success);
    const size_t layers = GetParam() ? 2 : 0;
    // Each enabled layer adds one decorator to the image's storage and one to the memory's.
    EXPECT_EQ(imageSize, bareImage + layers * sizeof(Layers::ImageDecorator));
    EXPECT_EQ(memorySize, bareMemory + layers * sizeof(Layers::GpuMemoryDecorator));
    // Bytes to 64-bit words with one spare for the division's remainder: 100 bytes give 12 + 1 =
    // 13 words, 104 bytes. The element type also gives the objects 8-byte alignment.
    imagePlace.resize(imageSize / 8 + 1);
    memoryPlace.resize(memorySize / 8 + 1);
    ASSERT_EQ(device->CreatePresentableImage(info, imagePlace.data(), memoryPlace.data(), &image, &memory),
              ::Platform::Success);
    ASSERT_NE(image, nullptr);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(static_cast<void*>(image), imagePlace.data());
    ::Platform::Image* below = image->BaseImage();
    ASSERT_NE(below, nullptr);
    // The cast brings both pointers to the same interface type before they are compared.
    EXPECT_EQ(GetParam(), static_cast<::Platform::IImage*>(below) != image);
    EXPECT_TRUE(below->CreateInfo().flipCapable) << "the screen below was asked for its mode";
    const auto* bound = static_cast<const Wddm::GpuMemory*>(below->BoundMemory());
    ASSERT_NE(bound, nullptr);

    // The caller's queue fills the caller's memory on the GPU: what it
    // writes is what the source scans out.
    gpu.Make(device);
    // A fatal assertion inside a helper ends only the helper, so the test has to stop itself.
    if (HasFatalFailure()) {
        return;
    }
    // The whole bound size is filled, not just 640 x 480 elements, so any row padding holds the
    // colour too.
    gpu.Fill(*memory, bound->Size(), 0xFFFF0000u);
    if (HasFatalFailure()) {
        return;
    }

    ASSERT_EQ(At(0)->TakeFullscreenOwnership(*image), ::Platform::Success);
    EXPECT_TRUE(windows->OwnsFullscreen());
    const uint32_t adapter = real->GetAdapter(0)->AdapterHandle();
    uint32_t type = 0;
    // Asks the simulated kernel, not the screen object, who owns source 0: it must be the real
    // adapter's device.
    EXPECT_EQ(KmtSourceOwner(adapter, 0, &type), real->GetAdapter(0)->DeviceHandle());
    EXPECT_EQ(type, KMT_VIDPNSOURCEOWNER_EXCLUSIVE);
    EXPECT_EQ(KmtDisplayModeCalls(), 1u);
    uint32_t w = 0, h = 0;
    // The first read passes no buffer and returns the size in bytes, which sizes the vector in
    // four-byte elements; the second read fills it.
    std::vector<uint32_t> shown(KmtReadScanOut(adapter, 0, &w, &h, nullptr, 0) / 4);
    KmtReadScanOut(adapter, 0, nullptr, nullptr, shown.data(), uint32_t(shown.size() * 4));
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 480u);
    // Without this an empty read would pass the next check, as 0 equals 0.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 0xFFFF0000u), std::ptrdiff_t(shown.size()));
    // The refused second take must leave the first ownership in place, or the release below would
    // fail.
    EXPECT_EQ(At(0)->TakeFullscreenOwnership(*image), ::Platform::ErrorPresentationNotPossible) << "taken twice";

    ASSERT_EQ(At(0)->ReleaseFullscreenOwnership(), ::Platform::Success);
    EXPECT_FALSE(windows->OwnsFullscreen());
    EXPECT_EQ(KmtSourceOwner(adapter, 0, nullptr), 0u);
}

// A derived fixture is a suite of its own and needs its own instantiation, even though the
// parameter comes from the base. The lambda ends the test names in On or Off.
INSTANTIATE_TEST_SUITE_P(Layers, LayeredFullscreenTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

INSTANTIATE_TEST_SUITE_P(Layers, LayeredScreenTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

} // namespace
