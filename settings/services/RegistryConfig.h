#pragma once
// Typed, cached access to the application's registry values and to the few
// values of the maker's other packages it needs. Each value is read at most
// once per process unless a setter, RestoreDefaults or a refresh argument says
// otherwise; every operation holds the object's lock.
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RecursiveLock.h"

namespace Core {

class RegistryConfig {
public:
    RegistryConfig();
    ~RegistryConfig();
    RegistryConfig(const RegistryConfig&) = delete;
    RegistryConfig& operator=(const RegistryConfig&) = delete;

    // Switches stored as "true"/"false" texts.
    bool IsHRQAllowed();
    bool IsPartnersAllowed();
    bool IsSkinsAllowed();
    bool IsWebContentAllowed();
    bool IsLauncherAlwaysOnTop();
    bool IsSystemTrayEnabled();
    bool IsShowSystemTray();
    bool IsShowSocials();
    bool IsTrimMemory();
    bool IsCenterLogoIcon();
    bool IsNewsFeedHidden();
    bool IsKWLAllowed();
    // True when a value was read; the result is passed out only then.
    bool IsBenchmarkMode(bool* on);
    bool IsDebug(bool* on);

    // Availability and visibility flags: true unless the value reads "true".
    bool IsColorDepthAvailable();
    bool IsPixelFormatAvailable();
    bool IsHDMIDowngradeAvailable();
    bool IsLumivastAvailable();
    bool IsHistogramAvailable();
    bool IsAudioDriverVersionShown();
    bool IsAdaptrixShown();
    bool IsBrovelVersionsShown();
    bool IsVirtualResolutionShown();
    bool IsVulkanVersionsShown();
    bool IsComponentAvailable(int componentId);
    bool IsItemShown(const std::string& name);
    bool IsPerformanceItemAvailable(const std::string& name);
    bool IsMobileCompanionAvailable();

    // Numbers.
    int GetDxCacheDelay();
    int GetDxCacheFolderSize();
    int GetMemorySizeThreshold();
    int GetClockvanePollingInterval();
    bool GetLargePageUISupport();
    bool GetPageMigrationUISupport();
    // True when the value exists; the caller keeps its own default otherwise.
    bool GetPreloadDelay(int* seconds);
    bool GetUnloadDelay(int* seconds);
    bool GetLazeStart();
    bool GetCollectGIData();
    bool GetUAEnabled();
    int GetNewsFeedPollingInterval();
    int GetNewsFeedNavigation();
    double GetSoftwareUpdateDays();
    double GetVideoProbeInterval();
    double GetAnalyticsDelay();
    bool IsReportAnalyticsEnabled();
    int GetGraceCountLimit();
    bool IsFeatureEnabledInDefaults();

    // Product type: 0 not determined, 1 consumer, 2 workstation, 3 commercial,
    // 4 embedded.
    int GetProductType();
    QString GetProductTypeName();
    // The product type of GPUs of these ASIC kinds (in the system's GPU order)
    // and the two machine overrides, each absent when null.
    static int ProductTypeFor(const std::vector<int>& asicKinds, const unsigned* overrideIsWS,
                              const unsigned* overrideProductType);

    // Texts.
    QString GetCompanyName();
    QString GetBrandingInstallDir();
    QString GetOEMLogo();
    QString GetOEMLogoUrl();
    QString GetUAWebTarget();
    QString GetAdsJsonFilePath();
    QString GetAdsServer();
    QString GetUserExperienceUrl();
    // The web-analytics service's host, "host" or "host:port" (port 80 when
    // none is given).
    QString GetAnalyticsServer();

    // Links: a null text when the stored value is "hide".
    QString GetFaceBookUrl();
    QString GetTwitterUrl();
    QString GetInstagramUrl();
    QString GetPinterestUrl();
    QString GetGoogleUrl();
    QString GetYoutubeUrl();
    QString GetYoukuUrl();
    QString GetSinaWeiboUrl();
    QString GetWeChatUrl();
    QString GetGamingCommunityUrl();
    QString GetLogoUrl();
    QString GetStaticBannerUrl();
    QString GetResourceCenterUrl();
    QString GetProblemReportUrl();
    // The maker's support pages, opened where nothing can be installed.
    QString GetSupportUrl();

    // Folders, tools and the maker's other packages.
    QString GetUserDataDir();
    QString GetApplicationDir();
    bool GetCorePackageDir();
    QString GetCliToolPath();
    QString GetMultiDisplayToolPath();
    QString GetServiceProxyPath();
    QString GetInstallDir();
    QString GetInstallManagerDir();
    QString GetProblemReportToolPath();
    QString GetCpuTuningToolPath();
    bool IsCpuTuningToolInstalled();
    bool IsComponentKeyPresent();
    QString GetUUID();

    // The process token lists the Administrators group (in any state).
    bool IsUserAdmin();
    // The user's parental controls filter the web (Windows 8 and later) or
    // restrict anything (older systems).
    bool IsParentalControlsActive();
    bool IsDriverVersionCompatible();
    // Removes one address from the system's internet cache, so the next
    // download fetches it anew.
    bool DeleteUrlCacheEntry(const QString& url);
    bool IsDCSEnabled(bool refresh);
    // Removes the analytics component when consent is withdrawn: 1 done (or
    // done after a restart), 0 cancelled, failed or nothing to remove, 2 any
    // other installer answer. Allowing runs nothing (0).
    int SetAnalyticsAllowed(bool allow);
    // Installs the analytics component from the kept installer path: 1 done,
    // 0 cancelled, 2 otherwise (also without a path).
    int LaunchUserExperienceProgram();
    bool IsEditionFlagSet(bool refresh);
    void ApplyTranscodeThreshold();

    void SetLauncherAlwaysOnTop(bool on);
    void SetSystemTrayEnabled(bool on);
    void SetWebContentAllowed(bool on);
    void RestoreDefaults();
    // Called with the new state when RestoreDefaults changes whether the tray
    // icon is enabled; called with the object's lock held, so it must not wait
    // for another thread that uses the configuration.
    void SetSystemTrayChangedCallback(std::function<void(bool enabled)> callback);
    // The language service's current language and help-site code. Until it
    // is set there is no help link and no language to save.
    void SetLanguageSource(std::function<QString()> language, std::function<QString()> helpLanguageCode);
    // The maker's driver help page for the help site's language; null when
    // hidden or when the site has no page in the language.
    QString GetHelpUrl();
    // The driver package's version as the system services know it (201600 to
    // 201850, -1 unknown); until it is set every package counts as unknown.
    void SetDriverPackageVersionSource(std::function<int()> version);
    bool IsFacebookSupported();
    bool IsQuanminTVSupported();
    bool IsStageTenSupported();
    // Each GPU's driver registry sub-path below the display class key, as
    // the system services know them; none until it is set.
    void SetGpuDriverPathsSource(std::function<std::vector<std::u16string>()> paths);
    // Direct3D 9 rendering on Windows 7: true unless a GPU's driver key holds
    // QkWin7Dx9 "false" (any case).
    bool IsWin7Dx9Enabled();
    // The installed software's version text, for the feedback page.
    void SetSoftwareVersionSource(std::function<QString()> version);
    // The product's feedback page with the software version and the current
    // language; null when hidden or while either source is missing.
    QString GetFeedbackUrl();
    // The current language for the workstation tools, under the user's
    // SOFTWARE\Vkq\OLM\Settings\Runtime.
    void SaveRuntimeLanguage();

    // A view of the recording host's whole shared block; the view inside is
    // null while the host's mapping does not exist. The view is unmapped when
    // the last holder goes.
    std::shared_ptr<void> MapInContentFrameBuffer();

private:
    struct Cached {
        bool read = false;
        double value = 0;
    };
    struct TextCache {
        QString text;
    };

    bool CachedBool(int id);
    int CachedInt(int id);
    double CachedDouble(int id);
    QString CachedText(int id);
    QString Link(int id);
    bool WriteSwitch(int id, bool on);
    bool OnceReadDword(const char16_t* name, Cached* cache, int* out);

    std::unique_ptr<RecursiveLock> lock_;
    std::vector<Cached> bools_;
    std::vector<Cached> numbers_;
    std::vector<QString> texts_;
    std::vector<QString> links_;
    Cached preloadDelay_;
    Cached unloadDelay_;
    Cached lazeStart_;
    Cached benchmark_;
    Cached debug_;
    Cached systemTray_;
    Cached dcsEnabled_;
    Cached editionFlag_;
    Cached transcodeThreshold_;
    Cached cpuTuningTool_;
    Cached componentKey_;
    Cached userAdmin_;
    Cached parentalControls_;
    int productType_ = 0;
    QString productTypeName_;
    std::map<int, bool> componentAvailable_;
    std::map<std::string, bool> performanceItems_;
    QString userDataDir_;
    QString applicationDir_;
    QString corePackageDir_;
    QString multiDisplayToolPath_;
    QString installDir_;
    QString installManagerDir_;
    QString uuid_;
    QString analyticsInstallerPath_;
    void* mapping_ = nullptr;
    std::function<void(bool)> systemTrayChanged_;
    std::function<QString()> language_;
    std::function<QString()> helpLanguageCode_;
    QString helpUrl_;
    bool helpUrlRead_ = false;
    std::function<QString()> softwareVersion_;
    std::function<int()> packageVersion_;
    std::function<std::vector<std::u16string>()> gpuDriverPaths_;
    int win7Dx9_ = -1; // -1 not yet decided
    int stageTen_ = -1; // -1 not yet decided
    QString feedbackUrl_;
    bool feedbackUrlRead_ = false;
};

} // namespace Core
