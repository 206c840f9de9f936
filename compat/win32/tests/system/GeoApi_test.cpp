// The user's nation: set, read back, and what a damaged stored value gives.
#include <gtest/gtest.h>

#include <string>

#include <windows.h>

namespace {

void StoreNation(const std::u16string& text, DWORD type = REG_SZ) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Control Panel\\International\\Geo", 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, u"Nation", 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * 2)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST(GeoApi, UnsetLocationIsNotAvailable) { EXPECT_EQ(GetUserGeoID(GEOCLASS_NATION), GEOID_NOT_AVAILABLE); }

TEST(GeoApi, SetNationIsReadBackForTheNationClassOnly) {
    ASSERT_TRUE(SetUserGeoID(45));
    EXPECT_EQ(GetUserGeoID(GEOCLASS_NATION), 45);
    EXPECT_EQ(GetUserGeoID(GEOCLASS_REGION), GEOID_NOT_AVAILABLE);
    EXPECT_EQ(GetUserGeoID(GEOCLASS_ALL), GEOID_NOT_AVAILABLE);
    ASSERT_TRUE(SetUserGeoID(244));
    EXPECT_EQ(GetUserGeoID(GEOCLASS_NATION), 244);
}

TEST(GeoApi, NonPositiveIdIsRefused) {
    for (GEOID id : {0, -1, -45}) {
        SetLastError(0);
        EXPECT_FALSE(SetUserGeoID(id)) << id;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
}

TEST(GeoApi, StoredValueThatIsNoWholeNumberIsNotAvailable) {
    struct Case {
        std::u16string text;
        DWORD type;
        GEOID expected;
    } cases[] = {
        {u"94", REG_SZ, 94},
        {u"", REG_SZ, GEOID_NOT_AVAILABLE},
        {u"12x", REG_SZ, GEOID_NOT_AVAILABLE},
        {u"-5", REG_SZ, GEOID_NOT_AVAILABLE},
        {u"0", REG_SZ, GEOID_NOT_AVAILABLE},
        {u"99999999999999", REG_SZ, GEOID_NOT_AVAILABLE},
        {u"94", REG_EXPAND_SZ, GEOID_NOT_AVAILABLE},
        {u"123456789012345678901234567890", REG_SZ, GEOID_NOT_AVAILABLE},
    };
    for (const Case& c : cases) {
        StoreNation(c.text, c.type);
        EXPECT_EQ(GetUserGeoID(GEOCLASS_NATION), c.expected) << std::string(c.text.begin(), c.text.end());
    }
}

} // namespace
