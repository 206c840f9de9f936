// The registry search order: current user, local machine (or the branding
// key), then the display driver's class key found through the display
// library; writes go to the current user.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "DisplayLibrary.h"
#include "RegistryConfig.h"
#include "RegistryUtils.h"

namespace {

const WCHAR kKey[] = u"SOFTWARE\\Qvx\\Qk";
const WCHAR kClassKey[] = u"SYSTEM\\ControlSet001\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}\\0000";

// The size is in bytes and includes the terminating null, so even an empty text stores two bytes.
// A failed ASSERT_EQ here leaves only the helper; the calling test goes on.
void SetString(HKEY hive, LPCWSTR key, LPCWSTR name, std::u16string value, DWORD type = REG_SZ) {
    ASSERT_EQ(RegSetKeyValueW(hive, key, name, type, value.c_str(), static_cast<DWORD>((value.size() + 1) * 2)),
              ERROR_SUCCESS);
}

void SetDword(HKEY hive, LPCWSTR key, LPCWSTR name, DWORD v) {
    ASSERT_EQ(RegSetKeyValueW(hive, key, name, REG_DWORD, &v, sizeof v), ERROR_SUCCESS);
}

// Turns a failed read into the marker "<absent>", so a test can tell a missing value from an empty
// one. The buffer size is passed in bytes (520), not in characters (260).
std::u16string Read(LPCWSTR name, bool branding) {
    WCHAR buffer[260] = {};
    if (!Utilities::ReadRegistryString(kKey, name, buffer, sizeof buffer, branding)) return u"<absent>";
    return buffer;
}

class RegistrySearch : public ::testing::Test {
protected:
    // The driver's class key is found through this library, so it is loaded once before the first
    // test and stays loaded until the last one ends.
    static void SetUpTestSuite() { ASSERT_TRUE(Core::DisplayLibrary::Load()); }
    static void TearDownTestSuite() { Core::DisplayLibrary::Unload(); }
};

TEST_F(RegistrySearch, StringsFollowUserMachineDriverOrder) {
    // An empty user value does not end the search: the machine key still gets its turn.
    SetString(HKEY_CURRENT_USER, kKey, u"A", u"");
    SetString(HKEY_LOCAL_MACHINE, kKey, u"A", u"machine");
    EXPECT_EQ(Read(u"A", false), u"machine");

    SetString(HKEY_CURRENT_USER, kKey, u"B", u"user");
    SetString(HKEY_LOCAL_MACHINE, kKey, u"B", u"machine");
    EXPECT_EQ(Read(u"B", false), u"user");

    // No user or machine value named C is written here, so the search runs on to its last source.
    SetString(HKEY_LOCAL_MACHINE, kClassKey, u"C", u"driver");
    EXPECT_EQ(Read(u"C", false), u"driver");

    // An expandable text counts only on the machine side, unexpanded.
    SetString(HKEY_CURRENT_USER, kKey, u"D", u"%TEMP%\\u", REG_EXPAND_SZ);
    SetString(HKEY_LOCAL_MACHINE, kKey, u"D", u"%TEMP%\\m", REG_EXPAND_SZ);
    EXPECT_EQ(Read(u"D", false), u"%TEMP%\\m");

    EXPECT_EQ(Read(u"Missing", false), u"<absent>");
}

TEST_F(RegistrySearch, BrandingKeyReplacesTheMachineKeyWhenItExists) {
    SetString(HKEY_LOCAL_MACHINE, kKey, u"E", u"machine");
    // The branding key has not been created yet, so a branded read still uses the machine key.
    EXPECT_EQ(Read(u"E", true), u"machine");
    // An unrelated value is enough to bring the key into being. From then on a branded read skips
    // the machine key even though E is missing from the branding key, so the next result is
    // "driver" and not "machine".
    SetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\QvxBranding", u"Other", u"x");
    SetString(HKEY_LOCAL_MACHINE, kClassKey, u"E", u"driver");
    EXPECT_EQ(Read(u"E", true), u"driver");
    SetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\QvxBranding", u"E", u"brand");
    EXPECT_EQ(Read(u"E", true), u"brand");
    EXPECT_EQ(Read(u"E", false), u"machine");
    // The key's mere existence changes branded reads, so it is removed once the checks are done.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\QvxBranding");
}

TEST_F(RegistrySearch, DwordsFollowTheSameOrderAndWritesGoToTheUser) {
    // The sources are filled from the last in the order to the first, so each read shows the newer
    // source winning over the ones already there: 3, then 2, then 1.
    SetDword(HKEY_LOCAL_MACHINE, kClassKey, u"N", 3);
    DWORD v = 0;
    ASSERT_TRUE(Utilities::ReadRegistryDword(kKey, u"N", &v, false));
    EXPECT_EQ(v, 3u);
    SetDword(HKEY_LOCAL_MACHINE, kKey, u"N", 2);
    ASSERT_TRUE(Utilities::ReadRegistryDword(kKey, u"N", &v, false));
    EXPECT_EQ(v, 2u);
    // The machine key keeps its 2 through this write; the final read falls back to it once the
    // user value has the wrong type.
    ASSERT_TRUE(Utilities::WriteRegistryDword(kKey, u"N", 1));
    ASSERT_TRUE(Utilities::ReadRegistryDword(kKey, u"N", &v, false));
    EXPECT_EQ(v, 1u);
    // A string where a DWORD is expected fails that source only.
    SetString(HKEY_CURRENT_USER, kKey, u"N", u"text");
    ASSERT_TRUE(Utilities::ReadRegistryDword(kKey, u"N", &v, false));
    EXPECT_EQ(v, 2u);
}

TEST_F(RegistrySearch, CreateRegistryKeyPassesThroughButNeedsASubKey) {
    // A made-up handle value, used only for comparison, shows that a refused call leaves the
    // output alone.
    HKEY key = reinterpret_cast<HKEY>(0x77);
    EXPECT_EQ(Utilities::CreateRegistryKey(HKEY_CURRENT_USER, nullptr, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                           KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key, reinterpret_cast<HKEY>(0x77)) << "the caller's handle stays unset";
    DWORD disposition = 0;
    ASSERT_EQ(Utilities::CreateRegistryKey(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\Qk\\Made", 0, nullptr,
                                           REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    // Holds only if the key did not exist before; opening an existing key reports a different
    // disposition.
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    RegCloseKey(key);
    EXPECT_TRUE(Utilities::RegistryKeyExists(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\Qk\\Made"));
}

TEST_F(RegistrySearch, ConfigurationDefaultsAndDriverVersionMatch) {
    Core::RegistryConfig config;
    // 42 is a marker: with no value stored, the getter returns false and must not overwrite it.
    int delay = 42;
    EXPECT_FALSE(config.GetPreloadDelay(&delay));
    EXPECT_EQ(delay, 42);
    EXPECT_TRUE(config.IsTrimMemory());
    EXPECT_EQ(config.GetMemorySizeThreshold(), 0);
    EXPECT_TRUE(config.IsDriverVersionCompatible());

    // The expected results fit a text match on the leading "26.12", not a comparison of numeric
    // parts: 26.125.0 starts with it and passes, while 26.1 and 26 are too short and fail.
    SetString(HKEY_LOCAL_MACHINE, kClassKey, u"DriverVersion", u"26.12.1");
    struct Case {
        const char16_t* installed;
        bool compatible;
    } cases[] = {{u"26.12.9", true}, {u"26.1", false}, {u"26", false}, {u"26.125.0", true}};
    for (const Case& c : cases) {
        SetString(HKEY_CURRENT_USER, kKey, u"DriverVersion", c.installed);
        // A new object is built after each write, so the result does not depend on when an object
        // reads the registry.
        EXPECT_EQ(Core::RegistryConfig().IsDriverVersionCompatible(), c.compatible);
    }
    SetString(HKEY_CURRENT_USER, kKey, u"TrimMemory", u"FALSE");
    // Stored as 0xFFFFFFFF and expected back as the signed value -1, which counts as a real
    // setting and not as a missing one.
    SetDword(HKEY_CURRENT_USER, kKey, u"PreloadDelay", static_cast<DWORD>(-1));
    Core::RegistryConfig changed;
    EXPECT_FALSE(changed.IsTrimMemory());
    ASSERT_TRUE(changed.GetPreloadDelay(&delay));
    EXPECT_EQ(delay, -1);
}

} // namespace
