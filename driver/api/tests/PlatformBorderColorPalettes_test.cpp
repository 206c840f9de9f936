// Border-colour palettes made by the GPU's own platform device, as a caller
// that knows only the platform device makes them, with the debug layers off
// and on: the hardware layer places the palette, the caller binds memory and
// writes colours into it; with the layers on each layer wraps the palette
// and a bind reaches the palette below every layer with the memory below.
#include "DriverFixture.h"
#include "api/GpuMemory.h"
#include "api/PhysicalGpu.h"
#include "core/BorderColorPalette.h"
#include "core/Device.h"
#include "core/GpuMemory.h"
#include "layers/decorators/DeviceDecorator.h"
#include "layers/decorators/ObjectDecorators.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace apitest;

struct PaletteChip {
    const char* name;
    uint32_t family;
    uint32_t revision;
    bool layers;
};

class PlatformBorderColorPalettesTest : public WithDevice, public ::testing::WithParamInterface<PaletteChip> {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        const PaletteChip& chip = GetParam();
        UseAdapters({apitest::Gpu(chip.family, chip.revision)});
        OfferNewest(0);
        if (chip.layers) {
            SwitchDebugLayersOn(0);
        }
        ASSERT_EQ(Init(), GR_RESULT_SUCCESS);
        ASSERT_EQ(count, 1u);
        platform = Gr::PhysicalGpu::FromHandle(gpus[0])->platformDevice;
        ASSERT_EQ(dynamic_cast<Layers::DeviceDecorator*>(platform) != nullptr, chip.layers);
        ASSERT_EQ(MakeDevice({}), GR_RESULT_SUCCESS);
    }
    // How many decorators stand in front of the palette below every layer.
    static int Depth(Platform::IBorderColorPalette* palette) {
        int depth = 0;
        while (auto* d = dynamic_cast<Layers::BorderColorPaletteDecorator*>(palette)) {
            EXPECT_EQ(d->GetNext()->ClientData(), d) << "the object below points back up";
            palette = d->GetNext();
            ++depth;
        }
        return depth;
    }

    Platform::IDevice* platform = nullptr;
};

TEST_P(PlatformBorderColorPalettesTest, APaletteIsPlacedBoundAndWrittenThroughEveryLayer) {
    const Platform::BorderColorPaletteCreateInfo info{4};
    Platform::Result r = Platform::ErrorUnknown;
    std::vector<uint64_t> place(platform->GetBorderColorPaletteSize(info, &r) / 8 + 1);
    ASSERT_EQ(r, Platform::Success);
    Platform::IBorderColorPalette* palette = nullptr;
    ASSERT_EQ(platform->CreateBorderColorPalette(info, place.data(), &palette), Platform::Success);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(static_cast<void*>(palette), place.data());
    EXPECT_EQ(Depth(palette), GetParam().layers ? 2 : 0);
    const Platform::GpuMemoryRequirements req = palette->GetGpuMemoryRequirements();
    EXPECT_EQ(req.size, 4u * 16);
    EXPECT_EQ(req.alignment, 256u);

    GR_GPU_MEMORY memory = NewMemory();
    ASSERT_NE(memory, nullptr);
    Platform::IGpuMemory* layered = Gr::ObjectAs<Gr::GpuMemory>(memory)->LayeredMemory();
    const uint32_t colors[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(palette->Update(0, 1, colors), Platform::ErrorMemoryNotBound);
    ASSERT_EQ(palette->BindGpuMemory(layered, 512), Platform::Success);
    Platform::BorderColorPalette* base = palette->BasePalette();
    EXPECT_EQ(base->BoundMemory(), layered->BaseGpuMemory());
    EXPECT_EQ(base->BoundOffset(), 512u);
    // Entries 2 and 3 are the last the table holds; one more is refused.
    ASSERT_EQ(palette->Update(2, 2, colors), Platform::Success);
    EXPECT_EQ(palette->Update(3, 2, colors), Platform::ErrorInvalidValue);
    void* data = nullptr;
    ASSERT_EQ(Core(memory, 11, GR_FLAGS{0}, &data), GR_RESULT_SUCCESS);
    EXPECT_EQ(std::memcmp(static_cast<const char*>(data) + 512 + 2 * 16, colors, sizeof colors), 0);
    ASSERT_EQ(Core(memory, 12), GR_RESULT_SUCCESS);
    ASSERT_EQ(palette->BindGpuMemory(nullptr, 0), Platform::Success);
    EXPECT_EQ(base->BoundMemory(), nullptr);
    palette->Destroy();
    EXPECT_EQ(Core(memory, 9), GR_RESULT_SUCCESS);
}

// A palette of no entries is refused by the size query; a refused creation
// writes null and wraps nothing.
TEST_P(PlatformBorderColorPalettesTest, AnEmptyPaletteIsRefused) {
    Platform::Result r = Platform::ErrorUnknown;
    const size_t size = platform->GetBorderColorPaletteSize({1}, &r);
    ASSERT_EQ(r, Platform::Success);
    platform->GetBorderColorPaletteSize({0}, &r);
    EXPECT_EQ(r, Platform::ErrorInvalidValue);
    std::vector<uint64_t> place(size / 8 + 1);
    auto* palette = reinterpret_cast<Platform::IBorderColorPalette*>(uintptr_t{1});
    EXPECT_EQ(platform->CreateBorderColorPalette({0}, place.data(), &palette), Platform::ErrorInvalidValue);
    EXPECT_EQ(palette, GetParam().layers ? reinterpret_cast<Platform::IBorderColorPalette*>(uintptr_t{1}) : nullptr)
        << "with layers the caller's pointer is left alone";
}

INSTANTIATE_TEST_SUITE_P(Chips, PlatformBorderColorPalettesTest,
                         ::testing::Values(PaletteChip{"Family141", 141, 1, false},
                                           PaletteChip{"Family141Layers", 141, 1, true}),
                         [](const ::testing::TestParamInfo<PaletteChip>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
