/*
 * Runs the skin registry reader against the real Windows registry API, then the branding resources
 * on top of it. Each test starts from deleted keys, writes values through the raw API and reads
 * them back through the class, so the class's own writing isn't needed to check its reading. The
 * tests write to the machine hive as well as the user's, so the account needs the rights to do so.
 */
#include "BrandingResources.h"
#include "FakeShellServices.h"
#include "Win32SkinRegistry.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

using Branding::Win32SkinRegistry;

const QString kAppSkins = QStringLiteral("SOFTWARE\\Qvx\\Qk\\Skins");
const QString kBrandingSkins = QStringLiteral("SOFTWARE\\QvxBranding\\Skins");
const QString kDriverKey = QStringLiteral("SYSTEM\\TestDriverKey");

// The pointer leads into the QString's own buffer. A temporary passed in lives until the end of
// the full expression, long enough for a call but not for a stored pointer.
LPCWSTR Wide(const QString& text) { return reinterpret_cast<LPCWSTR>(text.utf16()); }

// Creates the key if needed. The ASSERTs leave this helper only, not the test that called it.
void SetString(HKEY hive, const QString& key, const QString& name, const QString& data, DWORD type = REG_SZ) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(hive, Wide(key), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    // The size is in bytes and includes the terminating null: "red" takes (3 + 1) * 2 = 8. An
    // empty string is thus stored as a value that exists with 2 bytes, which differs from a
    // missing value.
    ASSERT_EQ(RegSetValueExW(handle, Wide(name), 0, type, reinterpret_cast<const BYTE*>(data.utf16()),
                             static_cast<DWORD>((data.size() + 1) * sizeof(WCHAR))),
              ERROR_SUCCESS);
    RegCloseKey(handle);
}

void SetDword(HKEY hive, const QString& key, const QString& name, DWORD value) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(hive, Wide(key), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(handle, Wide(name), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)),
              ERROR_SUCCESS);
    RegCloseKey(handle);
}

// Clears the keys before each test rather than after, so leftovers of an aborted run don't matter.
// Results are ignored because the keys may not exist. The trees are really deleted from the
// registry the tests run on.
class Win32SkinRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            RegDeleteTreeW(hive, Wide(QStringLiteral("SOFTWARE\\Qvx")));
            RegDeleteTreeW(hive, Wide(QStringLiteral("SOFTWARE\\QvxBranding")));
        }
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, Wide(kDriverKey));
    }
    FakeShellServices services;
    Win32SkinRegistry registry{kDriverKey};
};

TEST_F(Win32SkinRegistryTest, StringsByHiveAndType) {
    SetString(HKEY_CURRENT_USER, kAppSkins, QStringLiteral("CurrentSkin"), QStringLiteral("Blue"));
    // The machine hive accepts REG_EXPAND_SZ and must hand back the text as stored, with %SKIN%
    // not expanded.
    SetString(HKEY_LOCAL_MACHINE, kAppSkins, QStringLiteral("CurrentSkin"), QStringLiteral("%SKIN%"), REG_EXPAND_SZ);
    SetString(HKEY_CURRENT_USER, kAppSkins, QStringLiteral("Expand"), QStringLiteral("x"), REG_EXPAND_SZ);
    SetDword(HKEY_CURRENT_USER, kAppSkins, QStringLiteral("Number"), 7);
    QString value;
    ASSERT_TRUE(registry.ReadStringUser(kAppSkins, QStringLiteral("CurrentSkin"), value));
    EXPECT_EQ(value, QStringLiteral("Blue"));
    ASSERT_TRUE(registry.ReadStringMachine(kAppSkins, QStringLiteral("CurrentSkin"), value));
    EXPECT_EQ(value, QStringLiteral("%SKIN%"));
    EXPECT_FALSE(registry.ReadStringUser(kAppSkins, QStringLiteral("Expand"), value))
        << "the user hive reads REG_SZ only";
    EXPECT_FALSE(registry.ReadStringUser(kAppSkins, QStringLiteral("Number"), value));
    EXPECT_FALSE(registry.ReadStringUser(kAppSkins, QStringLiteral("Missing"), value));
    EXPECT_FALSE(registry.ReadStringMachine(QStringLiteral("SOFTWARE\\Nowhere"), QStringLiteral("x"), value));
}

TEST_F(Win32SkinRegistryTest, ValuesTakeUserThenMachineThenDriverKey) {
    const QString blue = kAppSkins + QStringLiteral("\\blue");
    SetString(HKEY_LOCAL_MACHINE, blue, QStringLiteral("ThemeColor"), QStringLiteral("#ff0000ff"));
    SetString(HKEY_CURRENT_USER, blue, QStringLiteral("ThemeColor"), QStringLiteral("#ff00ffff"));
    SetString(HKEY_LOCAL_MACHINE, blue, QStringLiteral("BgColor"), QStringLiteral("#ff111111"));
    // An empty user value doesn't hide the machine's, so bgcolor comes out as #ff111111.
    SetString(HKEY_CURRENT_USER, blue, QStringLiteral("BgColor"), QString());
    // The empty machine value supplies the name, and the driver key is then asked for the data.
    // Without a driver value, as for Nothing, the name is left out of the result.
    SetString(HKEY_LOCAL_MACHINE, blue, QStringLiteral("FromDriver"), QString());
    SetString(HKEY_LOCAL_MACHINE, kDriverKey, QStringLiteral("FromDriver"), QStringLiteral("#ff222222"));
    SetString(HKEY_LOCAL_MACHINE, blue, QStringLiteral("Nothing"), QString());
    SetString(HKEY_CURRENT_USER, blue, QStringLiteral("UserOnly"), QStringLiteral("#ff333333"));

    QHash<QString, QString> values;
    registry.ReadValues(blue, values);
    // Names come back in lower case, so callers must look them up that way.
    EXPECT_EQ(values.value(QStringLiteral("themecolor")), QStringLiteral("#ff00ffff"));
    EXPECT_EQ(values.value(QStringLiteral("bgcolor")), QStringLiteral("#ff111111"));
    EXPECT_EQ(values.value(QStringLiteral("fromdriver")), QStringLiteral("#ff222222"));
    EXPECT_FALSE(values.contains(QStringLiteral("nothing")));
    EXPECT_FALSE(values.contains(QStringLiteral("useronly"))) << "names come from the machine key";

    QHash<QString, QString> none;
    registry.ReadValues(kAppSkins + QStringLiteral("\\absent"), none);
    EXPECT_TRUE(none.isEmpty());
}

TEST_F(Win32SkinRegistryTest, SubKeysWritesAndDeletes) {
    QStringList names;
    EXPECT_FALSE(registry.EnumSubKeys(kBrandingSkins, names));
    SetString(HKEY_LOCAL_MACHINE, kBrandingSkins + QStringLiteral("\\RED"), QStringLiteral("a"), QStringLiteral("b"));
    SetString(HKEY_LOCAL_MACHINE, kBrandingSkins + QStringLiteral("\\Custom"), QStringLiteral("a"),
              QStringLiteral("b"));
    ASSERT_TRUE(registry.EnumSubKeys(kBrandingSkins, names));
    // The enumeration order isn't something to rely on, so the names are sorted. Their spelling
    // stays as written, unlike the lowered value names of ReadValues.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Custom"), QStringLiteral("RED")}));

    // Neither the key nor the value exists yet, so the delete reports false. The write that
    // follows has to create the key as well.
    EXPECT_FALSE(registry.DeleteValueUser(kAppSkins, QStringLiteral("CurrentSkin")));
    EXPECT_TRUE(registry.WriteStringUser(kAppSkins, QStringLiteral("CurrentSkin"), QStringLiteral("red")));
    QString value;
    ASSERT_TRUE(registry.ReadStringUser(kAppSkins, QStringLiteral("CurrentSkin"), value));
    EXPECT_EQ(value, QStringLiteral("red"));
    EXPECT_TRUE(registry.DeleteValueUser(kAppSkins, QStringLiteral("CurrentSkin")));
    EXPECT_FALSE(registry.ReadStringUser(kAppSkins, QStringLiteral("CurrentSkin"), value));
}

TEST_F(Win32SkinRegistryTest, SkinsEndToEnd) {
    for (const char* skin : {"one", "two", "three"})
        SetString(HKEY_LOCAL_MACHINE, kAppSkins + QLatin1Char('\\') + QLatin1String(skin), QStringLiteral("x"),
                  QStringLiteral("y"));
    SetString(HKEY_LOCAL_MACHINE, kBrandingSkins + QStringLiteral("\\Red"), QStringLiteral("ThemeColor"),
              QStringLiteral("#ffff0000"));
    SetString(HKEY_LOCAL_MACHINE, kBrandingSkins + QStringLiteral("\\Blue"), QStringLiteral("ThemeColor"),
              QStringLiteral("#ff0000ff"));
    SetString(HKEY_LOCAL_MACHINE, kBrandingSkins, QStringLiteral("CurrentSkin"), QStringLiteral("Red"));
    // A number where a skin name belongs: the string read refuses it, and the lookup falls through
    // to the machine's branding choice, Red.
    SetDword(HKEY_CURRENT_USER, kAppSkins, QStringLiteral("CurrentSkin"), 1);

    Core::BrandingResources resources(registry, services);
    EXPECT_EQ(resources.GetCurrentSkin(), QStringLiteral("red")) << "a non-string user choice counts as absent";
    QStringList skins = resources.GetSupportedSkins();
    skins.sort();
    // Scarvel is written nowhere in this test, so the resources supply it themselves. The current
    // skin Red and the three application skins are not in the list.
    EXPECT_EQ(skins, (QStringList{QStringLiteral("Blue"), QStringLiteral("Scarvel")}));
    EXPECT_EQ(resources.GetColor(QStringLiteral("ThemeColor"), QStringLiteral("#def")), QStringLiteral("#ffff0000"));

    // Takes the number away, so the user's hive holds no choice when SetSkinByName runs.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, Wide(kAppSkins), Wide(QStringLiteral("CurrentSkin")));
    ASSERT_TRUE(resources.SetSkinByName(QStringLiteral("blue")));
    // The same object must now give Blue's colour: values read for Red may not linger after the
    // switch.
    EXPECT_EQ(resources.GetColor(QStringLiteral("ThemeColor"), QStringLiteral("#def")), QStringLiteral("#ff0000ff"));
    // A second object has nothing in memory from the first, so blue can only come from the
    // registry. ResetSkin then drops the user's choice, and the machine's Red applies again.
    Core::BrandingResources again(registry, services);
    EXPECT_EQ(again.GetCurrentSkin(), QStringLiteral("blue")) << "the choice is stored per user";
    EXPECT_TRUE(again.ResetSkin());
    EXPECT_EQ(again.GetCurrentSkin(), QStringLiteral("red"));
}

} // namespace
