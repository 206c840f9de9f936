/*
 * Checks how a device's core settings come from defaults, chip parameters and registry values,
 * followed by a validation step that adjusts them. The settings are ready as soon as the device
 * fixture is built, so each test fills its registry before that and reads the result afterwards.
 * The last test instead changes the loaded values and calls validation again by hand.
 */
#include "TestDoubles.h"

#include "core/SettingsLoader.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace Platform;
using namespace TestDoubles;

TEST(SettingsLoader, DefaultsAndChipParametersWithoutRegistryValues) {
    // No registry is given, so every value below is a default or follows from the chip setup.
    DeviceFixture f(nullptr, ChipSetup{110, 7});
    ASSERT_NE(f.device, nullptr);
    const CoreSettings& s = f.device->GetCoreSettings();
    EXPECT_EQ(s.texFilterOptLevel, 1u);
    EXPECT_TRUE(s.stateObjectFeature);
    EXPECT_EQ(s.h2972919517, 0xDEADBEEFDEADBEEFull);
    EXPECT_EQ(s.perEngineUpperBound, 0xFFFFu);
    EXPECT_STREQ(s.cmdBufferDumpDirectory, "C:\\OmbrixCmdBuffers\\");
    EXPECT_STREQ(s.usageLogFileName, "OmbrixUsageLog.txt");
    EXPECT_EQ(s.deviceMaskedValueDevices, 0xFu);
    EXPECT_EQ(s.h202615826, 7u);
    EXPECT_EQ(s.lastValue, 31u);
    EXPECT_FLOAT_EQ(s.chipParameters[0], 0.021f);
    EXPECT_FLOAT_EQ(s.chipParameters[2], 240.0f);
    EXPECT_FLOAT_EQ(s.chipParameters[13], 1.6f);
}

TEST(SettingsLoader, UnlistedRevisionKeepsOnes) {
    // The chip is the same as in the test above, but there is no parameter entry for 20, so every
    // parameter stays at 1.0 instead of being 0 or taken from a neighbour.
    DeviceFixture f(nullptr, ChipSetup{110, 20});
    ASSERT_NE(f.device, nullptr);
    for (float p : f.device->GetCoreSettings().chipParameters) {
        EXPECT_FLOAT_EQ(p, 1.0f);
    }
}

TEST(SettingsLoader, HashedNamesAreReadInScopeTwoAndAdapterNamesInScopeFive) {
    TestRegistry registry;
    // A value counts only in the scope and under the name its setting is read by. The plain name
    // works in the adapter scope here, while the next one sits in the wrong scope and leaves its
    // setting at 1.
    registry.SetU32(SettingScopeAdapter, "TFQ", 2);
    registry.SetU32(SettingScopeCore, "CorvaskAI", 9); // wrong scope: ignored
    registry.SetU32(SettingScopeCore, "#3054810609", 5);
    registry.SetU64(SettingScopeCore, "#1626813327", 0x123456789ull);
    registry.SetString(SettingScopeCore, "#1158124281", "D:\\Logs\\");
    registry.SetI32(SettingScopeCore, "#501901000", -3);
    DeviceFixture f(&registry);
    ASSERT_NE(f.device, nullptr);
    const CoreSettings& s = f.device->GetCoreSettings();
    EXPECT_EQ(s.texFilterOptLevel, 2u);
    EXPECT_EQ(s.corvaskAi, 1u);
    EXPECT_EQ(s.queueOverrideValue, 5u);
    EXPECT_EQ(s.h1626813327, 0x123456789ull);
    EXPECT_STREQ(s.logDirectory, "D:\\Logs\\");
    EXPECT_EQ(s.forcedIndex, -3);
}

TEST(SettingsLoader, ValuesOfTheWrongTypeAreIgnored) {
    TestRegistry registry;
    // The text "5" is not converted to a number. Likewise the integer 0 does not switch off the
    // boolean setting, and the boolean does not replace the directory string.
    registry.SetString(SettingScopeCore, "#3054810609", "5");
    registry.SetU32(SettingScopeCore, "#2987947496", 0);
    registry.SetBool(SettingScopeCore, "#1158124281", true);
    DeviceFixture f(&registry);
    ASSERT_NE(f.device, nullptr);
    const CoreSettings& s = f.device->GetCoreSettings();
    EXPECT_EQ(s.queueOverrideValue, 0u);
    EXPECT_TRUE(s.stateObjectFeature);
    EXPECT_STREQ(s.logDirectory, "C:\\OmbrixLog\\");
}

TEST(SettingsLoader, OverlongStringIsCutToItsField) {
    TestRegistry registry;
    registry.SetString(SettingScopeCore, "#980561148", std::string(100, 'x'));
    DeviceFixture f(&registry);
    ASSERT_NE(f.device, nullptr);
    // Of the 100 characters 60 are kept, and the result is still terminated, as strlen relies on
    // that.
    EXPECT_EQ(std::strlen(f.device->GetCoreSettings().h980561148), 60u);
}

TEST(SettingsLoader, HashedValueWinsOverPlainNameAfterCommit) {
    TestRegistry registry;
    // The same setting is given twice with opposite values. The plain name is read first and the
    // hashed one later, so true replaces false.
    registry.SetBool(SettingScopeCore, "HwCompositingEnabled", false);
    registry.SetBool(SettingScopeCore, "#1872169717", true);
    registry.SetU32(SettingScopeCore, "#3490085415", 3);
    DeviceFixture f(&registry);
    ASSERT_NE(f.device, nullptr);
    EXPECT_TRUE(f.device->GetCoreSettings().hwCompositingEnabled);
    EXPECT_EQ(f.device->GetCoreSettings().gpuProfilerMode, 3u);
    // The plain names are read before any hashed name.
    const auto& reads = f.device->reads;
    ASSERT_GE(reads.size(), 3u);
    EXPECT_EQ(reads[0], "HwCompositingEnabled");
    EXPECT_EQ(reads[1], "DebugOverlayEnabled");
    EXPECT_EQ(reads[2], "GpuProfilerMode");
}

TEST(SettingsLoader, ValidationFixesChipParametersAndFlags) {
    struct Case {
        uint32_t featureFlags;
        uint32_t expected;
    };
    // Bit 0 brings bit 2 with it, so 1 becomes 1 + 4 = 5. Values without bit 0 stay as they are:
    // 8, 0 and 4.
    for (const Case c : {Case{1, 5}, Case{8, 8}, Case{0, 0}, Case{4, 4}}) {
        TestRegistry registry;
        registry.SetU32(SettingScopeCore, "#835791563", c.featureFlags);
        registry.SetBool(SettingScopeCore, "#2415703124", true);
        DeviceFixture f(&registry, ChipSetup{130, 1, 1});
        ASSERT_NE(f.device, nullptr);
        EXPECT_EQ(f.device->GetCoreSettings().featureFlags, c.expected) << c.featureFlags;
        EXPECT_FLOAT_EQ(f.device->GetCoreSettings().chipParameters[0], 0.015f);
        EXPECT_FLOAT_EQ(f.device->GetCoreSettings().chipParameters[13], 6.5f);
    }
}

TEST(SettingsLoader, ClientWordIsRoundedOrForcesUpperBound) {
    DeviceFixture f;
    ASSERT_NE(f.device, nullptr);
    SettingsLoader* loader = f.device->GetSettingsLoader();
    uint32_t* words = f.device->GetClientSettingsWords();
    // Validation rounds this word up in place, from 5 to 8.
    words[ClientSettings::RoundedWord] = 5;
    loader->ValidateCoreSettings();
    EXPECT_EQ(words[ClientSettings::RoundedWord], 8u);
    // The 7 is there to be overwritten: a client word of 0 makes validation put the upper bound
    // back to 0xFFFF.
    loader->Settings().perEngineUpperBound = 7;
    words[ClientSettings::RoundedWord] = 0;
    loader->ValidateCoreSettings();
    EXPECT_EQ(loader->Settings().perEngineUpperBound, 0xFFFFu);
}

} // namespace
