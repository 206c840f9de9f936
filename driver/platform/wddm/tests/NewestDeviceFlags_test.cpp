// The device flag word of newest-generation chips as the kernel interface
// builds their devices: the export-format registers and the extra shader
// register of each stage follow the chip's band, and so does the setting
// that computes export formats.
#include "DeviceFixture.h"

#include "gfxip/NewestDevice.h"
#include "newest/DeviceFlags.h"
#include "newest/GraphicsPipeline.h"
#include "newest/SettingsLoader.h"

#include <gtest/gtest.h>

namespace {

using wddmtest::AdapterJson;
using wddmtest::GpuJson;
using wddmtest::RealDeviceTest;

TEST_F(RealDeviceTest, NewestPipelinesTakeTheChipsExportFormatAndExtraRegisterFlags) {
    const struct {
        uint32_t family;
        uint32_t revision;
        bool exportFormats;
        bool extraRegisters;
    } cases[] = {
        {141, 1, false, false},
        {141, 25, true, false},
        {142, 1, true, false},
        {142, 130, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.family << " rev " << c.revision);
        TearDown(); // each chip on a platform of its own
        ASSERT_EQ(Open({AdapterJson(GpuJson(c.family, c.revision), true)}), ::Platform::Success);
        Wddm::Device* device = Dev(0);
        ASSERT_EQ(device->CommitSettingsAndInit(), ::Platform::Success);
        const uint32_t flags = Ardo4::DeviceFlagsOf(device->GetChipProperties());
        EXPECT_EQ((flags & Ardo4::DeviceFlagExportFormats) != 0, c.exportFormats);
        EXPECT_EQ((flags & Ardo4::DeviceFlagExtraShaderRegisters) != 0, c.extraRegisters);
        auto* gfx = dynamic_cast<Ardo4::Device*>(device->GetGfxDevice());
        ASSERT_NE(gfx, nullptr);
        const Ardo4::GraphicsPipelineSetup setup = Ardo4::GraphicsPipelineSetup::Of(gfx);
        EXPECT_EQ(setup.exportFormatRegisters, c.exportFormats);
        EXPECT_EQ(setup.extraShaderRegisters, c.extraRegisters);
        EXPECT_EQ(Ardo4::EffectiveSettings(device).h639180784, c.exportFormats);
    }
}

} // namespace
