// Objects made by the GPU's own platform device, as a caller that knows only
// the platform device makes them, with the debug layers off and on: the
// hardware layer places border-colour palettes and performance experiments,
// the caller binds memory and uses them; with the layers on each layer wraps
// the object and every call reaches the object below every layer.
#include "DriverFixture.h"
#include "api/Driver.h"
#include "api/GpuMemory.h"
#include "api/PhysicalGpu.h"
#include "core/BorderColorPalette.h"
#include "core/Device.h"
#include "core/GpuMemory.h"
#include "core/PerfExperiment.h"
#include "core/Platform.h"
#include "layers/decorators/DeviceDecorator.h"
#include "layers/decorators/ObjectDecorators.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace apitest;

// One test run: the simulated chip to create and whether the debug layers wrap it. The name
// becomes the suffix of the test's name.
struct ObjectChip {
    const char* name;
    uint32_t family;
    uint32_t revision;
    bool layers;
};

class PlatformDeviceObjectsTest : public WithDevice, public ::testing::WithParamInterface<ObjectChip> {
protected:
    // Calls the set-up of DriverTest directly instead of that of WithDevice, because the adapter,
    // the offer and the layer switch must all be in place before Init. The device is made last,
    // from the GPU that Init found.
    void SetUp() override {
        DriverTest::SetUp();
        const ObjectChip& chip = GetParam();
        UseAdapters({apitest::Gpu(chip.family, chip.revision)});
        OfferNewest(0);
        if (chip.layers) {
            SwitchDebugLayersOn(0);
        }
        ASSERT_EQ(Init(), GR_RESULT_SUCCESS);
        ASSERT_EQ(count, 1u);
        platform = Gr::PhysicalGpu::FromHandle(gpus[0])->platformDevice;
        // Confirms that the switch took effect. Without this check a run meant to have layers
        // could pass while testing the bare device.
        ASSERT_EQ(dynamic_cast<Layers::DeviceDecorator*>(platform) != nullptr, chip.layers);
        ASSERT_EQ(MakeDevice({}), GR_RESULT_SUCCESS);
    }
    // How many decorators stand in front of the object below every layer.
    template <typename Decorator, typename Interface> static int Depth(Interface* object) {
        int depth = 0;
        // The cast fails at the first object that is not a decorator, which ends the walk. With
        // two layers it succeeds twice and the result is 2; a bare object gives 0.
        while (auto* d = dynamic_cast<Decorator*>(object)) {
            EXPECT_EQ(d->GetNext()->ClientData(), d) << "the object below points back up";
            object = d->GetNext();
            ++depth;
        }
        return depth;
    }

    // The outermost platform device of the GPU: a decorator when the layers are on, otherwise the
    // hardware layer's own.
    Platform::IDevice* platform = nullptr;
};

TEST_P(PlatformDeviceObjectsTest, APaletteIsPlacedBoundAndWrittenThroughEveryLayer) {
    const Platform::BorderColorPaletteCreateInfo info{4};
    Platform::Result r = Platform::ErrorUnknown;
    // Words of 64 bits keep the storage aligned to 8 bytes, and the extra word covers the
    // remainder of the division: 100 bytes would give 13 words, or 104 bytes. The palette lives
    // inside this vector, so it must be destroyed before the vector goes.
    std::vector<uint64_t> place(platform->GetBorderColorPaletteSize(info, &r) / 8 + 1);
    ASSERT_EQ(r, Platform::Success);
    Platform::IBorderColorPalette* palette = nullptr;
    ASSERT_EQ(platform->CreateBorderColorPalette(info, place.data(), &palette), Platform::Success);
    ASSERT_NE(palette, nullptr);
    // The object handed out starts at the beginning of the caller's storage, with or without
    // layers in front.
    EXPECT_EQ(static_cast<void*>(palette), place.data());
    EXPECT_EQ(Depth<Layers::BorderColorPaletteDecorator>(palette), GetParam().layers ? 2 : 0);
    const Platform::GpuMemoryRequirements req = palette->GetGpuMemoryRequirements();
    // Four entries of 16 bytes each, 64 bytes in all.
    EXPECT_EQ(req.size, 4u * 16);
    EXPECT_EQ(req.alignment, 256u);

    GR_GPU_MEMORY memory = NewMemory();
    ASSERT_NE(memory, nullptr);
    // The palette's bind takes the platform's memory object, not the API handle, and at the same
    // layer level as the palette.
    Platform::IGpuMemory* layered = Gr::ObjectAs<Gr::GpuMemory>(memory)->LayeredMemory();
    // Eight words fill two entries of four 32-bit channels.
    const uint32_t colors[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Writing needs bound memory, so an update before the bind is refused.
    EXPECT_EQ(palette->Update(0, 1, colors), Platform::ErrorMemoryNotBound);
    ASSERT_EQ(palette->BindGpuMemory(layered, 512), Platform::Success);
    Platform::BorderColorPalette* base = palette->BasePalette();
    // Each side is followed down to its lowest object, which shows that the layers passed on their
    // own inner memory and not the wrapper.
    EXPECT_EQ(base->BoundMemory(), layered->BaseGpuMemory());
    EXPECT_EQ(base->BoundOffset(), 512u);
    // Entries 2 and 3 are the last the table holds; one more is refused.
    ASSERT_EQ(palette->Update(2, 2, colors), Platform::Success);
    EXPECT_EQ(palette->Update(3, 2, colors), Platform::ErrorInvalidValue);
    void* data = nullptr;
    ASSERT_EQ(Core(memory, 11, GR_FLAGS{0}, &data), GR_RESULT_SUCCESS);
    // Entry 2 starts at 512 + 2 * 16 = 544. The compare covers entries 2 and 3, so it also shows
    // that the refused update left entry 3 alone: a partial write would have put 1 to 4 there in
    // place of 5 to 8.
    EXPECT_EQ(std::memcmp(static_cast<const char*>(data) + 512 + 2 * 16, colors, sizeof colors), 0);
    ASSERT_EQ(Core(memory, 12), GR_RESULT_SUCCESS);
    // Binding null is how a palette is detached from its memory.
    ASSERT_EQ(palette->BindGpuMemory(nullptr, 0), Platform::Success);
    EXPECT_EQ(base->BoundMemory(), nullptr);
    palette->Destroy();
    EXPECT_EQ(Core(memory, 9), GR_RESULT_SUCCESS);
}

// A palette of no entries is refused by the size query; a refused creation
// writes null and wraps nothing.
TEST_P(PlatformDeviceObjectsTest, AnEmptyPaletteIsRefused) {
    Platform::Result r = Platform::ErrorUnknown;
    const size_t size = platform->GetBorderColorPaletteSize({1}, &r);
    ASSERT_EQ(r, Platform::Success);
    platform->GetBorderColorPaletteSize({0}, &r);
    EXPECT_EQ(r, Platform::ErrorInvalidValue);
    // The storage is sized for one entry, so creation is refused for the entry count and not for
    // lack of room.
    std::vector<uint64_t> place(size / 8 + 1);
    // A marker address that is compared but not followed; it shows whether the call wrote to the
    // pointer.
    auto* palette = reinterpret_cast<Platform::IBorderColorPalette*>(uintptr_t{1});
    EXPECT_EQ(platform->CreateBorderColorPalette({0}, place.data(), &palette), Platform::ErrorInvalidValue);
    // The result code is what tells a caller that creation failed, since the pointer is null in
    // one mode and unchanged in the other.
    EXPECT_EQ(palette, GetParam().layers ? reinterpret_cast<Platform::IBorderColorPalette*>(uintptr_t{1}) : nullptr)
        << "with layers the caller's pointer is left alone";
}

// An experiment of two shader-sequencer counters: each takes a slot of its
// own once finalised, a counter after the finalise is refused, and the
// results' memory binds through every layer.
TEST_P(PlatformDeviceObjectsTest, APerfExperimentIsPlacedFinalisedAndBoundThroughEveryLayer) {
    Platform::Result r = Platform::ErrorUnknown;
    std::vector<uint64_t> place(platform->GetPerfExperimentSize(&r) / 8 + 1);
    ASSERT_EQ(r, Platform::Success);
    const Platform::PerfExperimentCreateInfo info{0, false, false, 0};
    Platform::IPerfExperiment* experiment = nullptr;
    ASSERT_EQ(platform->CreatePerfExperiment(info, place.data(), &experiment), Platform::Success);
    ASSERT_NE(experiment, nullptr);
    EXPECT_EQ(static_cast<void*>(experiment), place.data());
    EXPECT_EQ(Depth<Layers::PerfExperimentDecorator>(experiment), GetParam().layers ? 2 : 0);
    // The two counters differ in the fourth field alone, 4 and 5, and must still be counted
    // separately.
    ASSERT_EQ(experiment->AddCounter({0, 6, 0, 4, 0, {}}), Platform::Success);
    ASSERT_EQ(experiment->AddCounter({0, 6, 0, 5, 0, {}}), Platform::Success);
    ASSERT_EQ(experiment->Finalize(), Platform::Success);
    EXPECT_TRUE(experiment->BasePerfExperiment()->IsFinalized());
    EXPECT_EQ(experiment->AddCounter({0, 6, 0, 6, 0, {}}), Platform::ErrorUnavailable);
    // This local hides the fixture's member of the same name that SetUp checks.
    uint32_t count = 0;
    // With no layout to fill, the call returns just the number of counters. It is 2 because the
    // one refused after the finalise was not added.
    ASSERT_EQ(experiment->GetGlobalCounterLayout(&count, nullptr), Platform::Success);
    EXPECT_EQ(count, 2u);
    Platform::PerfMemoryRequirements needs{};
    ASSERT_EQ(experiment->GetGpuMemoryRequirements(&needs), Platform::Success);
    ASSERT_GT(needs.size, 0u);
    // Rounds the size up to a multiple of 64 KiB: 0x12345 becomes 0x20000, while 0x10000 stays as
    // it is.
    GR_GPU_MEMORY memory = NewMemory((needs.size + 0xFFFF) & ~uint64_t{0xFFFF});
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(experiment->BindGpuMemory(Gr::ObjectAs<Gr::GpuMemory>(memory)->LayeredMemory(), 0), Platform::Success);
    // The experiment goes first, while the memory bound to it and the vector that holds it still
    // exist.
    experiment->Destroy();
    EXPECT_EQ(Core(memory, 9), GR_RESULT_SUCCESS);
}

// Both runs use the same chip, so a difference between them comes from the layers.
INSTANTIATE_TEST_SUITE_P(Chips, PlatformDeviceObjectsTest,
                         ::testing::Values(ObjectChip{"Family141", 141, 1, false},
                                           ObjectChip{"Family141Layers", 141, 1, true}),
                         [](const ::testing::TestParamInfo<ObjectChip>& info) { return std::string(info.param.name); });

// An older generation's hardware layer places neither: both answer
// "unavailable" and write null.
class OlderDeviceObjectsTest : public DriverTest {};

// Two chips are present but only the first is offered, so the older one is looked up among the
// platform's devices instead of the API's GPUs.
TEST_F(OlderDeviceObjectsTest, AnOlderChipsDeviceMakesNeither) {
    UseAdapters({apitest::Gpu(141), apitest::Gpu(110)});
    OfferNewest(0);
    ASSERT_EQ(Init(), GR_RESULT_SUCCESS);
    Platform::IDevice* devices[Platform::MaxDevices] = {};
    uint32_t deviceCount = 0;
    ASSERT_FALSE(Platform::IsError(Gr::Driver::Instance()->GetPlatform()->EnumerateDevices(&deviceCount, devices)));
    Platform::IDevice* older = nullptr;
    for (uint32_t i = 0; i < deviceCount; ++i) {
        // The chip's properties are read from the device below any layers, while the entry kept is
        // the one the platform listed.
        if (devices[i]->BaseDevice()->GetChipProperties().familyId == 110) {
            older = devices[i];
        }
    }
    ASSERT_NE(older, nullptr);
    alignas(16) unsigned char placement[4096];
    // Starts as success so that the error seen below must have been written by the call.
    Platform::Result r = Platform::Success;
    EXPECT_EQ(older->GetBorderColorPaletteSize({4}, &r), 0u);
    EXPECT_EQ(r, Platform::ErrorUnavailable);
    // Points at real storage beforehand, so the null checked afterwards has to come from the
    // refused creation.
    auto* palette = reinterpret_cast<Platform::IBorderColorPalette*>(placement);
    EXPECT_EQ(older->CreateBorderColorPalette({4}, placement, &palette), Platform::ErrorUnavailable);
    EXPECT_EQ(palette, nullptr);
    // Reset because the palette query left the same error here, which would hide an experiment
    // query that wrote nothing.
    r = Platform::Success;
    EXPECT_EQ(older->GetPerfExperimentSize(&r), 0u);
    EXPECT_EQ(r, Platform::ErrorUnavailable);
    auto* experiment = reinterpret_cast<Platform::IPerfExperiment*>(placement);
    EXPECT_EQ(older->CreatePerfExperiment({0, false, false, 0}, placement, &experiment), Platform::ErrorUnavailable);
    EXPECT_EQ(experiment, nullptr);
}

} // namespace
