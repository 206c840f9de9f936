// Desktop screens through two debug layers, both on or both off: each layer
// that wraps devices stands a decorator in front of every screen in the
// caller's storage, names its own device wrappers in the properties and
// hands the screen below the image below.
#include "LayeredPlatform.h"

#include "core/IImage.h"
#include "layers/decorators/ImageDecorator.h"
#include "layers/decorators/PlatformDecorator.h"
#include "layers/decorators/ScreenDecorator.h"

#include <gtest/gtest.h>

#include <new>

namespace {

using namespace Platform;

// The log belongs to the platform, not to a screen, because a screen's own members are gone once
// Destroy has run. Both screens write to the same log, so the destroyed count covers the two of
// them together.
struct ScreenLog {
    int destroyed = 0;
    const IImage* owned = nullptr;
    uint32_t modeCountAsked = 0;
};

// A screen of the lowest layer that names the device it was made for and one
// no layer knows, and keeps what reached it.
class RecordingScreen final : public IScreen {
public:
    RecordingScreen(ScreenLog* log, IDevice* device, IDevice* stranger, uint32_t sourceId)
        : log_(log), device_(device), stranger_(stranger), sourceId_(sourceId) {}

    // Only the destructor runs and no memory is freed, since the object was placed in storage that
    // the caller owns. The count goes up first, while log_ may still be read.
    void Destroy() override {
        ++log_->destroyed;
        this->~RecordingScreen();
    }
    Result GetProperties(ScreenProperties* out) const override {
        if (out == nullptr) {
            return ErrorInvalidPointer;
        }
        *out = {};
        out->sourceId = sourceId_;
        out->device = device_;
        // The unknown device comes first and the known one second, so a layer has to translate
        // entry by entry. With layers on, the test expects null in slot 0, the caller's device in
        // slot 1 and a count that is still 2.
        out->otherDevices[0] = stranger_;
        out->otherDevices[1] = device_;
        out->otherCount = 2;
        out->width = 1920;
        return Success;
    }
    Result GetModeList(uint32_t* count, ScreenDisplayMode*) const override {
        // The incoming count is kept before it is overwritten, which lets a test check both
        // directions of the same pointer: 9 goes in, 3 comes out.
        log_->modeCountAsked = *count;
        *count = 3;
        // A value other than Success shows that the result itself travels back up, and not merely
        // that the call was made.
        return Result(5);
    }
    Result GetSupportedFormats(uint32_t*, SwizzledFormat*) const override { return Success; }
    Result TakeFullscreenOwnership(const IImage& image) override {
        // Only the address is kept, for comparing identity, so nothing here extends the image's
        // lifetime.
        log_->owned = &image;
        return Success;
    }
    Result ReleaseFullscreenOwnership() override { return Result(-33); }
    Result SetGammaRamp(const void*) const override { return Success; }
    Result CheckKmdMode(uint32_t, uint32_t, uint32_t, const SwizzledFormat&) const override { return Success; }
    Result GetColorSpaceProperties(ColorSpaceProperties*) override { return Success; }
    Result SetColorSpace(const ColorSpaceRequest&) override { return Success; }
    Result WaitForVerticalBlank() const override { return Success; }
    Result GetScanLine(int32_t* line) const override {
        *line = 77;
        return Success;
    }
    // The chain ends here: a lowest screen is its own base, and the tests compare this pointer
    // with the one kept in made.
    IScreen* BaseScreen() override { return this; }
    const IScreen* BaseScreen() const override { return this; }

private:
    ScreenLog* log_;
    IDevice* device_;
    IDevice* stranger_;
    uint32_t sourceId_;
};

// The lowest platform: the core's test platform for devices, two recording
// screens of its first device.
class ScreenPlatform final : public IPlatform {
public:
    explicit ScreenPlatform(IPlatform* devicesBelow) : below_(devicesBelow) {}

    void Destroy() override {}
    // Keeps the first device as the platform below reports it. This has to run before GetScreens
    // makes any screens, because they are built with device_, which is null until then and also
    // when no device is found.
    Result EnumerateDevices(uint32_t* count, IDevice* devices[MaxDevices]) override {
        const Result result = below_->EnumerateDevices(count, devices);
        device_ = *count > 0 ? devices[0] : nullptr;
        return result;
    }
    size_t GetScreenObjectSize() const override { return sizeof(RecordingScreen); }
    // The count is set to 2 in either case, but screens are made only when both arrays are given.
    // Each storage entry then needs room for a whole RecordingScreen, as told by
    // GetScreenObjectSize.
    Result GetScreens(uint32_t* count, void* storage[], void* screens[]) override {
        *count = 2;
        for (uint32_t i = 0; storage != nullptr && screens != nullptr && i < *count; ++i) {
            // The cast to IScreen* comes before the pointer turns into void*, because the tests
            // cast it straight back to IScreen*. Source ids are 10 for the first screen and 11 for
            // the second.
            screens[i] = static_cast<IScreen*>(new (storage[i]) RecordingScreen(&log, device_, Stranger(), 10 + i));
            // A second record of the lowest screens, since a layer above puts its own decorator's
            // pointer in the caller's array.
            made[i] = screens[i];
        }
        return Success;
    }
    Result GetApplicationGpuAffinity(const void*, void*) override { return Success; }
    Result QueryApplicationProfile(const void*, void*) override { return Success; }
    Result GetProperties(PlatformProperties*) override { return Success; }
    void InstallDeveloperCallback(DeveloperCallback, void*) override {}
    Result ReservedControl() override { return Success; }
    Result SendScreenControl(const ScreenControlRequest*) override { return Success; }
    void CallClientCallback(uint32_t, uint32_t, void*) override {}
    Result Init() override { return Success; }

    ScreenLog log;
    void* made[2] = {};

private:
    IPlatform* below_;
    IDevice* device_ = nullptr;
    // A device of nobody's enumeration: the layers have no wrapper of it and
    // never read it.
    IDevice* Stranger() { return reinterpret_cast<IDevice*>(&strangerWord_); }
    // Only the address of this word matters: it gives a pointer that is not null and matches no
    // real device.
    uint64_t strangerWord_ = 0;
};

// A stand-alone image that matters only for its address: the tests check that exactly this object
// arrives at the lowest screen.
class StillImage final : public IImage {
public:
    void Destroy() override {}
    Result GetGpuMemoryRequirements(GpuMemoryRequirements*) const override { return Success; }
    Result BindGpuMemory(IGpuMemory*, uint64_t) override { return Success; }
    const ImageLayoutSummary& GetMemoryLayout() const override { return layout_; }
    Result GetSubresourceLayout(const SubresId&, SubresourceLayout*) const override { return Success; }
    Image* BaseImage() override { return nullptr; }
    const Image* BaseImage() const override { return nullptr; }

private:
    ImageLayoutSummary layout_{};
};

// The parameter switches both layers together, so each test body runs once with two decorators per
// screen and once with none.
class LayeredScreens : public ::testing::TestWithParam<bool> {
protected:
    bool On() const { return GetParam(); }

    // Declaration order matters: each platform takes a pointer to one declared before it, so they
    // are built from the bottom up and torn down from the top.
    LayerTests::LayeredPlatform devices{false};
    ScreenPlatform lowest{devices.platform};
    Layers::PlatformDecorator inner{devices.callbacks, &lowest, On() ? 1u : 0u};
    Layers::PlatformDecorator outer{devices.callbacks, &inner, On() ? 1u : 0u};
};

TEST_P(LayeredScreens, EachLayerAddsItsDecoratorInFrontOfTheScreenBelow) {
    ASSERT_EQ(devices.created, Success);
    uint32_t deviceCount = 0;
    IDevice* layered[MaxDevices] = {};
    // Enumerating comes first so that the lowest platform has a device to give its screens.
    ASSERT_EQ(outer.EnumerateDevices(&deviceCount, layered), Success);
    ASSERT_EQ(deviceCount, 1u);

    const size_t size = outer.GetScreenObjectSize();
    // The size asked for at the top covers the whole stack for one screen: the lowest object plus
    // one decorator for each layer that is on.
    EXPECT_EQ(size, sizeof(RecordingScreen) + (On() ? 2 * sizeof(Layers::ScreenDecorator) : 0));

    uint32_t counted = 0;
    EXPECT_EQ(outer.GetScreens(&counted, nullptr, nullptr), Success);
    EXPECT_EQ(counted, 2u) << "counting makes nothing";
    EXPECT_EQ(lowest.made[0], nullptr);

    // One block for each screen, held until the end of the test, so the memory is still there when
    // the screens are destroyed.
    LayerTests::Storage blocks[2] = {LayerTests::Place(size), LayerTests::Place(size)};
    void* storage[MaxScreens] = {blocks[0].get(), blocks[1].get()};
    void* screens[MaxScreens] = {};
    uint32_t count = 0;
    ASSERT_EQ(outer.GetScreens(&count, storage, screens), Success);
    ASSERT_EQ(count, 2u);
    for (uint32_t i = 0; i < count; ++i) {
        auto* top = static_cast<IScreen*>(screens[i]);
        EXPECT_EQ(static_cast<void*>(top), storage[i]) << "the top object starts the caller's storage";
        EXPECT_EQ(top->BaseScreen(), static_cast<IScreen*>(lowest.made[i]));
        if (On()) {
            // One NextOf step leads from the outer decorator to the inner one, and a second to the
            // recording screen. This holds only with layers on, as otherwise the top object is the
            // recording screen itself.
            IScreen* middle = Layers::ScreenDecorator::NextOf(top);
            EXPECT_EQ(Layers::ScreenDecorator::NextOf(middle), lowest.made[i]);
            EXPECT_EQ(static_cast<char*>(lowest.made[i]),
                      static_cast<char*>(storage[i]) + 2 * sizeof(Layers::ScreenDecorator))
                << "the screen below sits right behind the decorators";
            EXPECT_EQ(middle->ClientData(), top) << "each screen below points up at its decorator";
            EXPECT_EQ(static_cast<IScreen*>(lowest.made[i])->ClientData(), middle);
        } else {
            EXPECT_EQ(top, lowest.made[i]) << "a layer that is off wraps nothing";
        }
    }
    // Only the top objects are destroyed here. With layers on, the log reaches 2 only if each
    // decorator passes the call down, and a screen torn down twice would push it higher.
    for (uint32_t i = 0; i < count; ++i) {
        static_cast<IScreen*>(screens[i])->Destroy();
    }
    EXPECT_EQ(lowest.log.destroyed, 2) << "every screen below is torn down once";
}

TEST_P(LayeredScreens, OperationsReachTheScreenBelowWithItsObjects) {
    ASSERT_EQ(devices.created, Success);
    uint32_t deviceCount = 0;
    IDevice* layered[MaxDevices] = {};
    ASSERT_EQ(outer.EnumerateDevices(&deviceCount, layered), Success);
    LayerTests::Storage blocks[2] = {LayerTests::Place(outer.GetScreenObjectSize()),
                                     LayerTests::Place(outer.GetScreenObjectSize())};
    void* storage[MaxScreens] = {blocks[0].get(), blocks[1].get()};
    void* screens[MaxScreens] = {};
    uint32_t count = 0;
    ASSERT_EQ(outer.GetScreens(&count, storage, screens), Success);
    auto* screen = static_cast<IScreen*>(screens[0]);

    ScreenProperties properties{};
    ASSERT_EQ(screen->GetProperties(&properties), Success);
    EXPECT_EQ(properties.sourceId, 10u);
    EXPECT_EQ(properties.width, 1920u);
    // The recording screen reports the device from the lowest enumeration, so with layers on this
    // match needs the pointer exchanged for the wrapper that the caller was given.
    EXPECT_EQ(properties.device, layered[0]) << "the caller's own device";
    ASSERT_EQ(properties.otherCount, 2u);
    EXPECT_EQ(properties.otherDevices[1], layered[0]);
    if (On()) {
        EXPECT_EQ(properties.otherDevices[0], nullptr) << "a device no layer wrapped";
    } else {
        EXPECT_NE(properties.otherDevices[0], nullptr);
    }
    EXPECT_EQ(screen->GetProperties(nullptr), ErrorInvalidPointer);

    StillImage image;
    unsigned char imageStorage[2][sizeof(Layers::ImageDecorator)];
    const IImage* given = &image;
    // The image is wrapped as deep as the screen is, with slot 0 around slot 1 around the plain
    // image. Each screen layer can then take off one wrapper, which leaves &image at the bottom.
    if (On()) {
        auto* below = new (imageStorage[1]) Layers::ImageDecorator(&image, nullptr);
        given = new (imageStorage[0]) Layers::ImageDecorator(below, nullptr);
    }
    EXPECT_EQ(screen->TakeFullscreenOwnership(*given), Success);
    EXPECT_EQ(lowest.log.owned, &image) << "the screen below takes the image below every layer";

    uint32_t modes = 9;
    // The result 5, the 9 going in and the 3 coming out are checked apart, so a layer that
    // swallowed any one of them would show up.
    EXPECT_EQ(screen->GetModeList(&modes, nullptr), Result(5));
    EXPECT_EQ(lowest.log.modeCountAsked, 9u);
    EXPECT_EQ(modes, 3u);
    EXPECT_EQ(screen->ReleaseFullscreenOwnership(), Result(-33));
    int32_t line = 0;
    EXPECT_EQ(screen->GetScanLine(&line), Success);
    EXPECT_EQ(line, 77);

    // Both screens are destroyed although only the first was used, as the count below expects two
    // and the blocks are released when the test ends.
    for (uint32_t i = 0; i < count; ++i) {
        static_cast<IScreen*>(screens[i])->Destroy();
    }
    EXPECT_EQ(lowest.log.destroyed, 2);
}

// Bool() supplies false and true, and the lambda turns them into the suffixes Off and On, so the
// two tests make four named runs.
INSTANTIATE_TEST_SUITE_P(Layers, LayeredScreens, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

} // namespace
