// Registry values of every type and size under the names the settings
// application reads, read back through its configuration: a value of the
// wrong type, size or text gives the documented default, never a crash or a
// read past the value. Input: records of (key, hive and name choice, type,
// length, bytes); each input starts from keys without values.
#include <cstdint>
#include <memory>
#include <string>
#include <windows.h>

#include "Logger.h"
#include "RegistryConfig.h"

namespace {

// Turns fuzzer bytes into registry values and then calls the configuration's getters and the
// logger's settings reader on them. Each input first deletes the listed keys in both hives, then
// writes its records, then reads everything once. The values read are discarded, so a problem
// shows only as a crash or a report from a checking tool. The deletion hits the real hives of the
// account that runs it, so it belongs on a machine where these keys are disposable.
const WCHAR* const kKeys[] = {
    u"SOFTWARE\\Qvx\\Qk",          u"SOFTWARE\\Qvx\\Qk\\ANALYTICS",    u"SOFTWARE\\Qvx\\Qk\\Performance",
    u"SOFTWARE\\Vkq\\J5\\Default", u"SOFTWARE\\Vkq Technologies\\KWL", u"SOFTWARE\\Qvx\\KorvexMaster",
    u"SOFTWARE\\QvxBranding",      u"SOFTWARE\\Qvx\\Qk\\LOG",
};

// Chosen by a seven-bit index, so entries beyond the first 128 could never be picked. The order is
// part of the input format: inserting or removing a name changes what stored inputs mean, and
// appending one changes those whose index wraps round.
const WCHAR* const kNames[] = {
    u"Adaptrix_hide",
    u"AdsJsonFilePath",
    u"AdsServer",
    u"AllowHRQ",
    u"AllowKWL",
    u"AllowPartners",
    u"AllowSkins",
    u"AllowWebContent",
    u"AnalyticsServer",
    u"AudioDriverVersion_hide",
    u"Benchmark",
    u"BrakmoorUrl",
    u"BrovelVersions_hide",
    u"CenterLogoIcon",
    u"Clockvane_Polling_Interval",
    u"CollectGIData",
    u"ColorDepth_NA",
    u"CompanyName",
    u"DCSEnabled",
    u"DRQInstallDir",
    u"Delay",
    u"DriverVersion",
    u"DxCacheDelay",
    u"DxCacheFolderSize",
    u"EnableJ5Feature",
    u"ExePath",
    u"FaceBookUrl",
    u"File",
    u"GoogleUrl",
    u"GraceCountLimit",
    u"HDMIDowngrade_NA",
    u"Histogram_NA",
    u"InstagramUrl",
    u"InstallDir",
    u"IsDebug",
    u"Kestrova",
    u"LargePageUISupport",
    u"LauncherAlwaysOnTop",
    u"LazeStart",
    u"Location",
    u"LogoUrl",
    u"Lumivast_NA",
    u"MemorySizeTreshold",
    u"OEMLogo",
    u"OEMLogoUrl",
    u"OverrideIsWS",
    u"OverrideProductType",
    u"PageMigrationUISupport",
    u"PinterestUrl",
    u"PixelFormat_NA",
    u"PreloadDelay",
    u"ProblemReportUrl",
    u"ProductCode",
    u"QUEPUrl",
    u"QkBrandingInstallDir",
    u"Qk_Hide_NewsFeed",
    u"Qk_Hide_Toast_Notification",
    u"Qk_NewsFeed_Polling_Interval_In_Minutes",
    u"Qk_Newsfeed_Navigation",
    u"Qk_VideoProbe_Interval",
    u"ReportAnalytics",
    u"ResourceCenterUrl",
    u"ShowSocials",
    u"ShowSystemTray",
    u"SinaWeiboUrl",
    u"SoftwareUpdateDays",
    u"StaticBannerUrl",
    u"SystemTray",
    u"TranscodeThreshold",
    u"TrimMemory",
    u"TwitterUrl",
    u"UA_Enabled",
    u"UA_WebTarget",
    u"UUID",
    u"UnloadDelay",
    u"VNBMSIDIR",
    u"VirtualResolution_hide",
    u"VulkanVersions_hide",
    u"WeChatUrl",
    u"YoukuUrl",
    u"YoutubeUrl",
    u"Qvx",
    u"log_component_ids",
    u"log_destination",
    u"log_enabled",
    u"log_minpriority",
    u"Recording_NA",
    u"Streaming_hide",
};

// Makes the same calls in the same order for each input, so that a difference in behaviour comes
// from the registry contents alone. A getter left out here is not called directly, even if its
// value name is in the table.
void ReadEverything() {
    // A new object per input keeps anything it may hold on to from carrying over to the next one.
    auto config = std::make_unique<Core::RegistryConfig>();
    // These only receive output; nothing reads them afterwards, so the calls below can share them.
    bool on = false;
    int seconds = 0;
    config->IsHRQAllowed();
    config->IsPartnersAllowed();
    config->IsSkinsAllowed();
    config->IsWebContentAllowed();
    config->IsLauncherAlwaysOnTop();
    config->IsSystemTrayEnabled();
    config->IsShowSystemTray();
    config->IsShowSocials();
    config->IsTrimMemory();
    config->IsCenterLogoIcon();
    config->IsNewsFeedHidden();
    config->IsKWLAllowed();
    config->IsBenchmarkMode(&on);
    config->IsDebug(&on);
    config->IsColorDepthAvailable();
    config->IsPixelFormatAvailable();
    config->IsHDMIDowngradeAvailable();
    config->IsLumivastAvailable();
    config->IsHistogramAvailable();
    config->IsAudioDriverVersionShown();
    config->IsAdaptrixShown();
    config->IsBrovelVersionsShown();
    config->IsVirtualResolutionShown();
    config->IsVulkanVersionsShown();
    // The component numbers are fixed, not taken from the input, which influences these calls only
    // through the registry.
    for (int component = 0; component < 40; ++component) config->IsComponentAvailable(component);
    // The item names are the stems of Recording_NA and Streaming_hide in the name table.
    config->IsItemShown("Recording");
    config->IsItemShown("Streaming");
    config->IsPerformanceItemAvailable("Recording");
    config->IsMobileCompanionAvailable();
    config->GetDxCacheDelay();
    config->GetDxCacheFolderSize();
    config->GetMemorySizeThreshold();
    config->GetClockvanePollingInterval();
    config->GetLargePageUISupport();
    config->GetPageMigrationUISupport();
    config->GetPreloadDelay(&seconds);
    config->GetUnloadDelay(&seconds);
    config->GetLazeStart();
    config->GetCollectGIData();
    config->GetUAEnabled();
    config->GetNewsFeedPollingInterval();
    config->GetNewsFeedNavigation();
    config->GetSoftwareUpdateDays();
    config->GetVideoProbeInterval();
    config->GetAnalyticsDelay();
    config->IsReportAnalyticsEnabled();
    config->GetGraceCountLimit();
    config->IsFeatureEnabledInDefaults();
    config->GetProductType();
    config->GetProductTypeName();
    config->GetCompanyName();
    config->GetBrandingInstallDir();
    config->GetOEMLogo();
    config->GetOEMLogoUrl();
    config->GetUAWebTarget();
    config->GetAdsJsonFilePath();
    config->GetAdsServer();
    config->GetUserExperienceUrl();
    config->GetAnalyticsServer();
    config->GetFaceBookUrl();
    config->GetTwitterUrl();
    config->GetInstagramUrl();
    config->GetPinterestUrl();
    config->GetGoogleUrl();
    config->GetYoutubeUrl();
    config->GetYoukuUrl();
    config->GetSinaWeiboUrl();
    config->GetWeChatUrl();
    config->GetGamingCommunityUrl();
    config->GetLogoUrl();
    config->GetStaticBannerUrl();
    config->GetResourceCenterUrl();
    config->GetProblemReportUrl();
    config->GetUserDataDir();
    config->GetApplicationDir();
    config->GetCorePackageDir();
    config->GetCliToolPath();
    config->GetMultiDisplayToolPath();
    config->GetServiceProxyPath();
    config->GetInstallDir();
    config->GetInstallManagerDir();
    config->GetProblemReportToolPath();
    config->GetCpuTuningToolPath();
    config->IsCpuTuningToolInstalled();
    config->IsComponentKeyPresent();
    config->GetUUID();
    config->IsDriverVersionCompatible();
    bool enabled = false;
    int level = 0;
    int destination = 0;
    // The logger is not handed the configuration object, so its settings need a call of their own.
    Core::Logger::ComponentFilter filter;
    Core::Logger::ReadSettings(&enabled, &level, &destination, &filter);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Values left by an earlier input would make a result depend on the run's history, and a crash
    // could not be repeated from its input alone. Results are ignored because a key may not exist,
    // for instance when deleting its parent has already removed it.
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
        for (const WCHAR* key : kKeys) RegDeleteTreeW(hive, key);
    // A record has a four-byte header followed by its data; a rest of fewer than four bytes is
    // ignored. The bytes 02 81 04 02 AA BB choose the third key, the local machine, the name
    // AdsJsonFilePath and type 4, REG_DWORD, with only two bytes of data.
    while (size >= 4) {
        const WCHAR* key = kKeys[data[0] % std::size(kKeys)];
        // The top bit of the second byte selects the hive and the other seven the name, so one
        // byte carries both choices.
        const HKEY hive = data[1] & 0x80 ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
        const WCHAR* name = kNames[(data[1] & 0x7F) % std::size(kNames)];
        // Gives 0 to 11, the standard types from REG_NONE to REG_QWORD.
        const DWORD type = data[2] % 12;
        // Limits the claimed length to what is left: a length byte of 200 with 10 bytes remaining
        // gives 6. This keeps the write inside the input and the subtraction at the end of the
        // loop from wrapping round. One byte also caps a value at 255 bytes.
        const size_t length = std::min<size_t>(data[3], size - 4);
        HKEY opened = nullptr;
        if (RegCreateKeyExW(hive, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr) == ERROR_SUCCESS) {
            // The bytes are stored without being fitted to the type, so text may lack its
            // terminating zero or have an odd length. A later record for the same hive, key and
            // name replaces the earlier value.
            RegSetValueExW(opened, name, 0, type, data + 4, static_cast<DWORD>(length));
            RegCloseKey(opened);
        }
        // Advances even when the key could not be opened, so the records that follow are decoded
        // the same way.
        data += 4 + length;
        size -= 4 + length;
    }
    ReadEverything();
    return 0;
}
