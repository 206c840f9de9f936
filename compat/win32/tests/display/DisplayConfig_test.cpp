#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "machine/MachineRoot.h"

namespace {

class DisplayConfig : public ::testing::Test {
protected:
    void TearDown() override { Write(std::string(valtor::machine::DefaultMachineJson())); }
    static void Write(const std::string& json) {
        ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), json));
    }
};

const char kMachine[] = R"({"gpus":[{},{}],
  "displays":[{"gpu":0,"connector":"HDMI","current":{"width":1920,"height":1080,"refreshHz":144},"orientation":90},
              {"gpu":0,"connector":"DisplayPort","position":{"x":1080},"current":{"width":2560,"height":1440},
               "primary":true},
              {"gpu":1,"connector":"Miracast","current":{"width":1280,"height":720}}]})";

TEST_F(DisplayConfig, CurrentSettingsOfEachDesktopByName) {
    Write(kMachine);
    struct Case {
        const char16_t* name;
        BOOL ok;
        DWORD width, height, orientation, frequency;
        LONG x;
    } cases[] = {
        {u"\\\\.\\DISPLAY1", TRUE, 1080, 1920, DMDO_90, 144, 0}, // shown sideways
        {u"\\\\.\\display2", TRUE, 2560, 1440, DMDO_DEFAULT, 60, 1080},
        {nullptr, TRUE, 2560, 1440, DMDO_DEFAULT, 60, 1080}, // the primary desktop
        {u"\\\\.\\DISPLAY3", TRUE, 1280, 720, DMDO_DEFAULT, 60, 0},
        {u"\\\\.\\DISPLAY4", FALSE, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        DEVMODEW mode = {};
        mode.dmSize = sizeof(mode);
        ASSERT_EQ(EnumDisplaySettingsW(c.name, ENUM_CURRENT_SETTINGS, &mode), c.ok) << (c.name ? 1 : 0);
        if (!c.ok) continue;
        EXPECT_EQ(mode.dmPelsWidth, c.width);
        EXPECT_EQ(mode.dmPelsHeight, c.height);
        EXPECT_EQ(mode.dmDisplayOrientation, c.orientation);
        EXPECT_EQ(mode.dmDisplayFrequency, c.frequency);
        EXPECT_EQ(mode.dmPosition.x, c.x);
        EXPECT_EQ(mode.dmSize, sizeof(mode));
    }
    DEVMODEW small = {};
    small.dmSize = 100;
    EXPECT_FALSE(EnumDisplaySettingsW(u"\\\\.\\DISPLAY1", ENUM_CURRENT_SETTINGS, &small));
    EXPECT_FALSE(EnumDisplaySettingsW(u"\\\\.\\DISPLAY1", ENUM_CURRENT_SETTINGS, nullptr));
}

TEST_F(DisplayConfig, ActivePathsCarryTheirOutputTechnology) {
    Write(kMachine);
    UINT32 pathCount = 0, modeCount = 0;
    ASSERT_EQ(GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &pathCount, &modeCount), ERROR_SUCCESS);
    ASSERT_EQ(pathCount, 3u);
    ASSERT_EQ(modeCount, 3u);
    std::vector<DISPLAYCONFIG_PATH_INFO> paths(pathCount);
    std::vector<DISPLAYCONFIG_MODE_INFO> modes(modeCount);
    UINT32 tooFew = 1;
    EXPECT_EQ(QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &tooFew, paths.data(), &modeCount, modes.data(), nullptr),
              ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(QueryDisplayConfig(0x40, &pathCount, paths.data(), &modeCount, modes.data(), nullptr),
              ERROR_INVALID_PARAMETER);
    ASSERT_EQ(QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &pathCount, paths.data(), &modeCount, modes.data(), nullptr),
              ERROR_SUCCESS);
    const UINT32 expected[] = {DISPLAYCONFIG_OUTPUT_TECHNOLOGY_HDMI,
                               DISPLAYCONFIG_OUTPUT_TECHNOLOGY_DISPLAYPORT_EXTERNAL,
                               DISPLAYCONFIG_OUTPUT_TECHNOLOGY_MIRACAST};
    for (UINT32 i = 0; i < pathCount; ++i) {
        DISPLAYCONFIG_TARGET_BASE_TYPE base = {};
        base.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_BASE_TYPE;
        base.header.size = sizeof(base);
        base.header.adapterId = paths[i].targetInfo.adapterId;
        base.header.id = paths[i].targetInfo.id;
        ASSERT_EQ(DisplayConfigGetDeviceInfo(&base.header), ERROR_SUCCESS);
        EXPECT_EQ(base.baseOutputTechnology, expected[i]);
        EXPECT_EQ(paths[i].flags, DISPLAYCONFIG_PATH_ACTIVE);
    }
    // The second GPU's desktop is its source 0; its GDI name is the third.
    EXPECT_EQ(paths[2].sourceInfo.id, 0u);
    DISPLAYCONFIG_SOURCE_DEVICE_NAME source = {};
    source.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
    source.header.size = sizeof(source);
    source.header.adapterId = paths[2].sourceInfo.adapterId;
    source.header.id = paths[2].sourceInfo.id;
    ASSERT_EQ(DisplayConfigGetDeviceInfo(&source.header), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(source.viewGdiDeviceName), u"\\\\.\\DISPLAY3");
    DISPLAYCONFIG_TARGET_BASE_TYPE wrong = {};
    wrong.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_BASE_TYPE;
    wrong.header.size = sizeof(wrong);
    wrong.header.adapterId = paths[0].targetInfo.adapterId;
    wrong.header.id = 2; // a display of the other GPU
    EXPECT_EQ(DisplayConfigGetDeviceInfo(&wrong.header), ERROR_INVALID_PARAMETER);
    wrong.header.type = 99;
    EXPECT_EQ(DisplayConfigGetDeviceInfo(&wrong.header), ERROR_NOT_SUPPORTED);
}

} // namespace
