// Screens of the Windows platform over the simulated kernel driver and the
// Windows layer's display configuration: two desktops of the maker's GPU
// and one of another maker's adapter (one the platform does not take),
// turned a quarter.
#include "DeviceFixture.h"
#include "d3dkmthk.h"
#include "kmt/KmtControl.h"
#include "core/GpuMemory.h"
#include "core/Image.h"
#include "wddm/Adapter.h"
#include "wddm/PresentableImages.h"
#include "wddm/Screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace wddmtest;
using ::Platform::Result;

class ScreenTest : public RealDeviceTest {
protected:
    void SetUp() override {
        machineExtra = R"("gpus": [{}, {}], "displays": [
          {"gpu": 0, "position": {"x": 0, "y": 0}, "current": {"width": 640, "height": 480, "refreshHz": 100}},
          {"gpu": 0, "position": {"x": 640, "y": 0}, "current": {"width": 800, "height": 600, "refreshHz": 50}},
          {"gpu": 1, "position": {"x": 1440, "y": 0}, "current": {"width": 1024, "height": 768},
           "orientation": 90}])";
        osJson = Os();
        ASSERT_EQ(Open({AdapterJson(GpuJson(141, 1), true), R"({"badChecksum": true})"}), ::Platform::Success);
        ASSERT_EQ(real->LoadDwmEntries(), ::Platform::Success);
        ASSERT_EQ(real->AdapterCount(), 1u) << "the other maker's adapter is not the platform's";
    }
    void TearDown() override {
        for (void* screen : screens) {
            if (screen != nullptr) {
                static_cast<Wddm::Screen*>(screen)->~Screen();
            }
        }
        RealDeviceTest::TearDown();
    }
    virtual std::string Os() const { return ""; }
    // Every screen, into storage of the platform's screen size.
    uint32_t List() {
        storage.assign(::Platform::MaxScreens, std::vector<uint64_t>(real->GetScreenObjectSize() / 8 + 1));
        void* places[::Platform::MaxScreens] = {};
        for (uint32_t i = 0; i < ::Platform::MaxScreens; ++i) {
            places[i] = storage[i].data();
        }
        screens.assign(::Platform::MaxScreens, nullptr);
        uint32_t count = 0;
        EXPECT_EQ(real->GetScreens(&count, places, screens.data()), ::Platform::Success);
        return count;
    }
    Wddm::Screen* At(uint32_t i) const { return static_cast<Wddm::Screen*>(screens[i]); }

    std::vector<std::vector<uint64_t>> storage;
    std::vector<void*> screens;
};

TEST_F(ScreenTest, EveryActivePathIsAScreenOfItsAdapterAndSource) {
    EXPECT_EQ(real->GetScreenObjectSize(), sizeof(Wddm::Screen));
    uint32_t counted = 0;
    ASSERT_EQ(real->GetScreens(&counted, nullptr, nullptr), ::Platform::Success);
    EXPECT_EQ(counted, 3u) << "counted without making any";
    const uint32_t opened = KmtOpenAdapterCount();
    ASSERT_EQ(List(), 3u);
    struct Expected {
        uint32_t source, target;
        const char* name;
        bool platformDevice;
    } expected[] = {{0, 0, "\\\\.\\DISPLAY1", true}, {1, 1, "\\\\.\\DISPLAY2", true}, {0, 2, "\\\\.\\DISPLAY3", false}};
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(At(i)->SourceId(), expected[i].source);
        EXPECT_EQ(At(i)->TargetId(), expected[i].target);
        EXPECT_STREQ(At(i)->GdiName(), expected[i].name);
        EXPECT_EQ(At(i)->GetDevice(), expected[i].platformDevice ? Dev(0) : nullptr);
        EXPECT_FALSE(At(i)->OwnsFullscreen());
    }
    EXPECT_EQ(KmtOpenAdapterCount(), opened + 1) << "the other maker's screen opened its adapter from its name";
    EXPECT_NE(real->GetAdapter(0)->Flags() & Wddm::Adapter::FlagDrivesDisplay, 0u);

    uint32_t none = 99;
    EXPECT_EQ(real->EnumerateScreens(&none, 1, nullptr, nullptr), ::Platform::Success);
    EXPECT_EQ(none, 0u) << "no path is driven by a second GPU";
    At(2)->~Screen();
    screens[2] = nullptr;
    EXPECT_EQ(KmtOpenAdapterCount(), opened) << "and closed it again";
}

TEST_F(ScreenTest, PropertiesNameTheMonitorGammaAndRotation) {
    ASSERT_EQ(List(), 3u);
    auto props = std::make_unique<Wddm::ScreenProperties>();
    ASSERT_EQ(At(1)->GetProperties(props.get()), ::Platform::Success);
    EXPECT_EQ(props->sourceId, 1u);
    EXPECT_EQ(props->device, Dev(0));
    EXPECT_STREQ(props->gdiName, "\\\\.\\DISPLAY2");
    EXPECT_EQ(props->monitor, MonitorFromPoint({700, 10}, MONITOR_DEFAULTTONULL));
    EXPECT_EQ(props->left, 640);
    EXPECT_EQ(props->width, 800u);
    EXPECT_EQ(props->height, 600u);
    EXPECT_EQ(props->rotation, 0u);
    EXPECT_FALSE(props->gammaScaleSupported || props->gammaOffsetSupported);
    EXPECT_EQ(props->gammaPointCount, 1024u);
    EXPECT_EQ(props->gammaPoints[0], 0.0f);
    EXPECT_FLOAT_EQ(props->gammaPoints[512], 512.0f / 1023.0f);
    EXPECT_EQ(props->gammaPoints[1023], 1.0f);
    EXPECT_FALSE(props->compositionOffFlags[0] || props->compositionOffFlags[1]) << "the desktop is composed";

    ASSERT_EQ(At(2)->GetProperties(props.get()), ::Platform::Success);
    EXPECT_EQ(props->device, nullptr);
    EXPECT_EQ(props->rotation, 1u) << "turned a quarter";
    EXPECT_EQ(props->left, 1440);
    EXPECT_EQ(At(0)->GetProperties(nullptr), ::Platform::ErrorInvalidPointer);
}

TEST_F(ScreenTest, WithTheDesktopComposedBlanksAndLinesNeedOwnership) {
    ASSERT_EQ(List(), 3u);
    int32_t line = 7;
    EXPECT_EQ(At(0)->WaitForVerticalBlank(), ::Platform::ErrorUnavailable);
    EXPECT_EQ(At(0)->GetScanLine(&line), ::Platform::ErrorUnavailable);
    EXPECT_EQ(line, 7);
    EXPECT_EQ(KmtVerticalBlankWaitCount(), 0u);
}

// A 6.1 system whose user turned composition off.
class UncomposedScreenTest : public ScreenTest {
protected:
    std::string Os() const override { return R"({"type": 1, "composition": false})"; }
};

TEST_F(UncomposedScreenTest, BlanksAndLinesComeFromTheScreensSource) {
    ASSERT_EQ(List(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(At(i)->WaitForVerticalBlank(), ::Platform::Success) << i;
        int32_t line = -2;
        ASSERT_EQ(At(i)->GetScanLine(&line), ::Platform::Success) << i;
        EXPECT_GE(line, -1) << i;
        EXPECT_LT(line, i == 1 ? 600 : 768) << i;
    }
    ASSERT_EQ(KmtVerticalBlankWaitCount(), 3u);
    const uint32_t refresh[] = {100, 50, 60};
    for (uint32_t i = 0; i < 3; ++i) {
        KmtVerticalBlankWait wait{};
        ASSERT_TRUE(KmtGetVerticalBlankWait(i, &wait));
        EXPECT_EQ(wait.source, At(i)->SourceId()) << i;
        EXPECT_EQ(wait.refreshHz, refresh[i]) << i;
        if (i < 2) {
            EXPECT_EQ(wait.adapter, real->GetAdapter(0)->AdapterHandle()) << i;
            EXPECT_EQ(wait.device, real->GetAdapter(0)->DeviceHandle()) << i;
        } else {
            EXPECT_EQ(wait.device, 0u) << "no kernel device of another maker's adapter";
        }
    }
    auto props = std::make_unique<Wddm::ScreenProperties>();
    ASSERT_EQ(At(0)->GetProperties(props.get()), ::Platform::Success);
    EXPECT_TRUE(props->compositionOffFlags[0] && props->compositionOffFlags[1]);
    EXPECT_EQ(At(0)->GetScanLine(nullptr), ::Platform::ErrorInvalidPointer);
}

// Full-screen ownership of a source with an image of its mode's size, made
// by the device of the screen.
class FullscreenTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_EQ(real->OpenExclusiveModeMutexes(), ::Platform::Success);
        ASSERT_EQ(Dev(0)->CommitSettingsAndInit(), ::Platform::Success);
        ::Platform::DeviceFinalizeInfo finalize{};
        finalize.requestedEngines[::Platform::EngineTypeUniversal] = 1;
        ASSERT_EQ(Dev(0)->Finalize(finalize), ::Platform::Success);
        ASSERT_EQ(List(), 3u);
    }
    void TearDown() override {
        for (auto& [image, memory] : images) {
            image->Destroy();
            memory->Destroy();
        }
        ScreenTest::TearDown();
    }
    const ::Platform::Image& Image(uint32_t width, uint32_t height) {
        const Wddm::PresentableImageCreateInfo info{
            0,
            ::Platform::ImageUsageColorTarget,
            {32, {::Platform::SwizzleZ, ::Platform::SwizzleY, ::Platform::SwizzleX, ::Platform::SwizzleW}},
            width,
            height,
            nullptr};
        size_t imageSize = 0, memorySize = 0;
        EXPECT_EQ(Dev(0)->GetPresentableImageSizes(info, &imageSize, &memorySize), ::Platform::Success);
        places.emplace_back(imageSize / 8 + 1);
        places.emplace_back(memorySize / 8 + 1);
        ::Platform::Image* image = nullptr;
        ::Platform::GpuMemory* memory = nullptr;
        EXPECT_EQ(Dev(0)->CreatePresentableImage(info, places[places.size() - 2].data(), places.back().data(), &image,
                                                 &memory),
                  ::Platform::Success);
        images.emplace_back(image, memory);
        return *image;
    }
    uint32_t Owner(uint32_t source, uint32_t* type = nullptr) const {
        return KmtSourceOwner(real->GetAdapter(0)->AdapterHandle(), source, type);
    }
    std::vector<std::vector<uint64_t>> places;
    std::vector<std::pair<::Platform::Image*, ::Platform::GpuMemory*>> images;
};

TEST_F(FullscreenTest, OwnershipTakesTheSourceSetsTheModeAndIsGivenBack) {
    const uint32_t escapes = KmtEscapeCount();
    ASSERT_EQ(At(0)->TakeFullscreenOwnership(Image(640, 480)), ::Platform::Success);
    EXPECT_TRUE(At(0)->OwnsFullscreen());
    uint32_t type = 0;
    EXPECT_EQ(Owner(0, &type), real->GetAdapter(0)->DeviceHandle());
    EXPECT_EQ(type, KMT_VIDPNSOURCEOWNER_EXCLUSIVE);
    EXPECT_EQ(KmtDisplayModeCalls(), 1u) << "the image is scanned out";
    ASSERT_EQ(KmtEscapeCount(), escapes + 3) << "no display state of its own for an eight-bit mode";
    KmtEscape flag{}, state{}, mode{};
    ASSERT_TRUE(KmtGetEscape(escapes, &flag));
    ASSERT_TRUE(KmtGetEscape(escapes + 1, &state));
    ASSERT_TRUE(KmtGetEscape(escapes + 2, &mode));
    EXPECT_EQ(flag.code, 0x1000503u);
    EXPECT_EQ(state.code, 0x1001403u);
    EXPECT_EQ(mode.code, 0x1001003u);
    EXPECT_EQ(At(0)->TakeFullscreenOwnership(Image(640, 480)), ::Platform::ErrorPresentationNotPossible)
        << "taken twice";
    ASSERT_EQ(At(0)->WaitForVerticalBlank(), ::Platform::Success) << "the owner waits though the desktop is composed";

    ASSERT_EQ(At(0)->ReleaseFullscreenOwnership(), ::Platform::Success);
    EXPECT_FALSE(At(0)->OwnsFullscreen());
    EXPECT_EQ(Owner(0), 0u);
    EXPECT_EQ(KmtEscapeCount(), escapes + 5) << "the kernel driver is told full screen is given up";
    EXPECT_EQ(At(0)->ReleaseFullscreenOwnership(), ::Platform::ErrorPresentationNotPossible) << "released twice";
    EXPECT_EQ(At(0)->WaitForVerticalBlank(), ::Platform::ErrorUnavailable);
}

TEST_F(FullscreenTest, TheOwnerSetsTheGammaRampOfItsSource) {
    std::vector<float> ramp(KMT_GAMMARAMP_FLOAT_SIZE / sizeof(float));
    for (size_t i = 0; i < ramp.size(); ++i) {
        ramp[i] = static_cast<float>(i % 1025) / 1024.0f;
    }
    EXPECT_EQ(At(1)->SetGammaRamp(ramp.data()), ::Platform::ErrorUnavailable) << "without ownership";
    ASSERT_EQ(At(1)->TakeFullscreenOwnership(Image(800, 600)), ::Platform::Success);
    ASSERT_EQ(At(1)->SetGammaRamp(ramp.data()), ::Platform::Success);
    std::vector<float> seen(ramp.size());
    ASSERT_EQ(KmtGammaRamp(real->GetAdapter(0)->AdapterHandle(), 1, seen.data(), KMT_GAMMARAMP_FLOAT_SIZE),
              KMT_GAMMARAMP_FLOAT_SIZE);
    EXPECT_EQ(seen, ramp);
    EXPECT_EQ(KmtGammaRamp(real->GetAdapter(0)->AdapterHandle(), 0, nullptr, 0), 0u) << "the other source keeps none";
    EXPECT_EQ(At(1)->SetGammaRamp(nullptr), ::Platform::ErrorInvalidPointer);
    ASSERT_EQ(At(1)->ReleaseFullscreenOwnership(), ::Platform::Success);
}

TEST_F(FullscreenTest, RefusedOrFailedOwnershipLeavesTheSourceFree) {
    EXPECT_EQ(At(0)->TakeFullscreenOwnership(Image(800, 600)), ::Platform::ErrorScreenModeMismatch)
        << "the second desktop's size on the first";
    EXPECT_EQ(At(2)->TakeFullscreenOwnership(Image(768, 1024)), ::Platform::ErrorPresentationNotPossible)
        << "another maker's screen has no device of ours";
    KmtFailNextCall("D3DKMTGetDeviceState", 0xC0000001u);
    EXPECT_EQ(At(1)->TakeFullscreenOwnership(Image(800, 600)), ::Platform::ErrorPresentationNotPossible);
    KmtFailNextCall("D3DKMTSetDisplayMode", 0xC0000001u);
    EXPECT_LT(At(1)->TakeFullscreenOwnership(Image(800, 600)), 0);
    EXPECT_FALSE(At(1)->OwnsFullscreen());
    EXPECT_EQ(Owner(1), 0u) << "a failed mode set gives the source back";
    ASSERT_EQ(At(1)->TakeFullscreenOwnership(Image(800, 600)), ::Platform::Success)
        << "and the exclusive mode is free again";
    ASSERT_EQ(At(1)->ReleaseFullscreenOwnership(), ::Platform::Success);
}

} // namespace
