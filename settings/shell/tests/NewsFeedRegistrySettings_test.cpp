#include "NewsFeedRegistrySettings.h"
#include "RegistryConfig.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

const WCHAR kKey[] = u"SOFTWARE\\Qvx\\Qk";

void SetDword(HKEY hive, const WCHAR* name, DWORD v) {
    ASSERT_EQ(RegSetKeyValueW(hive, kKey, name, REG_DWORD, &v, sizeof v), ERROR_SUCCESS);
}

void ClearAll() {
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) RegDeleteTreeW(hive, u"SOFTWARE");
}

class NewsFeedRegistrySettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ClearAll(); }
    void TearDown() override { ClearAll(); }
};

TEST_F(NewsFeedRegistrySettingsTest, PartnerCollapseIsReadInOrderAndWrittenForTheUser) {
    Core::RegistryConfig config;
    UI_NewsFeed::NewsFeedRegistrySettings settings(config);
    EXPECT_FALSE(settings.GetPartnerCollapseState()) << "absent";
    SetDword(HKEY_LOCAL_MACHINE, u"PartnerLinkCollpase", 1);
    EXPECT_TRUE(settings.GetPartnerCollapseState()) << "the machine's value when the user has none";
    SetDword(HKEY_CURRENT_USER, u"PartnerLinkCollpase", 2);
    EXPECT_FALSE(settings.GetPartnerCollapseState()) << "only 1 means collapsed";
    settings.SetPartnerCollapseState(true);
    DWORD value = 0;
    DWORD bytes = sizeof value;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, kKey, u"PartnerLinkCollpase", RRF_RT_REG_DWORD, nullptr, &value, &bytes),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
    settings.SetPartnerCollapseState(false);
    EXPECT_FALSE(settings.GetPartnerCollapseState());
    EXPECT_EQ(settings.GetNewsFeedNavigation(), 6) << "the configuration's default";
}

} // namespace
