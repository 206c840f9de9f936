// The application's registry values: defaults, rules per value, scopes
// (current user, local machine, branding key) and what is cached.
#include <gtest/gtest.h>
#include <windows.h>

#include <QDir>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <functional>
#include <string>

#include "ComponentId.h"
#include "RegistryConfig.h"
#include "machine/MachineRoot.h"

#include <nlohmann/json.hpp>

namespace {

// Stores registry values, asks a RegistryConfig for them and compares the answers. An object keeps
// much of what it has read, so the tables use a new object for each case, while the caching tests
// change the registry under one object. SetText and SetDword write values, and ClearAll empties
// SOFTWARE in both hives around each test. Driver version, software version, language and GPU
// paths reach the object through callbacks, and account data through the machine description file.
const WCHAR kKey[] = u"SOFTWARE\\Qvx\\Qk";
// When this key exists in the machine hive, some values are read from it instead of kKey.
const WCHAR kBranding[] = u"SOFTWARE\\QvxBranding";

// The size passed is in bytes and includes the terminating zero: "true" gives (4 + 1) * 2 = 10. A
// failed assertion ends only this helper, not the calling test.
void SetText(HKEY hive, LPCWSTR key, LPCWSTR name, std::u16string value) {
    ASSERT_EQ(RegSetKeyValueW(hive, key, name, REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * 2)),
              ERROR_SUCCESS);
}

void SetDword(HKEY hive, LPCWSTR key, LPCWSTR name, DWORD v) {
    ASSERT_EQ(RegSetKeyValueW(hive, key, name, REG_DWORD, &v, sizeof v), ERROR_SUCCESS);
}

// Results are ignored, since a hive without the key is already clear. Keys outside SOFTWARE
// survive, so a test that writes there deletes its own values.
void ClearAll() {
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) RegDeleteTreeW(hive, u"SOFTWARE");
}

class RegistryConfigTest : public ::testing::Test {
protected:
    void SetUp() override { ClearAll(); }
    void TearDown() override { ClearAll(); }
};

using BoolGetter = bool (Core::RegistryConfig::*)();
using IntGetter = int (Core::RegistryConfig::*)();

TEST_F(RegistryConfigTest, EveryValueHasItsDefaultWhenNothingIsStored) {
    // One object can serve the whole table, because nothing is stored and no answer can affect
    // another.
    Core::RegistryConfig config;
    struct Case {
        const char* what;
        BoolGetter getter;
        bool expected;
    } bools[] = {
        {"AllowHRQ", &Core::RegistryConfig::IsHRQAllowed, true},
        {"AllowPartners", &Core::RegistryConfig::IsPartnersAllowed, false},
        {"AllowSkins", &Core::RegistryConfig::IsSkinsAllowed, true},
        {"AllowWebContent", &Core::RegistryConfig::IsWebContentAllowed, true},
        {"LauncherAlwaysOnTop", &Core::RegistryConfig::IsLauncherAlwaysOnTop, false},
        {"SystemTray", &Core::RegistryConfig::IsSystemTrayEnabled, true},
        {"ShowSocials", &Core::RegistryConfig::IsShowSocials, true},
        {"TrimMemory", &Core::RegistryConfig::IsTrimMemory, true},
        {"CenterLogoIcon", &Core::RegistryConfig::IsCenterLogoIcon, false},
        {"Qk_Hide_NewsFeed", &Core::RegistryConfig::IsNewsFeedHidden, false},
        {"AllowKWL without the tool's key", &Core::RegistryConfig::IsKWLAllowed, false},
        {"ColorDepth_NA", &Core::RegistryConfig::IsColorDepthAvailable, true},
        {"VulkanVersions_hide", &Core::RegistryConfig::IsVulkanVersionsShown, true},
        {"LargePageUISupport", &Core::RegistryConfig::GetLargePageUISupport, true},
        {"LazeStart", &Core::RegistryConfig::GetLazeStart, false},
        {"CollectGIData", &Core::RegistryConfig::GetCollectGIData, false},
        {"UA_Enabled", &Core::RegistryConfig::GetUAEnabled, false},
        {"ReportAnalytics", &Core::RegistryConfig::IsReportAnalyticsEnabled, true},
        {"EnableJ5Feature", &Core::RegistryConfig::IsFeatureEnabledInDefaults, true},
        {"mobile companion", &Core::RegistryConfig::IsMobileCompanionAvailable, true},
    };
    // The table holds member pointers, so the object and the getter are joined only here.
    for (const Case& c : bools) EXPECT_EQ((config.*c.getter)(), c.expected) << c.what;
    // The news feed interval is -1 when nothing is stored, unlike the 0 that an unreadable text
    // gives in the number table further down.
    struct IntCase {
        const char* what;
        IntGetter getter;
        int expected;
    } ints[] = {
        {"DxCacheDelay", &Core::RegistryConfig::GetDxCacheDelay, 24},
        {"DxCacheFolderSize", &Core::RegistryConfig::GetDxCacheFolderSize, 1024},
        {"MemorySizeTreshold", &Core::RegistryConfig::GetMemorySizeThreshold, 0},
        {"Clockvane_Polling_Interval", &Core::RegistryConfig::GetClockvanePollingInterval, 3},
        {"GraceCountLimit", &Core::RegistryConfig::GetGraceCountLimit, 6},
        {"Qk_Newsfeed_Navigation", &Core::RegistryConfig::GetNewsFeedNavigation, 6},
        {"Qk_NewsFeed_Polling_Interval_In_Minutes", &Core::RegistryConfig::GetNewsFeedPollingInterval, -1},
        {"product type", &Core::RegistryConfig::GetProductType, 0},
    };
    for (const IntCase& c : ints) EXPECT_EQ((config.*c.getter)(), c.expected) << c.what;
    // These getters report through their result whether a value is stored and leave the output
    // untouched if not, so 42 must survive both calls.
    int kept = 42;
    EXPECT_FALSE(config.GetPreloadDelay(&kept));
    EXPECT_FALSE(config.GetUnloadDelay(&kept));
    EXPECT_EQ(kept, 42);
    // The same rule for a switch: nothing stored gives false as the result and leaves the caller's
    // true in place.
    bool on = true;
    EXPECT_FALSE(config.IsBenchmarkMode(&on));
    EXPECT_TRUE(on);
    EXPECT_EQ(config.GetSoftwareUpdateDays(), 0.0);
    EXPECT_EQ(config.GetCompanyName(), "Qvx");
    EXPECT_EQ(config.GetAdsJsonFilePath(), "zvvads");
    EXPECT_TRUE(config.GetOEMLogo().isEmpty());
    EXPECT_FALSE(config.GetFaceBookUrl().isEmpty());
    EXPECT_FALSE(config.GetProblemReportUrl().isEmpty());
    EXPECT_FALSE(config.GetCorePackageDir());
    EXPECT_TRUE(config.GetCliToolPath().isEmpty());
    EXPECT_TRUE(config.GetServiceProxyPath().isEmpty());
    EXPECT_FALSE(config.IsCpuTuningToolInstalled());
    EXPECT_FALSE(config.IsDCSEnabled(false));
    EXPECT_FALSE(config.IsEditionFlagSet(false));
    EXPECT_EQ(config.GetProductTypeName(), "Valtor");
}

// One stored value, one fresh configuration, one answer.
TEST_F(RegistryConfigTest, StoredValuesFollowTheirRuleAndScope) {
    // Switches accept true and false in upper or lower case; another text keeps the default. Flags
    // ending in _NA or _hide work the other way round: only true withdraws the item, so "yes"
    // keeps it. User-scope switches fall back to the machine's value, while machine-scope switches
    // ignore the user's.
    struct Case {
        const char* what;
        std::function<void()> store;
        BoolGetter getter;
        bool expected;
    } cases[] = {
        {"user text FALSE", [] { SetText(HKEY_CURRENT_USER, kKey, u"AllowSkins", u"FALSE"); },
         &Core::RegistryConfig::IsSkinsAllowed, false},
        {"neither true nor false keeps the default", [] { SetText(HKEY_CURRENT_USER, kKey, u"AllowSkins", u"no"); },
         &Core::RegistryConfig::IsSkinsAllowed, true},
        {"machine value reaches a user-scope switch", [] { SetText(HKEY_LOCAL_MACHINE, kKey, u"AllowHRQ", u"false"); },
         &Core::RegistryConfig::IsHRQAllowed, false},
        {"machine switch ignores the user", [] { SetText(HKEY_CURRENT_USER, kKey, u"AllowPartners", u"true"); },
         &Core::RegistryConfig::IsPartnersAllowed, false},
        {"machine switch", [] { SetText(HKEY_LOCAL_MACHINE, kKey, u"AllowPartners", u"True"); },
         &Core::RegistryConfig::IsPartnersAllowed, true},
        {"branding key replaces the machine key",
         [] {
             SetText(HKEY_LOCAL_MACHINE, kKey, u"CenterLogoIcon", u"true");
             // An unrelated value is enough to create the branding key. From then on the machine
             // key is not asked for this switch, and the missing branded value gives the default,
             // false.
             SetText(HKEY_LOCAL_MACHINE, kBranding, u"Other", u"x");
         },
         &Core::RegistryConfig::IsCenterLogoIcon, false},
        {"branded value", [] { SetText(HKEY_LOCAL_MACHINE, kBranding, u"CenterLogoIcon", u"true"); },
         &Core::RegistryConfig::IsCenterLogoIcon, true},
        {"unbranded machine value ignores the branding key",
         [] {
             // The two keys disagree, so the false answer shows that this switch is read from the
             // machine key even when branding exists.
             SetText(HKEY_LOCAL_MACHINE, kBranding, u"ShowSystemTray", u"true");
             SetText(HKEY_LOCAL_MACHINE, kKey, u"ShowSystemTray", u"false");
         },
         &Core::RegistryConfig::IsSystemTrayEnabled, false},
        {"the tool's key sets the default of AllowKWL",
         [] { SetText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vkq Technologies\\KWL", u"File", u"x"); },
         &Core::RegistryConfig::IsKWLAllowed, true},
        {"flag reading true withdraws", [] { SetText(HKEY_CURRENT_USER, kKey, u"Lumivast_NA", u"TRUE"); },
         &Core::RegistryConfig::IsLumivastAvailable, false},
        {"flag reading anything else keeps", [] { SetText(HKEY_CURRENT_USER, kKey, u"Histogram_NA", u"yes"); },
         &Core::RegistryConfig::IsHistogramAvailable, true},
        {"machine hide flag", [] { SetText(HKEY_LOCAL_MACHINE, kKey, u"BrovelVersions_hide", u"true"); },
         &Core::RegistryConfig::IsBrovelVersionsShown, false},
        {"DWORD 0 turns support off", [] { SetDword(HKEY_CURRENT_USER, kKey, u"PageMigrationUISupport", 0); },
         &Core::RegistryConfig::GetPageMigrationUISupport, false},
        {"only 1 enables", [] { SetDword(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\Qk\\ANALYTICS", u"ReportAnalytics", 2); },
         &Core::RegistryConfig::IsReportAnalyticsEnabled, false},
        {"UA 1", [] { SetDword(HKEY_CURRENT_USER, kKey, u"UA_Enabled", 1); }, &Core::RegistryConfig::GetUAEnabled,
         true},
        {"UA off on workstations",
         [] {
             SetDword(HKEY_CURRENT_USER, kKey, u"UA_Enabled", 1);
             // Counts as a workstation from here on, which overrides the stored 1 of UA_Enabled.
             SetDword(HKEY_LOCAL_MACHINE, kKey, u"OverrideIsWS", 1);
         },
         &Core::RegistryConfig::GetUAEnabled, false},
        {"CollectGIData needs the analytics service", [] { SetDword(HKEY_CURRENT_USER, kKey, u"CollectGIData", 1); },
         &Core::RegistryConfig::GetCollectGIData, false},
        {"CollectGIData with the service enabled",
         [] {
             SetDword(HKEY_CURRENT_USER, kKey, u"CollectGIData", 1);
             // Both conditions hold only now: the user's DWORD and the service's state, here in
             // the 32-bit view of the machine hive.
             SetText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\WOW6432Node\\Qvx\\VNB", u"DCSEnabled", u"yes");
         },
         &Core::RegistryConfig::GetCollectGIData, true},
        {"LazeStart non-zero", [] { SetDword(HKEY_CURRENT_USER, kKey, u"LazeStart", 7); },
         &Core::RegistryConfig::GetLazeStart, true},
        {"mobile UI withdrawn", [] { SetText(HKEY_CURRENT_USER, kKey, u"mobile_ui_component_NA", u"True"); },
         &Core::RegistryConfig::IsMobileCompanionAvailable, false},
        {"cpu tuning tool key", [] { SetText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Qvx\\KorvexMaster", u"ExePath", u"x"); },
         &Core::RegistryConfig::IsCpuTuningToolInstalled, true},
        {"component key (32-bit view)",
         [] { SetText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Wow6432Node\\Vkq\\J5", u"x", u"1"); },
         &Core::RegistryConfig::IsComponentKeyPresent, true},
    };
    for (const Case& c : cases) {
        // The order matters: clear the previous case, store this one, and only then create the
        // object that reads it.
        ClearAll();
        c.store();
        Core::RegistryConfig config;
        EXPECT_EQ((config.*c.getter)(), c.expected) << c.what;
    }
}

TEST_F(RegistryConfigTest, NumbersStoredAsTextOrDword) {
    // Some numbers are kept as text, others as DWORD, and the type must match: "12" stored as text
    // for DxCacheDelay leaves the default 24. Navigation wants a whole number that is not
    // negative, so "-1" and "7x" give 6. The polling interval takes the leading digits: "15min"
    // gives 15 and "abc" gives 0.
    struct Case {
        const char* what;
        HKEY hive;
        const WCHAR* name;
        std::u16string text; // empty: store `dword` instead
        DWORD dword;
        IntGetter getter;
        int expected;
    } cases[] = {
        {"stored 0 polls every 3 s", HKEY_CURRENT_USER, u"Clockvane_Polling_Interval", u"", 0,
         &Core::RegistryConfig::GetClockvanePollingInterval, 3},
        {"stored poll interval", HKEY_CURRENT_USER, u"Clockvane_Polling_Interval", u"", 5,
         &Core::RegistryConfig::GetClockvanePollingInterval, 5},
        {"navigation -1", HKEY_CURRENT_USER, u"Qk_Newsfeed_Navigation", u"-1", 0,
         &Core::RegistryConfig::GetNewsFeedNavigation, 6},
        {"navigation 7x", HKEY_CURRENT_USER, u"Qk_Newsfeed_Navigation", u"7x", 0,
         &Core::RegistryConfig::GetNewsFeedNavigation, 6},
        {"navigation 3", HKEY_CURRENT_USER, u"Qk_Newsfeed_Navigation", u"3", 0,
         &Core::RegistryConfig::GetNewsFeedNavigation, 3},
        {"polling abc", HKEY_LOCAL_MACHINE, u"Qk_NewsFeed_Polling_Interval_In_Minutes", u"abc", 0,
         &Core::RegistryConfig::GetNewsFeedPollingInterval, 0},
        {"polling 15min", HKEY_LOCAL_MACHINE, u"Qk_NewsFeed_Polling_Interval_In_Minutes", u"15min", 0,
         &Core::RegistryConfig::GetNewsFeedPollingInterval, 15},
        {"polling is machine scope", HKEY_CURRENT_USER, u"Qk_NewsFeed_Polling_Interval_In_Minutes", u"15", 0,
         &Core::RegistryConfig::GetNewsFeedPollingInterval, -1},
        {"threshold as spelled", HKEY_CURRENT_USER, u"MemorySizeTreshold", u"", 300,
         &Core::RegistryConfig::GetMemorySizeThreshold, 300},
        {"a DWORD stored as text is absent", HKEY_CURRENT_USER, u"DxCacheDelay", u"12", 0,
         &Core::RegistryConfig::GetDxCacheDelay, 24},
    };
    for (const Case& c : cases) {
        ClearAll();
        // An empty text selects the DWORD, so a stored 0 can be told from a value that is absent.
        if (c.text.empty())
            SetDword(c.hive, kKey, c.name, c.dword);
        else
            SetText(c.hive, kKey, c.name, c.text);
        Core::RegistryConfig config;
        EXPECT_EQ((config.*c.getter)(), c.expected) << c.what;
    }
    // The leading blank is skipped and the letters after the number are ignored.
    SetText(HKEY_CURRENT_USER, kKey, u"SoftwareUpdateDays", u" 2.5days");
    EXPECT_EQ(Core::RegistryConfig().GetSoftwareUpdateDays(), 2.5);
}

TEST_F(RegistryConfigTest, OnceReadValuesAreReadAgainUntilTheyExist) {
    Core::RegistryConfig config;
    int delay = 0;
    // Nothing is stored yet. This answer must not be kept, or the values written next would go
    // unseen by the same object.
    EXPECT_FALSE(config.GetPreloadDelay(&delay));
    EXPECT_EQ(config.GetNewsFeedPollingInterval(), -1);
    // A stored 0 is a value: the call must now succeed, although the number equals the one delay
    // already had.
    SetDword(HKEY_CURRENT_USER, kKey, u"PreloadDelay", 0);
    SetText(HKEY_LOCAL_MACHINE, kKey, u"Qk_NewsFeed_Polling_Interval_In_Minutes", u"30");
    ASSERT_TRUE(config.GetPreloadDelay(&delay));
    EXPECT_EQ(delay, 0);
    EXPECT_EQ(config.GetNewsFeedPollingInterval(), 30);
    // Read once: later changes take effect at the next start.
    SetDword(HKEY_CURRENT_USER, kKey, u"PreloadDelay", 5);
    ASSERT_TRUE(config.GetPreloadDelay(&delay));
    EXPECT_EQ(delay, 0);
    // A switch behaves differently from the delays: its default is kept from the first call, so
    // the false stored next has no effect on this object.
    EXPECT_TRUE(config.IsTrimMemory());
    SetText(HKEY_CURRENT_USER, kKey, u"TrimMemory", u"false");
    EXPECT_TRUE(config.IsTrimMemory());

    bool on = false;
    SetText(HKEY_CURRENT_USER, kKey, u"Benchmark", u"true");
    ASSERT_TRUE(config.IsBenchmarkMode(&on));
    EXPECT_TRUE(on);
    // A stored value makes the call succeed whatever its text, but only true switches it on. The
    // output still holds true from the benchmark check, so false proves that it was written.
    SetText(HKEY_CURRENT_USER, kKey, u"IsDebug", u"yes");
    ASSERT_TRUE(config.IsDebug(&on));
    EXPECT_FALSE(on);
}

TEST_F(RegistryConfigTest, TextsAndLinks) {
    // A branding key without CompanyName gives the default, not the machine's.
    SetText(HKEY_LOCAL_MACHINE, kKey, u"CompanyName", u"Other");
    // The user's text is a decoy: in neither check below may it be returned.
    SetText(HKEY_CURRENT_USER, kKey, u"CompanyName", u"User");
    SetText(HKEY_LOCAL_MACHINE, kBranding, u"OEMLogo", u"x");
    EXPECT_EQ(Core::RegistryConfig().GetCompanyName(), "Qvx");
    // With the branding key gone, a new object goes back to the machine key.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kBranding);
    EXPECT_EQ(Core::RegistryConfig().GetCompanyName(), "Other");

    Core::RegistryConfig config;
    // "Hide" gives a null text, and this answer is not kept: the link stored next is found by the
    // same object.
    SetText(HKEY_LOCAL_MACHINE, kKey, u"FaceBookUrl", u"Hide");
    EXPECT_TRUE(config.GetFaceBookUrl().isNull());
    SetText(HKEY_LOCAL_MACHINE, kKey, u"FaceBookUrl", u"https://example.org/f");
    EXPECT_EQ(config.GetFaceBookUrl(), "https://example.org/f");
    // Once a link has been returned it stays for the life of the object, so the later one is not
    // seen.
    SetText(HKEY_LOCAL_MACHINE, kKey, u"FaceBookUrl", u"https://example.org/g");
    EXPECT_EQ(config.GetFaceBookUrl(), "https://example.org/f");
    // A link longer than its 520-byte buffer is absent.
    SetText(HKEY_LOCAL_MACHINE, kKey, u"StaticBannerUrl", std::u16string(300, u'a'));
    EXPECT_NE(config.GetStaticBannerUrl().size(), 300);

    // Must be read before the override is stored, as it is the consumer logo that the
    // workstation's is compared with.
    QString consumerLogo = config.GetLogoUrl();
    SetDword(HKEY_LOCAL_MACHINE, kKey, u"OverrideIsWS", 1);
    Core::RegistryConfig workstation;
    EXPECT_TRUE(workstation.GetProblemReportUrl().isNull());
    EXPECT_NE(workstation.GetLogoUrl(), consumerLogo);
    // The kept link belongs to one object: this new one reads the text stored last.
    EXPECT_EQ(workstation.GetFaceBookUrl(), "https://example.org/g");
    EXPECT_EQ(workstation.GetProductTypeName(), "Workstation");
    EXPECT_FALSE(workstation.IsMobileCompanionAvailable());
}

TEST_F(RegistryConfigTest, Direct3D9OnWindows7UnlessAGpuWithdrawsIt) {
    // The driver key of the second GPU. The flag is stored only here, so the getter must go on
    // past the first path it is given.
    const char16_t* second = u"SYSTEM\\ControlSet001\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}\\0001";
    const struct {
        const char16_t* value; // null: none stored
        // Only false withdraws support, in upper or lower case; no value or another text leaves it
        // on.
        bool enabled;
    } cases[] = {{nullptr, true}, {u"FALSE", false}, {u"false", false}, {u"no", true}, {u"true", true}};
    for (const auto& c : cases) {
        // ClearAll does not reach SYSTEM, so the value of the previous case must be deleted here,
        // above all before the case without one.
        RegDeleteKeyValueW(HKEY_CURRENT_USER, second, u"QkWin7Dx9");
        if (c.value) SetText(HKEY_CURRENT_USER, second, u"QkWin7Dx9", c.value);
        Core::RegistryConfig config;
        // The paths are relative to the Class key, and the getter has to complete them to reach
        // the value.
        config.SetGpuDriverPathsSource([] {
            return std::vector<std::u16string>{u"{4d36e968-e325-11ce-bfc1-08002be10318}\\0000",
                                               u"{4d36e968-e325-11ce-bfc1-08002be10318}\\0001"};
        });
        EXPECT_EQ(config.IsWin7Dx9Enabled(), c.enabled) << (c.value ? "stored" : "none");
    }
    // Not under SOFTWARE, so TearDown would leave it for later tests.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, second, u"QkWin7Dx9");
}

TEST_F(RegistryConfigTest, SharingServicesByDriverPackage) {
    // The pairs lie on both sides of each limit: Facebook and StageTen start at 201750, Quanmin at
    // 201830. A version of -1 supports none of them, and the hide flag turns off StageTen alone.
    const struct {
        int version;
        bool hideStageTen;
        bool facebook, quanmin, stageTen;
    } cases[] = {
        {-1, false, false, false, false},   {201749, false, false, false, false}, {201750, false, true, false, true},
        {201829, false, true, false, true}, {201830, false, true, true, true},    {201850, true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        Core::RegistryConfig config;
        // Asked before the source is set. The answer must not be kept, or the last two cases would
        // still read false once the version is known.
        EXPECT_FALSE(config.IsQuanminTVSupported()) << "no system services yet";
        // Stored before the first question about StageTen, so the object cannot have kept an
        // answer without the flag.
        if (c.hideStageTen) SetText(HKEY_CURRENT_USER, kKey, u"StageTen_hide", u"TRUE");
        // Captures the loop's case by reference, which holds because the object ends with the same
        // round.
        config.SetDriverPackageVersionSource([&] { return c.version; });
        EXPECT_EQ(config.IsFacebookSupported(), c.facebook);
        EXPECT_EQ(config.IsQuanminTVSupported(), c.quanmin);
        EXPECT_EQ(config.IsStageTenSupported(), c.stageTen);
        // The registry is cleared around the test, not between rounds, so a flag left here would
        // carry over to the next case.
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, u"StageTen_hide");
    }
}

TEST_F(RegistryConfigTest, TheFeedbackLinkCarriesTheSoftwareVersionAndTheLanguage) {
    Core::RegistryConfig config;
    config.SetSoftwareVersionSource([] { return QStringLiteral("26.12.1"); });
    EXPECT_TRUE(config.GetFeedbackUrl().isNull()) << "no language service yet";
    // The first callback gives the interface language, used for this link; the second gives the
    // help site's language, which the feedback link does not need.
    config.SetLanguageSource([] { return QStringLiteral("zh_CN"); }, [] { return QString(); });
    SetText(HKEY_LOCAL_MACHINE, kKey, u"FeedbackUrl", u"https://example.org/feedback");
    // The query is added after a slash, and the language is put in lower case: zh_CN becomes
    // zh_cn.
    EXPECT_EQ(config.GetFeedbackUrl(), QStringLiteral("https://example.org/feedback/?ver=26.12.1&lang=zh_cn"));
    // A version text of another program cannot add parameters of its own.
    config.SetSoftwareVersionSource([] { return QStringLiteral("1&lang=xx"); });
    // The same object gives a new link, so it is composed again with the current version. "&" and
    // "=" become %26 and %3D and stay inside the ver value.
    EXPECT_EQ(config.GetFeedbackUrl(), QStringLiteral("https://example.org/feedback/?ver=1%26lang%3Dxx&lang=zh_cn"));
    // Takes effect although links were already returned: unlike the Facebook link, this one is not
    // kept.
    SetText(HKEY_LOCAL_MACHINE, kKey, u"FeedbackUrl", u"Hide");
    config.SetSoftwareVersionSource([] { return QStringLiteral("26.12.1"); });
    EXPECT_TRUE(config.GetFeedbackUrl().isNull());
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kKey, u"FeedbackUrl");
}

TEST_F(RegistryConfigTest, TheHelpLinkAndTheSavedLanguageComeFromTheLanguageService) {
    Core::RegistryConfig config;
    EXPECT_TRUE(config.GetHelpUrl().isNull()) << "no language service yet";
    // Without a language there is nothing to save, and the read below must find no value rather
    // than an empty one.
    config.SaveRuntimeLanguage();
    WCHAR text[64] = {};
    DWORD bytes = sizeof text;
    EXPECT_NE(RegGetValueW(HKEY_CURRENT_USER, u"SOFTWARE\\Vkq\\OLM\\Settings\\Runtime", u"Language", RRF_RT_REG_SZ,
                           nullptr, text, &bytes),
              ERROR_SUCCESS);

    // Captured by reference and changed further down to give later objects another answer, so it
    // must outlive them all.
    QString help = QStringLiteral("CN");
    // Counts the calls of the help callback, which shows whether the second request used the kept
    // link.
    int asked = 0;
    config.SetLanguageSource([] { return QStringLiteral("zh_CN"); },
                             [&] {
                                 ++asked;
                                 return help;
                             });
    SetText(HKEY_LOCAL_MACHINE, kKey, u"HelpUrl", u"https://example.org/help");
    // The help language is put in lower case and appended with a hyphen: CN gives help-cn.
    EXPECT_EQ(config.GetHelpUrl(), QStringLiteral("https://example.org/help-cn"));
    EXPECT_EQ(config.GetHelpUrl(), QStringLiteral("https://example.org/help-cn"));
    EXPECT_EQ(asked, 1) << "kept once composed";
    config.SaveRuntimeLanguage();
    // RegGetValueW overwrites the size on return, so the full buffer size must be set again before
    // the second read.
    bytes = sizeof text;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"SOFTWARE\\Vkq\\OLM\\Settings\\Runtime", u"Language", RRF_RT_REG_SZ,
                           nullptr, text, &bytes),
              ERROR_SUCCESS);
    // Saved as the interface language is spelled, without the change to lower case that links get.
    EXPECT_EQ(std::u16string(text), u"zh_CN");

    // A new object is needed, since the first one has kept its composed link.
    Core::RegistryConfig noPage;
    // An empty help language means no link, even though HelpUrl is still stored.
    help.clear();
    noPage.SetLanguageSource([] { return QStringLiteral("zh_TW"); }, [&] { return help; });
    EXPECT_TRUE(noPage.GetHelpUrl().isNull()) << "the help site has no page in the language";
    Core::RegistryConfig hidden;
    help = QStringLiteral("de");
    hidden.SetLanguageSource([] { return QStringLiteral("de"); }, [&] { return help; });
    // The language is valid here, so the null text comes from the hide word alone, which also
    // counts in capitals.
    SetText(HKEY_LOCAL_MACHINE, kKey, u"HelpUrl", u"HIDE");
    EXPECT_TRUE(hidden.GetHelpUrl().isNull());
}

TEST_F(RegistryConfigTest, ProductTypeFromGpuKindsAndOverrides) {
    // Variables, because the table needs their addresses: a null pointer stands for an override
    // that is not stored, which differs from a stored 0.
    const unsigned zero = 0, one = 1, three = 3;
    // The order of the kinds can matter: {6, 1} gives 1 but {1, 6} gives 4, while 1 and 2 give 2
    // either way. An isWS of 1 gives 2 even against a product type of 3. An isWS of 0 turns {2}
    // into 1, unless the product type 3 is stored, which then wins. A stored product type of 0
    // changes nothing for {1}.
    struct Case {
        std::vector<int> kinds;
        const unsigned* isWS;
        const unsigned* productType;
        int expected;
    } cases[] = {
        {{1, 2}, nullptr, nullptr, 2}, {{2, 1}, nullptr, nullptr, 2}, {{6, 1}, nullptr, nullptr, 1},
        {{1, 6}, nullptr, nullptr, 4}, {{3}, nullptr, nullptr, 2},    {{4}, nullptr, nullptr, 2},
        {{}, nullptr, nullptr, 0},     {{2}, &zero, nullptr, 1},      {{2}, &zero, &three, 3},
        {{1}, &one, &three, 2},        {{}, nullptr, &three, 3},      {{1}, nullptr, &zero, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Core::RegistryConfig::ProductTypeFor(c.kinds, c.isWS, c.productType), c.expected)
            << c.kinds.size() << " GPUs";
}

TEST_F(RegistryConfigTest, AvailabilityOfComponentsAndPerformanceItems) {
    Core::RegistryConfig config;
    SetText(HKEY_CURRENT_USER, kKey, u"video_ui_component_NA", u"true");
    SetText(HKEY_LOCAL_MACHINE, kKey, u"component_id_count_NA", u"true");
    // The count is available although a flag with its name is stored, and so is the unknown id:
    // neither can be withdrawn.
    EXPECT_TRUE(config.IsComponentAvailable(Core::component_id_count));
    EXPECT_TRUE(config.IsComponentAvailable(Core::component_id_unknown));
    EXPECT_TRUE(config.IsItemShown("Row"));
    // Stored after the first question, yet it counts at the next one: this answer is not kept.
    SetText(HKEY_CURRENT_USER, kKey, u"Row_hide", u"TRUE");
    EXPECT_FALSE(config.IsItemShown("Row"));

    const WCHAR perf[] = u"SOFTWARE\\Qvx\\Qk\\Performance";
    // Only 1 withdraws a performance item; the 2 stored for the CPU leaves it available.
    SetDword(HKEY_CURRENT_USER, perf, u"GPU_NA", 1);
    SetDword(HKEY_CURRENT_USER, perf, u"CPU_NA", 2);
    EXPECT_FALSE(config.IsPerformanceItemAvailable("GPU"));
    EXPECT_TRUE(config.IsPerformanceItemAvailable("CPU"));
    // Unlike the row flag above, this answer was kept, so clearing the flag does not bring the
    // item back for this object.
    SetDword(HKEY_CURRENT_USER, perf, u"GPU_NA", 0);
    EXPECT_FALSE(config.IsPerformanceItemAvailable("GPU"));
}

TEST_F(RegistryConfigTest, SettersWriteOnceAndRestoreDefaultsDeletes) {
    DWORD type = 0, bytes = 0;
    // Passing no buffer asks only whether the value exists; its type and size are not looked at.
    auto stored = [&](LPCWSTR name) {
        return RegGetValueW(HKEY_CURRENT_USER, kKey, name, RRF_RT_ANY, &type, nullptr, &bytes) == ERROR_SUCCESS;
    };
    Core::RegistryConfig config;
    config.SetSystemTrayEnabled(false);
    ASSERT_TRUE(stored(u"SystemTray"));
    EXPECT_FALSE(config.IsSystemTrayEnabled());
    // Removed behind the object's back, so that a second write would be noticed.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, u"SystemTray");
    // The object still holds false, and setting the same value again must not touch the registry.
    config.SetSystemTrayEnabled(false);
    EXPECT_FALSE(stored(u"SystemTray")) << "the second call must not write";

    config.SetLauncherAlwaysOnTop(true);
    config.SetWebContentAllowed(false);
    // Put back by hand, because the setter would not write it, so that RestoreDefaults has a
    // stored value to delete.
    SetText(HKEY_CURRENT_USER, kKey, u"SystemTray", u"false");
    SetText(HKEY_CURRENT_USER, kKey, u"Qk_Hide_Toast_Notification", u"true");
    config.RestoreDefaults();
    // The defaults must come from the same object, so RestoreDefaults has to reset the kept
    // answers along with the stored values.
    EXPECT_TRUE(config.IsSystemTrayEnabled());
    EXPECT_FALSE(config.IsLauncherAlwaysOnTop());
    EXPECT_TRUE(config.IsWebContentAllowed());
    // The toast flag was stored directly, not by a setter, and has to go as well.
    for (LPCWSTR name : {u"SystemTray", u"AllowWebContent", u"LauncherAlwaysOnTop", u"Qk_Hide_Toast_Notification"})
        EXPECT_FALSE(stored(name));
}

TEST_F(RegistryConfigTest, AnalyticsStateAndTranscodeThreshold) {
    Core::RegistryConfig config;
    EXPECT_FALSE(config.IsDCSEnabled(false));
    SetText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Qvx\\VNB", u"DCSEnabled", u"YES");
    // The first call kept its answer, so the new value goes unseen; passing true reads the
    // registry again. The text counts in capitals too.
    EXPECT_FALSE(config.IsDCSEnabled(false));
    EXPECT_TRUE(config.IsDCSEnabled(true));

    const WCHAR decoder[] = u"SOFTWARE\\Qvx\\MFTVDecoder";
    // With no machine value to go by, the call must leave the user's key without a threshold.
    config.ApplyTranscodeThreshold();
    DWORD v = 0, bytes = sizeof v;
    EXPECT_NE(RegGetValueW(HKEY_CURRENT_USER, decoder, u"TranscodeThreshold", RRF_RT_REG_DWORD, nullptr, &v, &bytes),
              ERROR_SUCCESS);
    // Stored in the 32-bit view of the machine hive; from this 1 the call writes 65 to the user's
    // key.
    SetDword(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Wow6432Node\\Qvx\\MFTVDecoder", u"TranscodeThreshold", 1);
    config.ApplyTranscodeThreshold();
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, decoder, u"TranscodeThreshold", RRF_RT_REG_DWORD, nullptr, &v, &bytes),
              ERROR_SUCCESS);
    EXPECT_EQ(v, 65u);
}

TEST_F(RegistryConfigTest, PackageFoldersAndToolPaths) {
    // The Core folder is stored in the 64-bit view and the J5 folder in the 32-bit one, so each
    // lookup has to find its own view.
    SetText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vkq\\OLM\\Packages\\Core-Static", u"Location", u"C:\\Core");
    SetText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Wow6432Node\\Vkq\\OLM\\Packages\\J5", u"Location", u"C:\\J5");
    SetText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vkq Technologies\\Install", u"DRQInstallDir", u"C:\\Drq");
    // In the user's hive only, so that the empty answer at the end shows that the user's hive is
    // not asked.
    SetText(HKEY_CURRENT_USER, u"SOFTWARE\\Vkq Technologies\\Install\\Qkorb", u"InstallDir", u"C:\\User");
    Core::RegistryConfig config;
    // Has to come first: the path is built from the core folder known so far, which is still
    // empty. The next call looks the folder up, so exchanging the two would change this result.
    EXPECT_EQ(config.GetMultiDisplayToolPath(), "\\CLI.exe") << "built before the core folder was looked up";
    EXPECT_EQ(config.GetCliToolPath(), "C:\\Core\\CLI.exe");
    EXPECT_EQ(config.GetServiceProxyPath(), "C:\\J5\\VL7.NativeProxy.dll");
    EXPECT_EQ(config.GetInstallManagerDir(), "C:\\Drq");
    EXPECT_TRUE(config.GetInstallDir().isEmpty()) << "machine scope only";
}

TEST_F(RegistryConfigTest, UserDataFolderIsCreated) {
    Core::RegistryConfig config;
    QString dir = config.GetUserDataDir();
    ASSERT_FALSE(dir.isEmpty());
    EXPECT_TRUE(dir.endsWith("Qvx/Qk"));
    // Asking for the path is enough to create the folder.
    EXPECT_TRUE(QDir(dir).exists());
}

TEST_F(RegistryConfigTest, InContentFrameBufferViewsTheHostsBlock) {
    Core::RegistryConfig config;
    // No block exists yet. The empty result must not be kept, as the same object has to find the
    // block below.
    EXPECT_EQ(config.MapInContentFrameBuffer().get(), nullptr);
    // INVALID_HANDLE_VALUE asks for shared memory without a file behind it. The name is what lets
    // the other side open it, so both must use the same one.
    HANDLE block = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 33555592,
                                      u"70c6e001-f46b-42a1-a379-4ef61aad863a");
    ASSERT_NE(block, nullptr);
    // A length of 0 maps the whole block.
    auto* host = static_cast<unsigned char*>(MapViewOfFile(block, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(host, nullptr);
    std::shared_ptr<void> view = config.MapInContentFrameBuffer();
    ASSERT_NE(view.get(), nullptr);
    // The last byte, at size minus one: seeing it through the host's pointer proves both that the
    // view covers the whole block and that the memory is shared, not copied.
    static_cast<unsigned char*>(view.get())[33555591] = 0x5A;
    EXPECT_EQ(host[33555591], 0x5A);
    // Lets go of the object's view before the host closes its own.
    view.reset();
    UnmapViewOfFile(host);
    CloseHandle(block);
}

// Administrator rights and parental controls come from the account the
// machine describes; each answer is fixed by the first call.
TEST_F(RegistryConfigTest, AdministratorAndParentalControlsOfTheAccount) {
    // SUCCEEDED also accepts the answer that COM was already started on this thread; either way
    // the call needs the CoUninitialize at the end.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    // The meaning of the restriction bits depends on the system: 4, hours only, counts on Windows
    // 7 but not on Windows 10, where the web filter's 2 does. An account of null describes a
    // standard user without controls.
    struct Case {
        const char* what;
        nlohmann::json os;
        nlohmann::json account;
        bool admin;
        bool parental;
    } cases[] = {
        {"standard user without controls", {{"type", 4}}, nullptr, false, false},
        {"administrator, not elevated", {{"type", 4}}, {{"administrator", true}}, true, false},
        {"web filter on Windows 10", {{"type", 4}}, {{"parentalControls", {{"restrictions", 2}}}}, false, true},
        {"hours only on Windows 10", {{"type", 4}}, {{"parentalControls", {{"restrictions", 4}}}}, false, false},
        {"hours only on Windows 7", {{"type", 1}}, {{"parentalControls", {{"restrictions", 4}}}}, false, true},
        {"no restriction on Windows 7", {{"type", 1}}, {{"parentalControls", {{"restrictions", 0}}}}, false, false},
    };
    for (const Case& c : cases) {
        // Starts from the default description, so only the system and the account differ between
        // cases.
        nlohmann::json machine = nlohmann::json::parse(valtor::machine::DefaultMachineJson());
        machine["os"] = c.os;
        machine["account"] = c.account;
        // Written before the object is asked, since its first answers are final.
        ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), machine.dump()));
        Core::RegistryConfig config;
        EXPECT_EQ(config.IsUserAdmin(), c.admin) << c.what;
        EXPECT_EQ(config.IsParentalControlsActive(), c.parental) << c.what;
        // Changes after the first call wait for the next process.
        machine["account"] = {{"administrator", !c.admin},
                              {"parentalControls", {{"restrictions", c.parental ? 0 : 0x7F}}}};
        // The file now says the opposite of both expected answers, so an object that read it again
        // would fail the next two checks.
        ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), machine.dump()));
        EXPECT_EQ(config.IsUserAdmin(), c.admin) << c.what;
        EXPECT_EQ(config.IsParentalControlsActive(), c.parental) << c.what;
    }
    // The description is a file shared with other tests, so the default has to be put back.
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(),
                                                     valtor::machine::DefaultMachineJson()));
    CoUninitialize();
}

// Withdrawing consent removes the analytics component through the installer;
// giving it installs the kept package with the launcher as parent.
TEST_F(RegistryConfigTest, AnalyticsComponentThroughTheInstaller) {
    // Must equal the ProductCode in the package below, since the installer's state is asked for by
    // this code.
    const WCHAR code[] = u"{5A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9}";
    const std::filesystem::path package = valtor::machine::Folder("packages") / "vnb.msi";
    // The temporary stream closes at the end of the statement, so the package is complete before
    // it is installed.
    std::ofstream(package) << R"({"ProductCode": "{5A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9}", "ProductName": "VNB"})";
    const std::u16string packagePath = QString::fromStdString(package.string()).toStdU16String();
    const WCHAR vnbKey[] = u"SOFTWARE\\WOW6432Node\\Vkq Technologies\\Install\\VNB";
    ASSERT_EQ(sizeof(void*), 8u) << "a 64-bit system keeps the product code in the 32-bit view";

    {
        Core::RegistryConfig config;
        // Allowing with nothing stored runs no installer and gives 0, like the refusal without a
        // product code that follows.
        EXPECT_EQ(config.SetAnalyticsAllowed(true), 0);
        EXPECT_EQ(config.SetAnalyticsAllowed(false), 0) << "no product code: nothing run";
        EXPECT_EQ(config.LaunchUserExperienceProgram(), 2) << "no installer path kept";

        SetText(HKEY_CURRENT_USER, kKey, u"Kestrova", u"true");
        // The path of the kept package. With it the launch gives 1 instead of 2.
        SetText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vkq Technologies\\Install", u"VNBMSIDIR", packagePath);
        ASSERT_TRUE(config.IsEditionFlagSet(true));
        EXPECT_EQ(config.LaunchUserExperienceProgram(), 1);
        EXPECT_EQ(MsiQueryProductStateW(code), INSTALLSTATE_DEFAULT);
        // The installer's own record of the product shows which properties were passed on its
        // command line.
        std::ifstream record(valtor::machine::Folder("installer/products") /
                             "{5A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9}.json");
        const auto installed = nlohmann::json::parse(record);
        EXPECT_EQ(installed["Properties"]["ENABLEANALYTICS"], "YES");
        EXPECT_EQ(installed["Properties"]["REBOOT"], "ReallySuppress");
        EXPECT_EQ(installed["Properties"]["LAUNCHED_FROM_DRQ"], "1");
        // NOCHANGE alters nothing and returns the level in force: no installer windows except the
        // elevation prompt.
        EXPECT_EQ(MsiSetInternalUI(INSTALLUILEVEL_NOCHANGE, nullptr),
                  static_cast<INSTALLUILEVEL>(INSTALLUILEVEL_NONE | INSTALLUILEVEL_UACONLY));
    }

    // A new object, while the product installed above stays in place and is what the rest of the
    // test removes.
    Core::RegistryConfig config;
    SetText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Qvx\\VNB", u"DCSEnabled", u"Yes");
    // Fixes a kept true before the stored state changes to No.
    EXPECT_TRUE(config.IsDCSEnabled(false));
    SetText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Qvx\\VNB", u"DCSEnabled", u"No");
    // The product code is what the removal needs; without it the earlier call had nothing to run.
    SetText(HKEY_LOCAL_MACHINE, vnbKey, u"ProductCode", code);
    EXPECT_EQ(config.SetAnalyticsAllowed(false), 1);
    EXPECT_EQ(MsiQueryProductStateW(code), INSTALLSTATE_UNKNOWN);
    // Passing false does not force a new read, so this No can only come from the removal having
    // refreshed the kept state.
    EXPECT_FALSE(config.IsDCSEnabled(false)) << "the consent state is read again";
    // A product that is not installed is another answer of the installer.
    EXPECT_EQ(config.SetAnalyticsAllowed(false), 2);
}

TEST_F(RegistryConfigTest, UrlCacheEntryIsRemoved) {
    Core::RegistryConfig config;
    const QString url = QStringLiteral("https://www.example.com/drivers/driver.xml");
    // Nothing is cached under the address yet, so there is nothing to delete and the call reports
    // false.
    EXPECT_FALSE(config.DeleteUrlCacheEntry(url));
    // The size is that of the content, 4 bytes without the terminating zero.
    ASSERT_TRUE(ValtorPutUrlCacheEntry(url.toStdU16String().c_str(), "<x/>", 4));
    EXPECT_TRUE(config.DeleteUrlCacheEntry(url));
    // Asks the cache itself, so the result of the deletion is not just taken at its word.
    EXPECT_FALSE(ValtorUrlCacheEntryExists(url.toStdU16String().c_str()));
}

} // namespace
