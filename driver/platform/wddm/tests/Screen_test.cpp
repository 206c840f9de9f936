// Screens of the Windows platform over the simulated kernel driver and the
// Windows layer's display configuration: two desktops of the maker's GPU
// and one of another maker's adapter (one the platform does not take),
// turned a quarter.
#include "DeviceFixture.h"
#include "FillQueue.h"
#include "ScreenList.h"
#include "d3dkmthk.h"
#include "kmt/KmtControl.h"
#include "core/GpuMemory.h"
#include "core/Image.h"
#include "wddm/Adapter.h"
#include "core/CmdAllocator.h"
#include "core/CmdBuffer.h"
#include "core/Queue.h"
#include "wddm/GpuMemory.h"
#include "wddm/Queue.h"
#include "wddm/SwapChain.h"
#include "core/Fence.h"
#include "wddm/PresentableImages.h"
#include "wddm/Screen.h"
#include "wddm/DisplayModes.h"
#include "core/Formats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace wddmtest;
using ::Platform::Result;

// Opens the platform over the three desktops but lists no screens. A test calls List() itself, so
// it can first look at the platform's state or count screens without making them.
class ScreenTest : public RealDeviceTest {
protected:
    // The machine and system descriptions are set before Open, which brings the platform up. Os()
    // is called from here and not from a constructor, so the override of a derived fixture is the
    // one that answers.
    void SetUp() override {
        machineExtra = kThreeDesktops;
        osJson = Os();
        // Two adapters are given, in the order of the gpu numbers of the displays: the first
        // becomes Dev(0), the second is refused, which leaves the third desktop on an adapter
        // without a platform device.
        ASSERT_EQ(Open({AdapterJson(GpuJson(141, 1), true), R"({"badChecksum": true})"}), ::Platform::Success);
        ASSERT_EQ(real->LoadDwmEntries(), ::Platform::Success);
        ASSERT_EQ(real->AdapterCount(), 1u) << "the other maker's adapter is not the platform's";
    }
    // The screens are destroyed while the platform that listed them is still open. Entries already
    // set to null are skipped, so a test that destroys a screen by hand has to clear its entry.
    void TearDown() override {
        screenList.Destroy();
        RealDeviceTest::TearDown();
    }
    // The hook for a fixture that wants another operating system description; it is read once,
    // before the platform opens, so it cannot change during a test.
    virtual std::string Os() const { return ""; }
    // Every screen, into storage of the platform's screen size.
    uint32_t List() { return screenList.Take(*real); }
    // Valid only after List(), because the vector of screens is empty until then. Inside the
    // fixtures this name hides the namespace's At template, which is why packet reads in the tests
    // are written wddmtest::At.
    Wddm::Screen* At(uint32_t i) const {
        return Wddm::Screen::Of(static_cast<::Platform::IScreen*>(screenList.screens[i]));
    }

    // Holds both the screens and the memory they were made in, so it has to live until they are
    // destroyed; as a member of the fixture it outlasts TearDown.
    ScreenList screenList;
};

// Checks the order of the listing, the identity of each screen and the cost of listing: one more
// open kernel adapter, held for as long as the other maker's screen lives.
TEST_F(ScreenTest, EveryActivePathIsAScreenOfItsAdapterAndSource) {
    EXPECT_EQ(real->GetScreenObjectSize(), sizeof(Wddm::Screen));
    uint32_t counted = 0;
    ASSERT_EQ(real->GetScreens(&counted, nullptr, nullptr), ::Platform::Success);
    EXPECT_EQ(counted, 3u) << "counted without making any";
    // The baseline is read after the counting call and before the listing, so the difference of
    // one below belongs to making the screens.
    const uint32_t opened = KmtOpenAdapterCount();
    ASSERT_EQ(List(), 3u);
    // Sources are numbered within an adapter and targets are not restarted here: the third desktop
    // is source 0 again, on its own adapter, but target 2. A source number alone therefore does
    // not identify a screen.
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

    // Starts at 99 so that the zero checked below must have been written by the call.
    uint32_t none = 99;
    EXPECT_EQ(real->EnumerateScreens(&none, 1, nullptr, nullptr), ::Platform::Success);
    EXPECT_EQ(none, 0u) << "no path is driven by a second GPU";
    // Destroyed by hand to see the adapter closed. The entry is cleared in the next line, or
    // TearDown would destroy the same screen a second time.
    At(2)->Destroy();
    screenList.screens[2] = nullptr;
    EXPECT_EQ(KmtOpenAdapterCount(), opened) << "and closed it again";
}

// Reads the second screen and then the third into the same structure, so values of the first read
// that no longer hold must be overwritten by the second.
TEST_F(ScreenTest, PropertiesNameTheMonitorGammaAndRotation) {
    ASSERT_EQ(List(), 3u);
    auto props = std::make_unique<Wddm::ScreenProperties>();
    ASSERT_EQ(At(1)->GetProperties(props.get()), ::Platform::Success);
    EXPECT_EQ(props->sourceId, 1u);
    EXPECT_EQ(props->device, Dev(0));
    EXPECT_STREQ(props->gdiName, "\\\\.\\DISPLAY2");
    // The point (700, 10) lies in the second desktop, which spans x from 640 up to 1440. With
    // MONITOR_DEFAULTTONULL a point outside every monitor would give null and not the nearest one.
    EXPECT_EQ(props->monitor, MonitorFromPoint({700, 10}, MONITOR_DEFAULTTONULL));
    EXPECT_EQ(props->left, 640);
    EXPECT_EQ(props->width, 800u);
    EXPECT_EQ(props->height, 600u);
    EXPECT_EQ(props->rotation, 0u);
    EXPECT_FALSE(props->gammaScaleSupported || props->gammaOffsetSupported);
    EXPECT_EQ(props->gammaPointCount, 1024u);
    EXPECT_EQ(props->gammaPoints[0], 0.0f);
    // The 1024 points are spaced evenly by 1/1023, so that the first is exactly 0 and the last
    // exactly 1; point 512 is about 0.5005 and not one half.
    EXPECT_FLOAT_EQ(props->gammaPoints[512], 512.0f / 1023.0f);
    EXPECT_EQ(props->gammaPoints[1023], 1.0f);
    EXPECT_FALSE(props->compositionOffFlags[0] || props->compositionOffFlags[1]) << "the desktop is composed";

    ASSERT_EQ(At(2)->GetProperties(props.get()), ::Platform::Success);
    // The pointer still held Dev(0) from the read before, so null here has to be stored and cannot
    // simply be left alone.
    EXPECT_EQ(props->device, nullptr);
    EXPECT_EQ(props->rotation, 1u) << "turned a quarter";
    EXPECT_EQ(props->left, 1440);
    EXPECT_EQ(At(0)->GetProperties(nullptr), ::Platform::ErrorInvalidPointer);
}

// With composition on and no full-screen ownership both calls are refused before they reach the
// kernel: no wait is recorded, and the caller's line keeps the 7 it started with.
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

// The reverse of the composed case: without composition no ownership is needed, and even the
// screen that has no platform device can wait and read its line.
TEST_F(UncomposedScreenTest, BlanksAndLinesComeFromTheScreensSource) {
    ASSERT_EQ(List(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(At(i)->WaitForVerticalBlank(), ::Platform::Success) << i;
        // Starts at -2, one below the lowest value accepted, so a call that reports success
        // without writing the line is caught.
        int32_t line = -2;
        ASSERT_EQ(At(i)->GetScanLine(&line), ::Platform::Success) << i;
        EXPECT_GE(line, -1) << i;
        // Lines are counted along the mode as it is scanned, before any turning: the third screen
        // is turned to 768 x 1024 but still stays below 768. The same bound also covers the first
        // screen, whose mode has 480 lines.
        EXPECT_LT(line, i == 1 ? 600 : 768) << i;
    }
    // Three calls give exactly three waits, so reading the scan line adds none, and wait i in the
    // log belongs to screen i.
    ASSERT_EQ(KmtVerticalBlankWaitCount(), 3u);
    // The third display's description names no rate, and 60 Hz is what it then gets.
    const uint32_t refresh[] = {100, 50, 60};
    for (uint32_t i = 0; i < 3; ++i) {
        KmtVerticalBlankWait wait{};
        ASSERT_TRUE(KmtGetVerticalBlankWait(i, &wait));
        EXPECT_EQ(wait.source, At(i)->SourceId()) << i;
        EXPECT_EQ(wait.refreshHz, refresh[i]) << i;
        // The first two screens wait through the handles the platform's adapter already has. The
        // third cannot, so its wait names an adapter with device 0.
        if (i < 2) {
            EXPECT_EQ(wait.adapter, real->GetAdapter(0)->AdapterHandle()) << i;
            EXPECT_EQ(wait.device, real->GetAdapter(0)->DeviceHandle()) << i;
        } else {
            EXPECT_EQ(wait.device, 0u) << "no kernel device of another maker's adapter";
        }
    }
    auto props = std::make_unique<Wddm::ScreenProperties>();
    ASSERT_EQ(At(0)->GetProperties(props.get()), ::Platform::Success);
    // Both flags are set here and both are clear on the composed desktop, so together the two
    // tests show that they follow the state of composition.
    EXPECT_TRUE(props->compositionOffFlags[0] && props->compositionOffFlags[1]);
    EXPECT_EQ(At(0)->GetScanLine(nullptr), ::Platform::ErrorInvalidPointer);
}

// Full-screen ownership of a source with an image of its mode's size, made
// by the device of the screen.
class FullscreenTest : public ScreenTest {
protected:
    // The exclusive-mode mutexes are opened and the device is initialised and finalised before a
    // test takes ownership or makes an image. The screens are listed here, so these tests can use
    // At() at once.
    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_EQ(real->OpenExclusiveModeMutexes(), ::Platform::Success);
        ASSERT_EQ(Dev(0)->CommitSettingsAndInit(), ::Platform::Success);
        ::Platform::DeviceFinalizeInfo finalize{};
        finalize.requestedEngines[::Platform::EngineTypeUniversal] = 1;
        ASSERT_EQ(Dev(0)->Finalize(finalize), ::Platform::Success);
        ASSERT_EQ(List(), 3u);
    }
    // Images go first, each before the memory bound to it, and the screens and the device follow
    // in the base fixture. A test therefore gives full screen back itself before it ends, while
    // the image on the source still exists.
    void TearDown() override {
        for (auto& [image, memory] : images) {
            image->Destroy();
            memory->Destroy();
        }
        ScreenTest::TearDown();
    }
    // A windowed image: no flags and no screen in the last field. Its size alone decides whether a
    // screen takes it for full screen, and it cannot be flipped afterwards because it names no
    // screen.
    const ::Platform::Image& Image(uint32_t width, uint32_t height) {
        const Wddm::PresentableImageCreateInfo info{
            0,
            ::Platform::ImageUsageColorTarget,
            {32, {::Platform::SwizzleZ, ::Platform::SwizzleY, ::Platform::SwizzleX, ::Platform::SwizzleW}},
            width,
            height,
            nullptr};
        return *Made(info);
    }
    // A presentable image with its memory, destroyed with the fixture.
    ::Platform::Image* Made(const Wddm::PresentableImageCreateInfo& info) {
        // Creation takes two steps: the device first tells how much room the image and memory
        // objects need, then constructs both in storage the caller provides. The same info goes to
        // both calls, so that the sizes fit what is made.
        size_t imageSize = 0, memorySize = 0;
        EXPECT_EQ(Dev(0)->GetPresentableImageSizes(info, &imageSize, &memorySize), ::Platform::Success);
        // Dividing by 8 and adding 1 gives enough 64-bit words for any size, 20 bytes becoming 3
        // words, and keeps the storage aligned to 8. Growth of the outer vector moves the inner
        // vectors but not their buffers, so objects made earlier stay where they are.
        places.emplace_back(imageSize / 8 + 1);
        places.emplace_back(memorySize / 8 + 1);
        ::Platform::Image* image = nullptr;
        ::Platform::GpuMemory* memory = nullptr;
        // The last two entries of places are the ones just added: the image's storage is next to
        // last and the memory's is last. The pointers are taken after both were added.
        EXPECT_EQ(Dev(0)->CreatePresentableImage(info, places[places.size() - 2].data(), places.back().data(), &image,
                                                 &memory),
                  ::Platform::Success);
        // A failed creation is not recorded, so TearDown does not meet a null image; the caller
        // gets the null and has to check for it.
        if (image != nullptr) {
            images.emplace_back(image, memory);
        }
        return image;
    }
    // Gives the kernel device that owns a source of the platform's adapter, or 0 when the source
    // is free. The type is written for callers that pass a place for it.
    uint32_t Owner(uint32_t source, uint32_t* type = nullptr) const {
        return KmtSourceOwner(real->GetAdapter(0)->AdapterHandle(), source, type);
    }
    // The storage of the images and their memory objects. It is not released until the fixture
    // itself goes, after TearDown has destroyed what lives in it.
    std::vector<std::vector<uint64_t>> places;
    // Each image with the memory bound to it, in the order of making; TearDown destroys both
    // halves of a pair.
    std::vector<std::pair<::Platform::Image*, ::Platform::GpuMemory*>> images;
};

// Follows one whole cycle of ownership and checks it from both sides: what the screen says of
// itself, and what the simulated kernel recorded as owner, mode calls and escapes.
TEST_F(FullscreenTest, OwnershipTakesTheSourceSetsTheModeAndIsGivenBack) {
    // The escapes of the test are counted from here: three after taking, which are then read by
    // position and so must come in that order, and five after giving back.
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
    // Ownership does not nest. The refused second take leaves the first in force, as the wait and
    // the single successful release after it show.
    EXPECT_EQ(At(0)->TakeFullscreenOwnership(Image(640, 480)), ::Platform::ErrorPresentationNotPossible)
        << "taken twice";
    ASSERT_EQ(At(0)->WaitForVerticalBlank(), ::Platform::Success) << "the owner waits though the desktop is composed";

    ASSERT_EQ(At(0)->ReleaseFullscreenOwnership(), ::Platform::Success);
    EXPECT_FALSE(At(0)->OwnsFullscreen());
    EXPECT_EQ(Owner(0), 0u);
    // The refused take, the wait and the release together add two escapes to the three of taking.
    EXPECT_EQ(KmtEscapeCount(), escapes + 5) << "the kernel driver is told full screen is given up";
    EXPECT_EQ(At(0)->ReleaseFullscreenOwnership(), ::Platform::ErrorPresentationNotPossible) << "released twice";
    // Permission to wait on the composed desktop ends with ownership, so the call is refused again
    // as it was before full screen was taken.
    EXPECT_EQ(At(0)->WaitForVerticalBlank(), ::Platform::ErrorUnavailable);
}

// What a debug layer stands in front of a screen or an image: each
// operation goes to the object below unchanged, and the base is the one
// below every layer.
class ForwardingScreen final : public ::Platform::IScreen {
public:
    // The layer only borrows the screen below. In the test it lives on the stack, and the listed
    // screen stays in the fixture's list to be destroyed there.
    explicit ForwardingScreen(::Platform::IScreen* next) : next_(next) {}
    // Passes on like the other operations, so calling it would destroy the listed screen and leave
    // the fixture with a stale entry; the test does not call it.
    void Destroy() override { next_->Destroy(); }
    Result GetProperties(::Platform::ScreenProperties* out) const override { return next_->GetProperties(out); }
    Result GetModeList(uint32_t* count, ::Platform::ScreenDisplayMode* modes) const override {
        return next_->GetModeList(count, modes);
    }
    Result GetSupportedFormats(uint32_t* count, ::Platform::SwizzledFormat* formats) const override {
        return next_->GetSupportedFormats(count, formats);
    }
    Result TakeFullscreenOwnership(const ::Platform::IImage& image) override {
        return next_->TakeFullscreenOwnership(image);
    }
    Result ReleaseFullscreenOwnership() override { return next_->ReleaseFullscreenOwnership(); }
    Result SetGammaRamp(const void* control) const override { return next_->SetGammaRamp(control); }
    Result CheckKmdMode(uint32_t modeClass, uint32_t width, uint32_t height,
                        const ::Platform::SwizzledFormat& format) const override {
        return next_->CheckKmdMode(modeClass, width, height, format);
    }
    Result GetColorSpaceProperties(::Platform::ColorSpaceProperties* out) override {
        return next_->GetColorSpaceProperties(out);
    }
    Result SetColorSpace(const ::Platform::ColorSpaceRequest& request) override {
        return next_->SetColorSpace(request);
    }
    Result WaitForVerticalBlank() const override { return next_->WaitForVerticalBlank(); }
    Result GetScanLine(int32_t* line) const override { return next_->GetScanLine(line); }
    ::Platform::IScreen* BaseScreen() override { return next_->BaseScreen(); }
    // Asking the next object for its base, instead of returning that object, lets the call pass
    // through a stack of several layers to the lowest. The const form has to do the same, for
    // callers that hold a const screen.
    const ::Platform::IScreen* BaseScreen() const override { return next_->BaseScreen(); }

private:
    ::Platform::IScreen* next_;
};

// The counterpart for images. The platform has to reach the real image through BaseImage(), since
// a layer is no ::Platform::Image and must not be cast to one.
class ForwardingImage final : public ::Platform::IImage {
public:
    explicit ForwardingImage(::Platform::IImage* next) : next_(next) {}
    // Does nothing, because the image below belongs to the fixture's list and is destroyed in
    // TearDown; passing the call on would destroy it twice.
    void Destroy() override {}
    Result GetGpuMemoryRequirements(::Platform::GpuMemoryRequirements* out) const override {
        return next_->GetGpuMemoryRequirements(out);
    }
    Result BindGpuMemory(::Platform::IGpuMemory* memory, uint64_t offset) override {
        return next_->BindGpuMemory(memory, offset);
    }
    const ::Platform::ImageLayoutSummary& GetMemoryLayout() const override { return next_->GetMemoryLayout(); }
    Result GetSubresourceLayout(const ::Platform::SubresId& id, ::Platform::SubresourceLayout* out) const override {
        return next_->GetSubresourceLayout(id, out);
    }
    ::Platform::Image* BaseImage() override { return next_->BaseImage(); }
    const ::Platform::Image* BaseImage() const override { return next_->BaseImage(); }

private:
    ::Platform::IImage* next_;
};

// Checks that the platform finds its own objects below a layer: the screen by calls passed down
// and by Screen::Of, the image by its base.
TEST_F(FullscreenTest, ALayersScreenIsReadThroughItsBaseAndOwnedWithTheImageBelow) {
    auto* listed = static_cast<::Platform::IScreen*>(screenList.screens[0]);
    ForwardingScreen layered(listed);
    // A direct cast of the layer would treat it as a Wddm::Screen, which it is not. Of() has to
    // give the listed screen itself, and null for null.
    EXPECT_EQ(Wddm::Screen::Of(&layered), At(0));
    EXPECT_EQ(Wddm::Screen::Of(static_cast<::Platform::IScreen*>(nullptr)), nullptr);
    // The platform's general structure is used here, not the Wddm one of the other tests, since
    // that is the type the interface's GetProperties takes.
    auto props = std::make_unique<::Platform::ScreenProperties>();
    ::Platform::IScreen& screen = layered;
    ASSERT_EQ(screen.GetProperties(props.get()), ::Platform::Success);
    EXPECT_STREQ(props->gdiName, "\\\\.\\DISPLAY1");
    EXPECT_EQ(props->device, Dev(0));

    // The image is one of a layer too: the screen scans out the one below.
    ForwardingImage small(const_cast<::Platform::Image*>(&Image(320, 240)));
    // The layer has no size of its own, so comparing 320 x 240 with the mode of 640 x 480 is
    // possible only on the image below. The refusal takes no ownership, and the next image can
    // succeed.
    EXPECT_EQ(screen.TakeFullscreenOwnership(small), ::Platform::ErrorScreenModeMismatch)
        << "the size is the image's below";
    // The cast is needed because Image() returns a const reference while the layer takes a pointer
    // it may change the image through; the object itself was not made const.
    ForwardingImage fitting(const_cast<::Platform::Image*>(&Image(640, 480)));
    ASSERT_EQ(screen.TakeFullscreenOwnership(fitting), ::Platform::Success);
    EXPECT_TRUE(At(0)->OwnsFullscreen());
    EXPECT_EQ(Owner(0), real->GetAdapter(0)->DeviceHandle());
    EXPECT_EQ(screen.WaitForVerticalBlank(), ::Platform::Success);
    ASSERT_EQ(screen.ReleaseFullscreenOwnership(), ::Platform::Success);
    EXPECT_EQ(Owner(0), 0u);
    EXPECT_EQ(screen.ReleaseFullscreenOwnership(), ::Platform::ErrorPresentationNotPossible);
}

// The ramp needs ownership of its source and reaches the kernel unchanged. The second source is
// used so that a ramp sent to source 0 by mistake would show.
TEST_F(FullscreenTest, TheOwnerSetsTheGammaRampOfItsSource) {
    // The size constant is in bytes, hence the division; the screen is handed a bare pointer and
    // no length, so the caller has to provide the full ramp.
    std::vector<float> ramp(KMT_GAMMARAMP_FLOAT_SIZE / sizeof(float));
    for (size_t i = 0; i < ramp.size(); ++i) {
        // Values climb from 0 to 1 over 1025 entries and start again: entry 512 is 0.5, entry 1024
        // is 1 and entry 1025 is 0. Steps of 1/1024 are exact in a float, so the ramp read back
        // can be compared for equality.
        ramp[i] = static_cast<float>(i % 1025) / 1024.0f;
    }
    EXPECT_EQ(At(1)->SetGammaRamp(ramp.data()), ::Platform::ErrorUnavailable) << "without ownership";
    ASSERT_EQ(At(1)->TakeFullscreenOwnership(Image(800, 600)), ::Platform::Success);
    ASSERT_EQ(At(1)->SetGammaRamp(ramp.data()), ::Platform::Success);
    std::vector<float> seen(ramp.size());
    ASSERT_EQ(KmtGammaRamp(real->GetAdapter(0)->AdapterHandle(), 1, seen.data(), KMT_GAMMARAMP_FLOAT_SIZE),
              KMT_GAMMARAMP_FLOAT_SIZE);
    EXPECT_EQ(seen, ramp);
    // Null with length 0 just asks for the size of the stored ramp, and 0 means that the source
    // has none.
    EXPECT_EQ(KmtGammaRamp(real->GetAdapter(0)->AdapterHandle(), 0, nullptr, 0), 0u) << "the other source keeps none";
    // Asked while ownership is held, so the refusal is about the pointer and not about ownership.
    EXPECT_EQ(At(1)->SetGammaRamp(nullptr), ::Platform::ErrorInvalidPointer);
    ASSERT_EQ(At(1)->ReleaseFullscreenOwnership(), ::Platform::Success);
}

// Goes through the ways of not getting full screen, from checks made beforehand to a failure
// halfway, and ends with a successful take that would not be possible if one of them had left
// something held.
TEST_F(FullscreenTest, RefusedOrFailedOwnershipLeavesTheSourceFree) {
    EXPECT_EQ(At(0)->TakeFullscreenOwnership(Image(800, 600)), ::Platform::ErrorScreenModeMismatch)
        << "the second desktop's size on the first";
    // The size 768 x 1024 fits the desktop as it is turned, so the mismatch of the case above
    // cannot be the reason for this refusal.
    EXPECT_EQ(At(2)->TakeFullscreenOwnership(Image(768, 1024)), ::Platform::ErrorPresentationNotPossible)
        << "another maker's screen has no device of ours";
    // The failure is set for one call. It is used up by the take that follows, so the later steps
    // see the device in order again.
    KmtFailNextCall("D3DKMTGetDeviceState", 0xC0000001u);
    EXPECT_EQ(At(1)->TakeFullscreenOwnership(Image(800, 600)), ::Platform::ErrorPresentationNotPossible);
    KmtFailNextCall("D3DKMTSetDisplayMode", 0xC0000001u);
    // Any negative result is accepted, since what matters here is that the take fails and what
    // state it leaves.
    EXPECT_LT(At(1)->TakeFullscreenOwnership(Image(800, 600)), 0);
    EXPECT_FALSE(At(1)->OwnsFullscreen());
    EXPECT_EQ(Owner(1), 0u) << "a failed mode set gives the source back";
    // By the time the mode is set the source has already been taken, so the failure has to undo
    // that. Taking the same screen once more is the proof that nothing of the failed attempt
    // remains.
    ASSERT_EQ(At(1)->TakeFullscreenOwnership(Image(800, 600)), ::Platform::Success)
        << "and the exclusive mode is free again";
    ASSERT_EQ(At(1)->ReleaseFullscreenOwnership(), ::Platform::Success);
}

// The swizzle reads red from the third component and blue from the first, the order of BGRA; pixel
// values in the tests are therefore written as 0xAARRGGBB.
constexpr ::Platform::SwizzledFormat kBgra8{
    32, {::Platform::SwizzleZ, ::Platform::SwizzleY, ::Platform::SwizzleX, ::Platform::SwizzleW}};
// Differs from the eight-bit format in its format number alone, so a comparison of swizzles does
// not tell the two apart.
constexpr ::Platform::SwizzledFormat kBgra10{
    42, {::Platform::SwizzleZ, ::Platform::SwizzleY, ::Platform::SwizzleX, ::Platform::SwizzleW}};

// Equal means the same format number and the same four swizzle bytes, one for each channel.
bool Same(const ::Platform::SwizzledFormat& a, const ::Platform::SwizzledFormat& b) {
    return a.format == b.format && std::memcmp(a.swizzle, b.swizzle, 4) == 0;
}

// The first source (640 x 480 at 100 Hz) offers its size at 100 and 60 Hz in
// eight and ten bits, the eight-bit ones with their sRGB twin; the kernel's
// palettised mode and the mode the monitor does not vouch for are left out.
TEST_F(ScreenTest, AScreensModesAreItsSourcesWithTheirSrgbTwins) {
    ASSERT_EQ(List(), 3u);
    const uint32_t srgb = Formats::ToSrgb(32);
    ASSERT_EQ(Formats::ToSrgb(42), 0u) << "ten-bit formats have no sRGB form";
    uint32_t count = 0;
    ASSERT_EQ(At(0)->GetModeList(&count, nullptr), ::Platform::Success);
    // Two rates times three formats: eight bits, its sRGB twin and ten bits, which has no twin.
    ASSERT_EQ(count, 6u);
    std::vector<Wddm::ScreenMode> modes(count);
    ASSERT_EQ(At(0)->GetModeList(&count, modes.data()), ::Platform::Success);
    struct Expected {
        uint32_t format;
        uint32_t hz;
    } expected[] = {{32, 100}, {srgb, 100}, {42, 100}, {32, 60}, {srgb, 60}, {42, 60}};
    for (uint32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(modes[i].width, 640u);
        EXPECT_EQ(modes[i].height, 480u);
        EXPECT_EQ(modes[i].format.format, expected[i].format);
        EXPECT_EQ(modes[i].refreshHz, expected[i].hz);
        EXPECT_EQ(modes[i].flags, 0u);
        EXPECT_EQ(std::memcmp(modes[i].format.swizzle, kBgra8.swizzle, 4), 0);
    }
    // Room for five when six are needed: the call fails, but it raises the count, so the caller
    // can allocate again and repeat without a separate query.
    uint32_t few = 5;
    EXPECT_EQ(At(0)->GetModeList(&few, modes.data()), ::Platform::ErrorInvalidMemorySize);
    EXPECT_EQ(few, 6u) << "and the count needed";
    EXPECT_EQ(At(0)->GetModeList(nullptr, nullptr), ::Platform::ErrorInvalidPointer);

    ::Platform::SwizzledFormat formats[3] = {};
    uint32_t formatCount = 3;
    ASSERT_EQ(At(0)->GetSupportedFormats(&formatCount, formats), ::Platform::Success);
    // Six modes reduce to three formats, each listed once in the order in which the modes first
    // show it.
    ASSERT_EQ(formatCount, 3u);
    EXPECT_TRUE(Same(formats[0], kBgra8));
    EXPECT_EQ(formats[1].format, srgb);
    EXPECT_TRUE(Same(formats[2], kBgra10));
    formatCount = 2;
    // Unlike the mode list, a short array here leaves the number of formats written, 2, and not
    // the number needed; the caller cannot size a second call from it.
    EXPECT_EQ(At(0)->GetSupportedFormats(&formatCount, formats), -96);
    EXPECT_EQ(formatCount, 2u) << "the count so far";

    ASSERT_EQ(At(2)->GetModeList(&count, nullptr), ::Platform::Success) << "another maker's screen too";
    // For the turned screen width and height are swapped, so 1024 x 768 is offered as 768 x 1024.
    EXPECT_EQ(count, 2u * 3u) << "768 x 1024 (turned) and 640 x 480 at 60 Hz, eight bits with twins and ten";
}

// An adapter whose kernel driver lists modes of its own: they follow the
// operating system's, flagged, even where one is the same mode, each once;
// ten-bit ARGB codes of the driver's list (31) are left out.
class DriverModeScreenTest : public ScreenTest {
protected:
    // Opens a machine of its own and so does not call the base SetUp, which would open the other
    // one first. The base TearDown still applies and destroys what a test listed.
    void SetUp() override {
        machineExtra = R"("gpus": [{}], "displays": [
          {"gpu": 0, "position": {"x": 0, "y": 0}, "current": {"width": 640, "height": 480, "refreshHz": 100}}])";
        // Six driver modes: one equal to the current mode, one given twice, one in the format that
        // is left out, and two in formats named by their codes. The entry without a rate is
        // expected at 60 Hz below.
        ASSERT_EQ(Open({R"({"interface": "gpuva", "gpus": [{"familyId": 141, "revisionId": 1}], "driverModes": [
                            {"width": 640, "height": 480, "refreshHz": 100}, {"width": 720, "height": 400},
                            {"width": 720, "height": 400}, {"width": 640, "height": 480, "format": 31},
                            {"width": 800, "height": 600, "format": 22}, {"width": 1024, "height": 768, "format": 35}]})"}),
                  ::Platform::Success);
        ASSERT_EQ(real->LoadDwmEntries(), ::Platform::Success);
    }
};

TEST_F(DriverModeScreenTest, TheKernelDriversOwnModesFollowFlagged) {
    ASSERT_EQ(List(), 1u);
    uint32_t count = 0;
    ASSERT_EQ(At(0)->GetModeList(&count, nullptr), ::Platform::Success);
    // Six modes come from the operating system. Of the driver's, 640 x 480 and 720 x 400 give two
    // each and the repeated 720 x 400 nothing, which makes four; 800 x 600 gives two and the
    // ten-bit 1024 x 768 one, which makes three.
    ASSERT_EQ(count, 6u + 4u + 3u) << "each eight-bit mode with its twin, the ten-bit one alone";
    std::vector<Wddm::ScreenMode> modes(count);
    ASSERT_EQ(At(0)->GetModeList(&count, modes.data()), ::Platform::Success);
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(modes[i].flags, 0u) << i;
    }
    // Index 6 is the first after the operating system's modes. From there the driver's come in
    // their own order with twins behind them: 6 and 7, 8 and 9, 10 and 11, then 12 alone.
    const Wddm::ScreenMode& same = modes[6];
    EXPECT_EQ(same.flags, Wddm::ScreenModeFlag::DriverMode);
    EXPECT_EQ(same.width, modes[0].width);
    EXPECT_EQ(same.refreshHz, modes[0].refreshHz);
    EXPECT_TRUE(Same(same.format, modes[0].format)) << "the operating system's mode, listed again";
    EXPECT_EQ(modes[7].format.format, Formats::ToSrgb(32));
    EXPECT_EQ(modes[8].width, 720u);
    EXPECT_EQ(modes[8].refreshHz, 60u);
    EXPECT_EQ(modes[9].flags, Wddm::ScreenModeFlag::DriverMode);
    EXPECT_EQ(modes[10].width, 800u);
    EXPECT_EQ(modes[12].format.format, 42u);
}

// The device's own listing keeps only the formats a swap chain takes (codes
// 22, 23, 24 and 35), with their rates as the kernel driver gives them.
TEST_F(DriverModeScreenTest, TheDevicesKmdModeListKeepsSwapChainFormats) {
    uint32_t count = 0;
    ASSERT_EQ(Dev(0)->GetKmdModeList(&count, nullptr), ::Platform::Success);
    // Without an array the answer is the unfiltered length, repeats included, and so an upper
    // bound: the call that fills the array lowers the count to the two modes kept. The vector is
    // sized by the first number, and entries past the second number mean nothing.
    EXPECT_EQ(count, 6u) << "every mode of the kernel driver's list";
    std::vector<Wddm::KmdMode> modes(count);
    ASSERT_EQ(Dev(0)->GetKmdModeList(&count, modes.data()), ::Platform::Success);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(modes[0].width, 800u);
    EXPECT_EQ(modes[0].format.format, 32u);
    // The fourth channel of this format carries no alpha, so it reads as one. The screen's listing
    // gives the same kernel format with its ordinary BGRA swizzle.
    EXPECT_EQ(modes[0].format.swizzle[3], ::Platform::SwizzleOne) << "X8R8G8B8";
    EXPECT_EQ(modes[0].refreshNumerator / modes[0].refreshDenominator, 60u);
    EXPECT_EQ(modes[1].format.format, 42u);
    uint32_t none = 0;
    // An array with a count of zero is an invalid argument, not a request for the length; the
    // length is asked for with a null array.
    EXPECT_EQ(Dev(0)->GetKmdModeList(&none, modes.data()), ::Platform::ErrorInvalidValue);
    EXPECT_EQ(Dev(0)->GetKmdModeList(nullptr, nullptr), ::Platform::ErrorInvalidPointer);
}

TEST_F(ScreenTest, ADeviceWhoseKernelDriverListsNoModesAnswersUnsupported) {
    uint32_t count = 7;
    // A missing driver list is told apart from an empty one by its own result. The screens of the
    // same adapter still list the operating system's modes.
    EXPECT_EQ(Dev(0)->GetKmdModeList(&count, nullptr), ::Platform::Unsupported);
}

// Full-screen presentable images made for a screen, and flips of them onto
// the screen's source through a queue the device made.
class FullscreenFlipTest : public FullscreenTest {
protected:
    // The queue is made last, because it comes from the device that the base fixture has just
    // finalised.
    void SetUp() override {
        FullscreenTest::SetUp();
        gpu.Make(Dev(0));
    }
    // The queue goes first, before the images its work refers to and before the device it was made
    // from.
    void TearDown() override {
        gpu.Destroy();
        FullscreenTest::TearDown();
    }
    // A full-screen image of the screen with its memory.
    ::Platform::Image* FullscreenImage(uint32_t screen, uint32_t width, uint32_t height,
                                       ::Platform::SwizzledFormat format = kBgra8, uint32_t flags = 0) {
        // The last field ties the image to a screen, and flips depend on it: the same image made
        // without a screen is refused. Extra flags are added to the full-screen one and do not
        // replace it.
        return Made({flags | Wddm::PresentableImageFlag::FullScreen, ::Platform::ImageUsageColorTarget, format, width,
                     height, At(screen)});
    }
    // The GPU fills the image's memory with one colour.
    void Fill(const ::Platform::Image& image, uint32_t bgra) {
        // Covers the whole memory and not just the visible rows, so the result is one even colour
        // whatever the layout of the image is.
        gpu.Fill(*image.BoundMemory(), image.BoundMemory()->Size(), bgra);
    }
    // The defaults give a flip at once: flag 1 reaches the kernel as DO_NOT_WAIT. Interval 1 with
    // flags 0 gives the plain flip that waits for the blank.
    Result Flip(const ::Platform::Image& image, uint32_t interval = 0, uint32_t flags = 1) {
        ::Platform::PresentDirectInfo info{};
        info.presentMode = ::Platform::PresentModeFullscreen;
        info.flags = flags;
        info.sourceImage = &image;
        info.syncInterval = interval;
        return gpu.queue->PresentDirect(info);
    }
    // Every pixel the source scans out, or none.
    std::vector<uint32_t> Shown(uint32_t source) const {
        const uint32_t adapter = real->GetAdapter(0)->AdapterHandle();
        uint32_t w = 0, h = 0;
        // Asked twice: without a buffer the call gives the size in bytes, which is 0 while the
        // source shows the desktop, and the second call copies the pixels. Four bytes make one
        // pixel.
        std::vector<uint32_t> pixels(KmtReadScanOut(adapter, source, &w, &h, nullptr, 0) / 4);
        KmtReadScanOut(adapter, source, nullptr, nullptr, pixels.data(), uint32_t(pixels.size() * 4));
        return pixels;
    }
    static bool AllOf(const std::vector<uint32_t>& pixels, uint32_t bgra) {
        for (uint32_t p : pixels) {
            if (p != bgra) {
                return false;
            }
        }
        // An empty read does not count as a match, or a source that scans out nothing would pass
        // for any colour.
        return !pixels.empty();
    }
    // The image must have its memory bound, as those of Made() do; the cast gives access to the
    // kernel allocation that a flip names.
    static const Wddm::GpuMemory& Memory(const ::Platform::Image& image) {
        return *static_cast<const Wddm::GpuMemory*>(image.BoundMemory());
    }

    FillQueue gpu;
};

// An image is flip-capable when the kernel driver lets its screen's source
// flip to its mode; it then keeps the driver's name for the mode. The query
// names the source, size, kernel format and stereo flag.
TEST_F(FullscreenFlipTest, FullScreenImagesCanFlipInTheModesTheirSourceTakes) {
    struct Case {
        const char* name;
        uint32_t screen, width, height;
        ::Platform::SwizzledFormat format;
        uint32_t flags;
        bool flips;
        // What the image is expected to keep from the kernel driver: 0 stands for no mode, and the
        // value is not tied to the size alone, as 640 x 480 is 1 on the first source and 5 on the
        // second.
        uint64_t modeValue;
        uint32_t kernelFormat;
    } cases[] = {
        {"the first source's mode", 0, 640, 480, kBgra8, 0, true, 1, 21},
        {"in ten bits", 0, 640, 480, kBgra10, 0, true, 2, 35},
        {"a size the source does not offer", 0, 700, 500, kBgra8, 0, false, 0, 21},
        {"the second source's smaller mode", 1, 640, 480, kBgra8, 0, true, 5, 21},
        {"stereo", 0, 640, 480, kBgra8, Wddm::PresentableImageFlag::Stereo, true, 1, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read just before the image is made, so the escape at this index is the first that its
        // creation sends. More may follow, hence the comparison with at least one.
        const uint32_t escapes = KmtEscapeCount();
        const ::Platform::Image* image = FullscreenImage(c.screen, c.width, c.height, c.format, c.flags);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->CreateInfo().flipCapable, c.flips);
        EXPECT_TRUE(image->CreateInfo().presentable);
        // The image keeps its screen even when it cannot flip, as in the case of 700 x 500.
        EXPECT_EQ(image->InternalInfo().displayObject, At(c.screen));
        EXPECT_EQ(image->InternalInfo().modeValue, c.modeValue);
        const bool stereo = (c.flags & Wddm::PresentableImageFlag::Stereo) != 0;
        // A stereo image has two array slices, one for each eye.
        EXPECT_EQ(image->CreateInfo().arraySize, stereo ? 2u : 1u);
        ASSERT_GE(KmtEscapeCount(), escapes + 1);
        KmtEscape query{};
        ASSERT_TRUE(KmtGetEscape(escapes, &query));
        ASSERT_EQ(query.code, 0x1001003u);
        // The fields are read by their byte offsets in the packet: source at 132, width at 136,
        // height at 140, format at 144 and stereo at 160. A change to the layout of the packet has
        // to be followed here.
        EXPECT_EQ(wddmtest::At<uint32_t>(query.packet, 132), At(c.screen)->SourceId());
        EXPECT_EQ(wddmtest::At<uint32_t>(query.packet, 136), c.width);
        EXPECT_EQ(wddmtest::At<uint32_t>(query.packet, 140), c.height);
        EXPECT_EQ(wddmtest::At<uint32_t>(query.packet, 144), c.kernelFormat);
        EXPECT_EQ(wddmtest::At<uint32_t>(query.packet, 160), stereo ? 1u : 0u);
    }
}

// The main road of full screen: the device's queue fills two images on the
// GPU; the first is scanned out when full screen is taken, each flip puts
// the other up, and the flips name the queue's context, the source and the
// image's allocation.
TEST_F(FullscreenFlipTest, FlipsPutWhatTheGpuDrewOnTheOwnedSource) {
    ::Platform::Image* red = FullscreenImage(0, 640, 480);
    ::Platform::Image* green = FullscreenImage(0, 640, 480);
    ASSERT_NE(red, nullptr);
    ASSERT_NE(green, nullptr);
    // Both images are filled before full screen is taken, in colours that differ, so that what the
    // source shows tells which image is up.
    Fill(*red, 0xFFFF0000u);
    Fill(*green, 0xFF00FF00u);
    EXPECT_TRUE(Shown(0).empty()) << "the desktop";
    ASSERT_EQ(At(0)->TakeFullscreenOwnership(*red), ::Platform::Success);
    EXPECT_TRUE(AllOf(Shown(0), 0xFFFF0000u)) << "the mode set scans the first image out";

    const uint32_t presents = Dev(0)->PresentCount();
    ASSERT_EQ(Flip(*green), ::Platform::Success);
    EXPECT_TRUE(AllOf(Shown(0), 0xFF00FF00u));
    ASSERT_EQ(Flip(*red, 1, 0), ::Platform::Success) << "a flip that waits for the next blank";
    EXPECT_TRUE(AllOf(Shown(0), 0xFFFF0000u));
    EXPECT_TRUE(Shown(1).empty()) << "the other source still shows the desktop";
    EXPECT_EQ(Dev(0)->PresentCount(), presents + 2);

    // Two flips for three pictures shown: the first image came up through the mode set, which is
    // not recorded as a flip.
    ASSERT_EQ(KmtFlipCount(), 2u);
    KmtFlip first{}, second{};
    ASSERT_TRUE(KmtGetFlip(0, &first));
    ASSERT_TRUE(KmtGetFlip(1, &second));
    EXPECT_EQ(first.context, static_cast<Wddm::Queue*>(gpu.queue)->ContextHandle());
    EXPECT_EQ(first.device, real->GetAdapter(0)->DeviceHandle());
    EXPECT_EQ(first.source, 0u);
    // The allocation identifies the image to the kernel, so these checks show that each flip
    // carried the right one even apart from the pixels.
    EXPECT_EQ(first.allocation, Memory(*green).FirstAllocation());
    EXPECT_EQ(first.interval, 0u);
    EXPECT_EQ(first.flags, KMT_PRESENT_FLAG_FLIP | KMT_PRESENT_FLAG_DO_NOT_WAIT);
    EXPECT_EQ(second.allocation, Memory(*red).FirstAllocation());
    EXPECT_EQ(second.interval, 1u);
    EXPECT_EQ(second.flags, KMT_PRESENT_FLAG_FLIP);

    ASSERT_EQ(At(0)->ReleaseFullscreenOwnership(), ::Platform::Success);
    EXPECT_TRUE(Shown(0).empty()) << "the desktop is back";
    // The result is positive and so not an error in the sense of the negative codes; a caller that
    // tests for less than zero goes on, and one that compares with Success has to expect it.
    EXPECT_EQ(Flip(*green), 7) << "a flip without full screen is occluded";
}

// Flips of an image whose screen the device does not drive, of a windowed
// image and of no image are refused before the kernel sees them; the present
// is reported all the same.
TEST_F(FullscreenFlipTest, FlipsOfImagesOfNoScreenOfTheDeviceAreRefused) {
    ::Platform::Image* other = FullscreenImage(2, 640, 480);
    ASSERT_NE(other, nullptr);
    const ::Platform::Image& windowed = Image(640, 480);
    // Full screen is held on the first source during the refusals below, so that missing ownership
    // cannot be their reason.
    ASSERT_EQ(At(0)->TakeFullscreenOwnership(windowed), ::Platform::Success);
    EXPECT_EQ(Flip(*other), ::Platform::ErrorPresentationNotPossible) << "another maker's screen";
    EXPECT_EQ(Flip(windowed), ::Platform::ErrorPresentationNotPossible) << "made for no screen";
    ::Platform::PresentDirectInfo none{};
    none.presentMode = ::Platform::PresentModeFullscreen;
    // The information names the mode but no image, which is a bad argument and gets another result
    // than an image that cannot be flipped.
    EXPECT_EQ(gpu.queue->PresentDirect(none), ::Platform::ErrorInvalidPointer);
    EXPECT_EQ(KmtFlipCount(), 0u);
    ASSERT_EQ(At(0)->ReleaseFullscreenOwnership(), ::Platform::Success);
}

// A ten-bit mode needs a display state of the source's own: taking full
// screen in it sets the state, giving it up sets it back.
TEST_F(FullscreenFlipTest, ATenBitModeGetsTheSourcesDisplayStateWhileHeld) {
    ::Platform::Image* deep = FullscreenImage(0, 640, 480, kBgra10);
    ASSERT_NE(deep, nullptr);
    // Collects the state values sent since the start of the test, in order. The list grows from
    // call to call: one entry after taking, two after giving back, and still two after an
    // eight-bit take.
    const auto states = [] {
        std::vector<uint32_t> sent;
        for (uint32_t i = 0; i < KmtEscapeCount(); ++i) {
            KmtEscape e{};
            if (KmtGetEscape(i, &e) && e.code == 0x3000703u) {
                sent.push_back(wddmtest::At<uint32_t>(e.packet, 132));
            }
        }
        return sent;
    };
    ASSERT_EQ(At(0)->TakeFullscreenOwnership(*deep), ::Platform::Success);
    EXPECT_EQ(states(), std::vector<uint32_t>{3u}) << "state 2 is sent as 3";
    ASSERT_EQ(At(0)->ReleaseFullscreenOwnership(), ::Platform::Success);
    // The extra parentheses keep the comma inside the braces from being read by the macro as a
    // separator of arguments.
    EXPECT_EQ(states(), (std::vector<uint32_t>{3u, 0u}));
    ASSERT_EQ(At(0)->TakeFullscreenOwnership(Image(640, 480)), ::Platform::Success);
    EXPECT_EQ(states().size(), 2u) << "an eight-bit mode needs none";
    ASSERT_EQ(At(0)->ReleaseFullscreenOwnership(), ::Platform::Success);
}

// The first display describes its colour and reports features; the second
// describes its colour spaces but no feature, so only the basic ones count.
class ColorScreenTest : public ScreenTest {
protected:
    // Replaces the machine of the base fixture with one whose three displays hang on the
    // platform's own adapter, the third without a colour record. The screens are listed here, so
    // the tests use them directly.
    void SetUp() override {
        machineExtra = R"("gpus": [{}, {}], "displays": [
          {"gpu": 0, "position": {"x": 0, "y": 0}, "current": {"width": 640, "height": 480},
           "hdr": {"minLuminance": 5, "avgLuminance": 300, "maxLuminance": 1000, "colourSpaces": 21,
                   "transfers": 133, "features": 5, "extraFeature": 1,
                   "primaries": [640, 330, 300, 600, 150, 60, 313, 329]}},
          {"gpu": 0, "position": {"x": 640, "y": 0}, "current": {"width": 800, "height": 600},
           "hdr": {"colourSpaces": 21, "transfers": 133}},
          {"gpu": 0, "position": {"x": 1440, "y": 0}, "current": {"width": 1024, "height": 768}}])";
        ASSERT_EQ(Open({AdapterJson(GpuJson(141, 1), true)}), ::Platform::Success);
        ASSERT_EQ(real->LoadDwmEntries(), ::Platform::Success);
        ASSERT_EQ(List(), 3u);
    }
    // Picks the escapes that share one outer code by the sub-code at offset 136 of the packet.
    // Starting from a given index leaves out what was sent earlier in the test.
    static std::vector<KmtEscape> EscapesOf(uint32_t sub, uint32_t since) {
        std::vector<KmtEscape> found;
        for (uint32_t i = since; i < KmtEscapeCount(); ++i) {
            KmtEscape e{};
            if (KmtGetEscape(i, &e) && e.code == 0x2000000u && wddmtest::At<uint32_t>(e.packet, 136) == sub) {
                found.push_back(e);
            }
        }
        return found;
    }
};

TEST_F(ColorScreenTest, ColourSpacePropertiesComeFromTheDisplaysRecord) {
    const uint32_t escapes = KmtEscapeCount();
    Wddm::ColorSpaceProperties props{};
    ASSERT_EQ(At(0)->GetColorSpaceProperties(&props), ::Platform::Success);
    EXPECT_EQ(props.colorSpaceFlags, 0x1u | 0x4u | 0x8u | 0x1000u | 0x2000u | 0x80000u);
    EXPECT_EQ(props.featureFlags, 0x2u | 0x4u | 0x8u);
    EXPECT_EQ(props.minLuminance, 5u);
    EXPECT_EQ(props.avgLuminance, 300u);
    EXPECT_EQ(props.maxLuminance, 1000u);
    EXPECT_EQ(props.chromaticities[0], 640u);
    EXPECT_EQ(props.chromaticities[7], 329u);
    // The repeated call is answered from what the screen kept: each of the two sub-codes was sent
    // once since the start of the test, although the properties were read twice.
    ASSERT_EQ(At(0)->GetColorSpaceProperties(&props), ::Platform::Success);
    EXPECT_EQ(EscapesOf(0x150007, escapes).size(), 1u) << "the index and the record are fetched once";
    EXPECT_EQ(EscapesOf(0x130004, escapes).size(), 1u);

    ASSERT_EQ(At(1)->GetColorSpaceProperties(&props), ::Platform::Success);
    // This display gives the same 21 and 133 as the first, so the bits it lacks, 0x4, 0x8 and
    // 0x80000, depend on the features and not on the colour spaces alone.
    EXPECT_EQ(props.colorSpaceFlags, 0x1u | 0x1000u | 0x2000u) << "no feature, no wider spaces";
    EXPECT_EQ(props.featureFlags, 0u);
    EXPECT_EQ(At(2)->GetColorSpaceProperties(&props), ::Platform::ErrorUnknown) << "a display without a record";
    EXPECT_EQ(At(0)->GetColorSpaceProperties(nullptr), ::Platform::ErrorInvalidPointer);
}

// The lowest colour-space and transfer bits pick the codes; bit 19 sends the
// request's points and luminances (green, blue, red, white), else the
// record's; the device keeps the flags that were set.
TEST_F(ColorScreenTest, SettingAColourSpaceSendsItsCodesAndPoints) {
    Wddm::ColorSpaceRequest request{};
    request.localDimmingOff = true;
    // Two colour-space bits are set, 2 and 5, to show that the lower wins: the packet carries 4
    // for bit 2, and 8 for the transfer bit 14.
    request.flags = (1u << 2) | (1u << 5) | (1u << 14) | Wddm::ColorSpaceFlag::CustomValues;
    for (uint32_t i = 0; i < 8; ++i) {
        // Eight different values, 100 to 107, so that a point sent to the wrong place shows up in
        // the packet.
        request.chromaticities[i] = 100 + i;
    }
    request.minLuminance = 7;
    request.maxLuminance = 700;
    uint32_t escapes = KmtEscapeCount();
    ASSERT_EQ(At(0)->SetColorSpace(request), ::Platform::Success);
    std::vector<KmtEscape> sent = EscapesOf(0x150062, escapes);
    ASSERT_EQ(sent.size(), 1u);
    const uint8_t* p = sent[0].packet;
    EXPECT_EQ(wddmtest::At<uint32_t>(p, 140), 0u) << "the display index";
    EXPECT_EQ(wddmtest::At<uint32_t>(p, 156), 4u);
    EXPECT_EQ(wddmtest::At<uint32_t>(p, 160), 8u);
    // The request holds pairs of x and y for red, green, blue and white: 100 and 101, 102 and 103,
    // 104 and 105, 106 and 107. The packet wants green first, so red moves to the third place and
    // white stays last.
    const uint32_t points[] = {102, 103, 104, 105, 100, 101, 106, 107};
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(wddmtest::At<uint32_t>(p, 164 + 4 * i), points[i]) << i;
    }
    EXPECT_EQ(wddmtest::At<uint32_t>(p, 196), 7u);
    EXPECT_EQ(wddmtest::At<uint32_t>(p, 200), 700u);
    EXPECT_EQ(wddmtest::At<uint32_t>(p, 204), 1000u);
    EXPECT_EQ(wddmtest::At<uint32_t>(p, 212), 1u);
    EXPECT_TRUE(sent[0].hardwareAccess);
    // The device keeps the flags as they were asked for, including bit 5, which lost the choice of
    // the colour space.
    EXPECT_EQ(Dev(0)->ColorSpaceFlags(), request.flags);

    // Clearing the request removes the custom-values bit and zeroes the points. The numbers found
    // in the packet below can therefore only come from the display's record.
    request = {};
    request.flags = 1u; // the first colour space, no transfer bit
    escapes = KmtEscapeCount();
    ASSERT_EQ(At(0)->SetColorSpace(request), ::Platform::Success);
    sent = EscapesOf(0x150062, escapes);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(wddmtest::At<uint32_t>(sent[0].packet, 156), 1u);
    EXPECT_EQ(wddmtest::At<uint32_t>(sent[0].packet, 160), 0u);
    // The record lists its primaries with red first, 640 and 330, so 300 as the first value sent
    // shows that the reordering applies to the record as well.
    EXPECT_EQ(wddmtest::At<uint32_t>(sent[0].packet, 164), 300u) << "the record's green x";
    EXPECT_EQ(wddmtest::At<uint32_t>(sent[0].packet, 196), 5u) << "the record's luminances";
    EXPECT_EQ(wddmtest::At<uint32_t>(sent[0].packet, 200), 1000u);

    escapes = KmtEscapeCount();
    EXPECT_EQ(At(2)->SetColorSpace(request), ::Platform::ErrorUnknown) << "no record";
    EXPECT_TRUE(EscapesOf(0x150062, escapes).empty());
    // The refused request changes nothing: no packet goes out, and the flags are still those of
    // the last one that succeeded.
    EXPECT_EQ(Dev(0)->ColorSpaceFlags(), 1u);
}

// A stereo mode needs an auxiliary display buffer besides: taking full
// screen places one of the size the kernel driver names in internal memory
// and sets state 3; giving it up frees it again.
TEST_F(FullscreenFlipTest, AStereoModeHoldsAnAuxiliaryDisplayBufferWhileOwned) {
    ::Platform::Image* stereo = FullscreenImage(0, 640, 480, kBgra8, Wddm::PresentableImageFlag::Stereo);
    ASSERT_NE(stereo, nullptr);
    // Read after the image was made, so the loop below sees what taking full screen sent and not
    // the query made for the image.
    const uint32_t escapes = KmtEscapeCount();
    ASSERT_EQ(At(0)->TakeFullscreenOwnership(*stereo), ::Platform::Success);
    ASSERT_NE(At(0)->AuxDisplayBuffer(), nullptr);
    // A lower bound only, as the memory may be larger than the size that was asked for.
    EXPECT_GE(At(0)->AuxDisplayBuffer()->Size(), 0x10000u);
    bool asked = false;
    // Starts at 99, a value that fails the check below if no state is sent at all.
    uint32_t state = 99;
    // Searches the log instead of reading fixed positions, so the test does not depend on how many
    // escapes a stereo take sends or in what order.
    for (uint32_t i = escapes; i < KmtEscapeCount(); ++i) {
        KmtEscape e{};
        ASSERT_TRUE(KmtGetEscape(i, &e));
        if (e.code == 0x1003003u) {
            asked = true;
            EXPECT_EQ(wddmtest::At<uint32_t>(e.packet, 136), Memory(*stereo).FirstAllocation());
        }
        if (e.code == 0x3000703u) {
            state = wddmtest::At<uint32_t>(e.packet, 132);
        }
    }
    EXPECT_TRUE(asked) << "the buffer's size comes from the kernel driver";
    EXPECT_EQ(state, 6u) << "state 3 is sent as 6";
    ASSERT_EQ(At(0)->ReleaseFullscreenOwnership(), ::Platform::Success);
    EXPECT_EQ(At(0)->AuxDisplayBuffer(), nullptr);
}

// A window class must have a procedure; this one leaves every message to the system's default
// handling.
LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

// The API's road to full screen: swap-chain presents of full-screen images
// through the queue and the swap chain's scheduler flip each image onto the
// owned source; a synchronised flip runs on the scheduler's worker and waits
// for the next blank.
TEST_F(FullscreenFlipTest, SwapChainPresentsFlipTheirImagesOntoTheSource) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = u"FlipTarget";
    RegisterClassExW(&wc);
    HWND window =
        CreateWindowExW(0, u"FlipTarget", u"", WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ::Platform::Image* blue = FullscreenImage(0, 640, 480);
    ::Platform::Image* white = FullscreenImage(0, 640, 480);
    ASSERT_NE(blue, nullptr);
    ASSERT_NE(white, nullptr);
    Fill(*blue, 0xFF0000FFu);
    Fill(*white, 0xFFFFFFFFu);
    // Blue is on the source before the first present, so the white image presented first makes a
    // visible change.
    ASSERT_EQ(At(0)->TakeFullscreenOwnership(*blue), ::Platform::Success);

    // Both rounds run under the same full-screen ownership. Each ends with blue on the source, so
    // the second begins from the same picture as the first.
    for (const bool synchronised : {false, true}) {
        SCOPED_TRACE(synchronised ? "synchronised" : "immediate");
        ::Platform::SwapChainCreateInfo info{};
        // The field has 32 bits; window handles have no more significant bits than that on 64-bit
        // Windows, so the cut loses nothing.
        info.fields[Wddm::SwapChainWindowField] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
        info.fields[Wddm::SwapChainSyncField] = synchronised ? 1 : 0;
        info.fields[7] = 2;
        // The size is asked for after the fields are set, since it is computed from them, and the
        // same info is then used to create the swap chain.
        std::vector<uint64_t> chainMemory(Wddm::SwapChain::GetPlacementSize(info, Dev(0)) / 8 + 1);
        Wddm::SwapChain* chain = nullptr;
        ASSERT_EQ(Wddm::SwapChain::Create(info, Dev(0), chainMemory.data(), &chain), ::Platform::Success);
        std::vector<uint64_t> fenceMemory(Dev(0)->GetFenceSize(nullptr) / 8 + 1);
        ::Platform::IFence* fence = nullptr;
        ASSERT_EQ(Dev(0)->CreateFence(::Platform::FenceCreateInfo{}, fenceMemory.data(), &fence), ::Platform::Success);
        const uint32_t flips = KmtFlipCount();
        for (::Platform::Image* image : {white, blue}) {
            uint32_t index = 99;
            // The fence is used again for the second image, so it is reset before each acquire; in
            // the first pass it has not been used yet.
            ASSERT_EQ(Dev(0)->ResetFences(1, &fence), ::Platform::Success);
            ASSERT_EQ(chain->AcquireNextImage({0, nullptr, fence}, &index), ::Platform::Success);
            ASSERT_EQ(gpu.queue->PresentSwapChain({::Platform::PresentModeFullscreen, image, chain, index, 0}),
                      ::Platform::Success);
            // The present may return before the flip is done, since a synchronised one runs on the
            // worker; waiting for the chain makes the pixels read next those of this image.
            ASSERT_EQ(chain->WaitIdle(), ::Platform::Success);
            EXPECT_TRUE(AllOf(Shown(0), image == white ? 0xFFFFFFFFu : 0xFF0000FFu));
        }
        ASSERT_EQ(KmtFlipCount(), flips + 2);
        KmtFlip flip{};
        // The index is the count from before the round, so this is the round's first flip, the one
        // with the white image.
        ASSERT_TRUE(KmtGetFlip(flips, &flip));
        EXPECT_EQ(flip.allocation, Memory(*white).FirstAllocation());
        EXPECT_EQ(flip.interval, synchronised ? 1u : 0u);
        EXPECT_EQ(flip.flags,
                  synchronised ? KMT_PRESENT_FLAG_FLIP : KMT_PRESENT_FLAG_FLIP | KMT_PRESENT_FLAG_DO_NOT_WAIT);
        // The fence and the chain are destroyed before their storage, which is local to the round,
        // goes out of scope.
        fence->Destroy();
        chain->Destroy();
    }
    ASSERT_EQ(At(0)->ReleaseFullscreenOwnership(), ::Platform::Success);
    DestroyWindow(window);
}

} // namespace
