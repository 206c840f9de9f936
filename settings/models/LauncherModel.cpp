/*
 * Keeps the launcher's settings and status as properties for QML. The constructor fills them from
 * the registry config and the services. After that the set methods change only the copy held here
 * and signal it, while most of the toggle methods also write the new value to the config, the
 * services or the service proxy. RefreshServiceStatus and RefreshAfterFactoryRestore read values
 * again after a change from outside; Launcher calls them on events, some of which this model
 * posted itself.
 */
#include "LauncherModel.h"

#include <QDesktopServices>
#include <QUrl>

#include <windows.h>

#include <filesystem>

#include "CliTool.h"
#include "ComponentId.h"
#include "EventIds.h"
#include "LauncherServices.h"
#include "Logger.h"
#include "RegistryConfig.h"
#include "RegistryUtils.h"
#include "ServiceLocator.h"
#include "ServiceProxy.h"
#include "SystemUtils.h"

namespace UI_Launcher {

namespace {

// The version has to be greater than this one: 201749 itself does not count, 201750 does.
constexpr int kOmnipakWithSkins = 201749;
// The one id under which the overlay hotkey is loaded, read, set and reset, so all four must keep
// using it.
constexpr int kOverlayHotkey = 10;
const WCHAR kServiceKey[] = u"SOFTWARE\\Vkq\\J5\\Current";
const WCHAR kServiceDefaultsKey[] = u"SOFTWARE\\Vkq\\J5\\Default";

// Dereferenced at once, so the service locator must hold a config before the first model is made.
Core::RegistryConfig& Config() { return *Core::ServiceLocator::GetRegistryConfig(); }
bool Available(int componentId) { return Config().IsComponentAvailable(componentId); }

// An absent value and a stored 0 both return 0; only found tells them apart, which
// SleepFeatureInRegistry needs for its fallback.
DWORD ReadDword(const WCHAR* key, const WCHAR* name, bool* found) {
    DWORD value = 0;
    *found = Utilities::ReadRegistryDword(key, name, &value, false);
    return *found ? value : 0;
}

// A version text of at most 260 characters; null when absent or empty.
QString ReadVersion(const WCHAR* key, const WCHAR* name) {
    // Room for 260 characters and a terminator. The size handed over is 522 - 2 = 520 bytes, so
    // the last, zeroed character is never offered for writing and still ends a text that fills the
    // rest.
    WCHAR buffer[261] = {};
    if (!Utilities::ReadRegistryString(key, name, buffer, sizeof buffer - sizeof(WCHAR), false) || !buffer[0])
        return QString();
    return QString::fromUtf16(buffer);
}

// The default key counts only when the current key lacks the value. A current 0 with a default 1
// therefore gives false, and so does a value found in neither.
bool SleepFeatureInRegistry() {
    bool found = false;
    DWORD enabled = ReadDword(kServiceKey, u"EnableJ5Feature", &found);
    if (!found) enabled = ReadDword(kServiceDefaultsKey, u"EnableJ5Feature", &found);
    return enabled != 0;
}

// An empty path starts nothing, so callers can pass a config path on without testing it.
void ShellRun(const char16_t* verb, const QString& path) {
    if (path.isEmpty()) return;
    ShellExecuteW(nullptr, verb, path.toStdU16String().c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

} // namespace

// The order matters: the product type comes first because later lines test m_isWorkstation, and
// the proxy is loaded before setShowVL7 asks whether it is. The signals of the setters reach
// nobody yet, as nothing can be connected before the constructor ends.
LauncherModel::LauncherModel(LauncherServices& services, QObject* parent)
    : BaseUiModel(parent), services_(services), proxy_(new ServiceProxy) {
    analyticsValueNames_ = QStringList{QStringLiteral("BannerAdvertisements"),
                                       QStringLiteral("EnableSystemTray"),
                                       QStringLiteral("Language"),
                                       QStringLiteral("Restore Factory Defaults"),
                                       QStringLiteral("Notification"),
                                       QStringLiteral("Report Issue"),
                                       QStringLiteral("Report Wizard"),
                                       QStringLiteral("QUEPOptOut"),
                                       QStringLiteral("Qvx Korvex Master"),
                                       QStringLiteral("Valtor Addtional Settings"),
                                       QStringLiteral("Enable Smart Sleep"),
                                       QStringLiteral("Themes")};
    Core::RegistryConfig& config = Config();
    const int productType = config.GetProductType();
    // Type 2 is the workstation and type 4 the embedded product; with another type both flags stay
    // as they were initialized.
    setIsWorkstation(productType == 2);
    setIsEmbeded(productType == 4);
    setAllowWebBanner(config.IsWebContentAllowed());
    setAlwaysOnTop(config.IsLauncherAlwaysOnTop());
    setShowSystemTray(config.IsSystemTrayEnabled());
    setNotificationPopup(services_.IsToastEnabled());
    setAllowAnalytics(config.IsDCSEnabled(false));
    setAllowInstallAnalytics(config.IsEditionFlagSet(false));

    const bool componentKey = config.IsComponentKeyPresent();
    // Loaded only when the component key is present; setShowVL7 below needs both facts.
    if (componentKey) proxy_->Load(config.GetServiceProxyPath());
    bool found = false;
    // An absent status reads as 0, so it counts the same as a stored 0 in the test below, where
    // the key and a loaded proxy are required as well.
    DWORD serviceStatus = ReadDword(kServiceKey, u"ServiceStatus", &found);
    setShowVL7SleepStatus(SleepFeatureInRegistry());
    setShowVL7(componentKey && serviceStatus == 0 && proxy_->IsLoaded());

    setAllowPartnerLink(config.IsPartnersAllowed());
    setIsZvvSlimSupported(Available(Core::zvv_slim_component) && (m_isWorkstation || productType == 4));
    setShowSocials(config.IsShowSocials());
    setCompanyName(config.GetCompanyName());
    setLogoUrl(config.GetLogoUrl());
    setProblemReportUrl(config.GetProblemReportUrl());
    setQueptUrl(config.GetUserExperienceUrl());
    // A path to the command line tool is what counts as installed; launchInstallDownloadZvv
    // branches on this flag.
    setIsZvvInstalled(!config.GetCliToolPath().isEmpty());
    setIsInstallVisible(config.IsUserAdmin() && Available(Core::driverupdate_ui_component));
    m_isNewsfeedSupported = Available(Core::news_feed_runtime_component);
    setOemLogoUrl(config.GetOEMLogoUrl());
    setOemLogo(config.GetOEMLogo());
    setStaticBannerUrl(config.GetStaticBannerUrl());
    // Asked for once and compared twice, for m_isOmnipak and for the skins, which the config must
    // allow in addition.
    const int omnipak = services_.GetOmnipakVersion();
    m_isOmnipak = omnipak > kOmnipakWithSkins;
    // Workstations get no feedback address here, nor a help or community address further down;
    // those properties keep their initial values.
    if (!m_isWorkstation) setFeedbackUrl(services_.GetFeedbackUrl());
    setIsCPUCVInstalled(config.IsCpuTuningToolInstalled());
    setIsWKLInstalled(config.IsKWLAllowed());
    if (!m_isWorkstation) setHelpUrl(services_.GetHelpUrl());
    setResourceCenterUrl(config.GetResourceCenterUrl());
    setAllowSkins(config.IsSkinsAllowed() && omnipak > kOmnipakWithSkins);
    setCurrentSkinIndex(services_.GetCurrentSkinIndex());
    // Tests the value set further up. With socials off none of these addresses is read, and
    // m_showGeneralSocial keeps its initial value.
    if (m_showSocials) {
        setFacebookUrl(config.GetFaceBookUrl());
        setTwitterUrl(config.GetTwitterUrl());
        setGoogleUrl(config.GetGoogleUrl());
        setYoutubeUrl(config.GetYoutubeUrl());
        setPinterestUrl(config.GetPinterestUrl());
        setInstagramUrl(config.GetInstagramUrl());
        setYoukuUrl(config.GetYoukuUrl());
        setWechatUrl(config.GetWeChatUrl());
        setSinaWeiboUrl(config.GetSinaWeiboUrl());
        if (!m_isWorkstation) setQomlenUrl(config.GetGamingCommunityUrl());
        m_showGeneralSocial = !Utilities::IsUserLocationChina();
    }

    m_qkorbVersion = ReadVersion(u"SOFTWARE\\Vkq Technologies\\Install\\Qkorb", u"ProductVersion");
    m_brandingVersion = ReadVersion(u"SOFTWARE\\Qvx\\Qk", u"BrandingVersion");
    ReadOverlayHotkey();
    m_isInContentUISupported = services_.IsInContentUISupported();
    m_uiMode = services_.GetShellUIMode(Core::launcher_ui_component);

    services_.SetAnalyticsStringValue(Core::preferences_component, "Language", services_.GetCurrentLanguageCode());
}

// The proxy is a plain pointer made in the constructor and owned by this model alone.
LauncherModel::~LauncherModel() { delete proxy_; }

// When the hotkey cannot be loaded the old text stays, so a caller that wants it gone must clear
// it first. No signal is sent either; that too is left to the caller.
void LauncherModel::ReadOverlayHotkey() {
    if (services_.LoadHotkey(kOverlayHotkey)) m_overlayHotKey = services_.GetHotkeyText(kOverlayHotkey);
}

// Depends on m_showVL7, so that flag has to be up to date before the call. While it is false the
// proxy is uninitialized and not queried, and the answer is false.
bool LauncherModel::QuerySleepStatus() {
    if (!m_showVL7) {
        proxy_->Uninitialize();
        return false;
    }
    return proxy_->QueryStatus();
}

// setShowVL7 must come first, because QuerySleepStatus decides by the flag it sets. Launcher runs
// this when the watched registry key changes.
void LauncherModel::RefreshServiceStatus() {
    setShowVL7(services_.GetVL7ServiceStatus());
    setShowVL7SleepStatus(QuerySleepStatus());
}

// Expects the config and the skin to be restored already, as Launcher::OnFactoryRestore does
// before calling it. The setters signal only what really changed. The product type, the links and
// the installed tools are not read again.
void LauncherModel::RefreshAfterFactoryRestore() {
    Core::RegistryConfig& config = Config();
    setAllowWebBanner(config.IsWebContentAllowed());
    setAlwaysOnTop(config.IsLauncherAlwaysOnTop());
    setShowSystemTray(config.IsSystemTrayEnabled());
    services_.SetCurrentLanguage(-1);
    setNotificationPopup(services_.IsToastEnabled());
    // The toggle instead of the setter, because the proxy has to be told the default and not just
    // the page.
    toggleShowVL7Sleep(config.IsFeatureEnabledInDefaults());
    setAllowAnalytics(config.IsDCSEnabled(true));
    setAllowInstallAnalytics(config.IsEditionFlagSet(true));
    services_.ResetHotkey(kOverlayHotkey);
    // Cleared so that a failed load leaves an empty text and not the hotkey from before the
    // restore. The signal follows by hand because ReadOverlayHotkey writes the field without one.
    m_overlayHotKey.clear();
    ReadOverlayHotkey();
    emit overlayHotKeyChanged();
    setCurrentSkinIndex(services_.GetCurrentSkinIndex());
}

// A refused skin changes nothing and sends no signal. An accepted one is signalled even when the
// index is the current one, which setCurrentSkinIndex would keep quiet about.
void LauncherModel::SetSkin(int index) {
    if (!services_.SetSkin(index)) return;
    m_currentSkinIndex = index;
    emit currentSkinIndexChanged(index);
}

void LauncherModel::goHome() { services_.PostShowRequest(Core::launcher_ui_component, 0); }

// Takes the first way that is open: the dashboard when the tool is installed, else preference page
// 1 when this user may install, else the support page. A user without administrator rights and
// without the tool therefore ends at the support page.
void LauncherModel::launchInstallDownloadZvv() {
    if (m_isZvvInstalled) {
        StartCliDashboard(Config().GetProductType());
    } else if (m_isInstallVisible) {
        emit navigateToPrefPage(1);
    } else {
        // Only a web address goes to the system's browser.
        QUrl url(Config().GetSupportUrl());
        if (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))
            QDesktopServices::openUrl(url);
    }
}

// The runas verb makes Windows ask for elevation; the report wizard below is opened with the
// user's present rights.
void LauncherModel::LaunchCPUCVApp() { ShellRun(u"runas", Config().GetCpuTuningToolPath()); }

void LauncherModel::LaunchReportWizardApp() { ShellRun(u"open", Config().GetProblemReportToolPath()); }

// Stored before it is posted, so a listener that reads the config finds the new value. The event
// also comes back through Launcher::OnEvent, where lParam 1 or 0 gives the same value again and
// the setter stops at its comparison.
void LauncherModel::toggleShowSystemTray(bool value) {
    setShowSystemTray(value);
    Config().SetSystemTrayEnabled(value);
    services_.PostEvent(Core::QK_EVENT_SYSTEM_TRAY_CHANGED, 0, value ? 1 : 0);
}

void LauncherModel::toggleNotificationPopup(bool value) {
    setNotificationPopup(value);
    services_.SetToastEnabled(value);
}

// The state follows the result, not the value asked for: result 1 means analytics are off, and
// anything else leaves them on. Asking for false and getting 0 back therefore ends with true.
void LauncherModel::toggleAllowAnalytics(bool value) {
    int result = Config().SetAnalyticsAllowed(value);
    m_allowAnalytics = result != 1;
    // Sent without comparing, so a page that has already flipped its switch hears the state that
    // really holds.
    emit allowAnalyticsChanged(m_allowAnalytics);
    // Only result 1 also affects the install analytics, so their flag is read again just then.
    if (result == 1) {
        m_allowInstallAnalytics = Config().IsEditionFlagSet(true);
        emit allowInstallAnalyticsChanged(m_allowInstallAnalytics);
    }
    emit analyticsuninstallstatus(result);
}

void LauncherModel::toggleAlwaysOnTop(bool value) {
    setAlwaysOnTop(value);
    Config().SetLauncherAlwaysOnTop(value);
}

// The choice is kept in two places, the config and the news feed's services, and both must be told
// or they drift apart.
void LauncherModel::toggleAllowWebBanner(bool value) {
    setAllowWebBanner(value);
    Config().SetWebContentAllowed(value);
    services_.SetNewsWebContentAllowed(value);
}

void LauncherModel::toggleShowHelp(bool value) { setShowHelp(value); }

// The page shows what the proxy reports afterwards, not the value asked for, so a request without
// effect is not displayed as done.
void LauncherModel::toggleShowVL7Sleep(bool value) {
    proxy_->SetStatus(value);
    setShowVL7SleepStatus(QuerySleepStatus());
}

// Only posts the request; Launcher::OnFactoryRestore does the work when the event arrives. wParam
// tells the kinds apart: 0 for a plain restore, 2 with a restart of the application, 1 from
// restoreFactoryAndReboot.
void LauncherModel::restoreFactory(bool RestartApp_) {
    services_.PostEvent(Core::QK_EVENT_RESTORE_TO_FACTORY, RestartApp_ ? 2 : 0, 0);
}

void LauncherModel::restoreFactoryAndReboot() { services_.PostEvent(Core::QK_EVENT_RESTORE_TO_FACTORY, 1, 0); }

void LauncherModel::switchToBlkchainMode() {
    Core::Logger::LogDebug(Core::mobile_runtime_component, L"Switch To blockchain Mode");
}

// A refused hotkey leaves the old text on the page. An accepted one is read back from the
// services, so the page shows their wording and not the text that was passed in.
void LauncherModel::changedOverlayHotkeySetting(int intKey_, int intKeyMods_, QString text_) {
    if (!services_.SetHotkey(kOverlayHotkey, intKey_, intKeyMods_, text_)) return;
    m_overlayHotKey = services_.GetHotkeyText(kOverlayHotkey);
    emit overlayHotKeyChanged();
}

// The counterpart of toggleAllowAnalytics: here result 1 turns the install analytics off and the
// general flag is read again. The posted event carries lParam 1 for that result and 2 for the
// others.
void LauncherModel::launchQvxUEPApp() {
    int result = Config().LaunchUserExperienceProgram();
    if (result == 1) {
        m_allowInstallAnalytics = false;
        emit allowInstallAnalyticsChanged(false);
        m_allowAnalytics = Config().IsDCSEnabled(true);
        emit allowAnalyticsChanged(m_allowAnalytics);
    }
    services_.PostEvent(Core::QK_EVENT_PELLIX_INSTALL, 0, result == 1 ? 1 : 2);
}

// Stricter than the isInstallVisible property, as product type 2 is left out, and worked out anew
// at each call instead of once in the constructor.
bool LauncherModel::IsDriverUpdateVisible() {
    return Config().IsUserAdmin() && Available(Core::driverupdate_ui_component) && Config().GetProductType() != 2;
}

// This and the one-line questions after it ask the config or the services at each call. Nothing is
// kept here, so there is no signal for them and QML has to ask again to see a change.
bool LauncherModel::IsSystemTrayVisible() { return Config().IsShowSystemTray(); }
bool LauncherModel::IsDriverUpdateRuntimeAvailable() { return Available(Core::driverupdate_runtime_component); }
bool LauncherModel::IsNotificationUIComponentSupported() { return Available(Core::notifications_ui_component); }
bool LauncherModel::IsAnlalyticsUIComponentSupported() { return Available(Core::analytics_component); }
QStringList LauncherModel::GetSupportedLanguages() { return services_.GetSupportedLanguages(); }
int LauncherModel::GetCurrentSelectedLanguage() { return services_.GetCurrentSelectedLanguage(); }
void LauncherModel::SetCurrentLanguage(int index) { services_.SetCurrentLanguage(index); }
bool LauncherModel::IsRestartRequired() { return services_.IsRestartRequired(); }

void LauncherModel::RestartQkorb() {
    services_.RestartUI(true);
    StartCliTool({QStringLiteral("shutdown")});
}

// Looks in the folder that fits Windows, not this program. A 32-bit build on 64-bit Windows has
// 4-byte pointers, but IsWow64Process sets wow64, so Bin64 is chosen; on 32-bit Windows it is Bin.
bool LauncherModel::IsInstallNextAvailable() {
    QString dir = Config().GetInstallManagerDir();
    if (dir.isEmpty()) return false;
    BOOL wow64 = FALSE;
    bool is64 = sizeof(void*) == 8 || (IsWow64Process(GetCurrentProcess(), &wow64) && wow64);
    std::filesystem::path file =
        std::filesystem::path(dir.toStdString()) / (is64 ? "Bin64" : "Bin") / "ValtorInstaller.exe";
    // With an error code the check does not throw: a missing folder or a refused access simply
    // gives false.
    std::error_code error;
    return std::filesystem::is_regular_file(file, error);
}

bool LauncherModel::IsDvrInstalled() { return services_.IsDvrInstalled(); }
bool LauncherModel::IsSystemRebootRequired() { return services_.IsSystemRebootRequired(); }

// All three must hold, and the services are asked only once the user's rights and the config
// agree.
bool LauncherModel::IsDriverHRQSupported() {
    return Config().IsUserAdmin() && Config().IsHRQAllowed() && services_.IsDriverSwitchSupported();
}

bool LauncherModel::IsMobileServerSupported() { return Config().IsMobileCompanionAvailable(); }
QStringList LauncherModel::GetSupportedSkins() { return services_.GetSupportedSkins(); }
QString LauncherModel::GetSkinImage(int index_) { return services_.GetSkinImage(index_); }

// The pattern of the setters from here on: an equal value returns early, which keeps signals to
// real changes and stops two bound properties from setting each other forever. The field is
// written before the signal, so a handler that reads the property gets the new value. Nothing is
// stored beyond this object.
void LauncherModel::setShowSystemTray(bool value) {
    if (m_showSystemTray == value) return;
    m_showSystemTray = value;
    emit showSystemTrayChanged(m_showSystemTray);
}

void LauncherModel::setAlwaysOnTop(bool value) {
    if (m_alwaysOnTop == value) return;
    m_alwaysOnTop = value;
    emit alwaysOnTopChanged(m_alwaysOnTop);
}

void LauncherModel::setAllowWebBanner(bool value) {
    if (m_allowWebBanner == value) return;
    m_allowWebBanner = value;
    emit allowWebBannerChanged(m_allowWebBanner);
}

// Several lines of the constructor branch on this field, so it has to be set before them.
void LauncherModel::setIsWorkstation(bool value) {
    if (m_isWorkstation == value) return;
    m_isWorkstation = value;
    emit isWorkstationChanged(m_isWorkstation);
}

void LauncherModel::setShowHelp(bool value) {
    if (m_showHelp == value) return;
    m_showHelp = value;
    emit showHelpChanged(m_showHelp);
}

void LauncherModel::setShowSocials(bool value) {
    if (m_showSocials == value) return;
    m_showSocials = value;
    emit showSocialsChanged(m_showSocials);
}

void LauncherModel::setIsZvvInstalled(bool value) {
    if (m_isZvvInstalled == value) return;
    m_isZvvInstalled = value;
    emit isZvvInstalledChanged(m_isZvvInstalled);
}

void LauncherModel::setIsInstallVisible(bool value) {
    if (m_isInstallVisible == value) return;
    m_isInstallVisible = value;
    emit isInstallVisibleChanged(m_isInstallVisible);
}

// The signal is spelled isZvvSlimSupportChanged, unlike the property; whatever connects by name
// depends on that spelling.
void LauncherModel::setIsZvvSlimSupported(bool value) {
    if (m_isZvvSlimSupported == value) return;
    m_isZvvSlimSupported = value;
    emit isZvvSlimSupportChanged(m_isZvvSlimSupported);
}

void LauncherModel::setNotificationPopup(bool value) {
    if (m_notificationPopup == value) return;
    m_notificationPopup = value;
    emit notificationPopupChanged(m_notificationPopup);
}

void LauncherModel::setIsCPUCVInstalled(bool value) {
    if (m_isCPUCVInstalled == value) return;
    m_isCPUCVInstalled = value;
    emit isCPUCVInstalledChanged(m_isCPUCVInstalled);
}

void LauncherModel::setIsWKLInstalled(bool value) {
    if (m_isWKLInstalled == value) return;
    m_isWKLInstalled = value;
    emit isWKLInstalledChanged(m_isWKLInstalled);
}

void LauncherModel::setCompanyName(const QString& value) {
    if (m_companyName == value) return;
    m_companyName = value;
    emit companyNameChanged(m_companyName);
}

void LauncherModel::setFacebookUrl(const QString& value) {
    if (m_facebookUrl == value) return;
    m_facebookUrl = value;
    emit facebookUrlChanged(m_facebookUrl);
}

void LauncherModel::setTwitterUrl(const QString& value) {
    if (m_twitterUrl == value) return;
    m_twitterUrl = value;
    emit twitterUrlChanged(m_twitterUrl);
}

void LauncherModel::setGoogleUrl(const QString& value) {
    if (m_googleUrl == value) return;
    m_googleUrl = value;
    emit googleUrlChanged(m_googleUrl);
}

void LauncherModel::setYoutubeUrl(const QString& value) {
    if (m_youtubeUrl == value) return;
    m_youtubeUrl = value;
    emit youtubeUrlChanged(m_youtubeUrl);
}

// The signal is spelled pinteresUrlChanged, and connections by name must match it exactly.
void LauncherModel::setPinterestUrl(const QString& value) {
    if (m_pinterestUrl == value) return;
    m_pinterestUrl = value;
    emit pinteresUrlChanged(m_pinterestUrl);
}

void LauncherModel::setInstagramUrl(const QString& value) {
    if (m_instagramUrl == value) return;
    m_instagramUrl = value;
    emit instagramUrlChanged(m_instagramUrl);
}

void LauncherModel::setYoukuUrl(const QString& value) {
    if (m_youkuUrl == value) return;
    m_youkuUrl = value;
    emit youkuUrlChanged(m_youkuUrl);
}

void LauncherModel::setWechatUrl(const QString& value) {
    if (m_wechatUrl == value) return;
    m_wechatUrl = value;
    emit wechatUrlChanged(m_wechatUrl);
}

void LauncherModel::setSinaWeiboUrl(const QString& value) {
    if (m_sinaWeiboUrl == value) return;
    m_sinaWeiboUrl = value;
    emit sinaWeiboUrlChanged(m_sinaWeiboUrl);
}

void LauncherModel::setLogoUrl(const QString& value) {
    if (m_logoUrl == value) return;
    m_logoUrl = value;
    emit logoUrlChanged(m_logoUrl);
}

void LauncherModel::setProblemReportUrl(const QString& value) {
    if (m_problemReportUrl == value) return;
    m_problemReportUrl = value;
    emit problemReportUrlChanged(m_problemReportUrl);
}

// Here the signal is quepUrlChanged while the setter and field say quept; renaming one side alone
// breaks the connections made by name.
void LauncherModel::setQueptUrl(const QString& value) {
    if (m_queptUrl == value) return;
    m_queptUrl = value;
    emit quepUrlChanged(m_queptUrl);
}

void LauncherModel::setOemLogo(const QString& value) {
    if (m_oemLogo == value) return;
    m_oemLogo = value;
    emit oemLogoChanged(m_oemLogo);
}

void LauncherModel::setOemLogoUrl(const QString& value) {
    if (m_oemLogoUrl == value) return;
    m_oemLogoUrl = value;
    emit oemLogoUrlChanged(m_oemLogoUrl);
}

void LauncherModel::setStaticBannerUrl(const QString& value) {
    if (m_staticBannerUrl == value) return;
    m_staticBannerUrl = value;
    emit staticBannerUrlChanged(m_staticBannerUrl);
}

void LauncherModel::setQomlenUrl(const QString& value) {
    if (m_qomlenUrl == value) return;
    m_qomlenUrl = value;
    emit qomlenUrlChanged(m_qomlenUrl);
}

void LauncherModel::setFeedbackUrl(const QString& value) {
    if (m_feedbackUrl == value) return;
    m_feedbackUrl = value;
    emit feedbackUrlChanged(m_feedbackUrl);
}

// QuerySleepStatus reads this field, so set it before asking for the sleep status.
void LauncherModel::setShowVL7(bool value) {
    if (m_showVL7 == value) return;
    m_showVL7 = value;
    emit showVL7Changed(m_showVL7);
}

// Changes only what is displayed; toggleShowVL7Sleep is the call that reaches the proxy.
void LauncherModel::setShowVL7SleepStatus(bool value) {
    if (m_showVL7SleepStatus == value) return;
    m_showVL7SleepStatus = value;
    emit showVL7SleepStatusChanged(m_showVL7SleepStatus);
}

// toggleAllowAnalytics and launchQvxUEPApp write this field directly, because they signal even
// when the value has not changed.
void LauncherModel::setAllowAnalytics(bool value) {
    if (m_allowAnalytics == value) return;
    m_allowAnalytics = value;
    emit allowAnalyticsChanged(m_allowAnalytics);
}

void LauncherModel::setAllowPartnerLink(bool value) {
    if (m_allowPartnerLink == value) return;
    m_allowPartnerLink = value;
    emit allowPartnerLinkChanged(m_allowPartnerLink);
}

void LauncherModel::setIsEmbeded(bool value) {
    if (m_isEmbeded == value) return;
    m_isEmbeded = value;
    emit isEmbededChanged(m_isEmbeded);
}

void LauncherModel::setHelpUrl(const QString& value) {
    if (m_helpUrl == value) return;
    m_helpUrl = value;
    emit helpUrlChanged(m_helpUrl);
}

// Sets the displayed text only; a new key combination goes through changedOverlayHotkeySetting.
// The signal carries no value, so its receivers read the property.
void LauncherModel::setOverlayHotKey(const QString& value) {
    if (m_overlayHotKey == value) return;
    m_overlayHotKey = value;
    emit overlayHotKeyChanged();
}

void LauncherModel::setAllowSkins(bool value) {
    if (m_allowSkins == value) return;
    m_allowSkins = value;
    emit allowSkinsChanged(m_allowSkins);
}

// Records an index that is already in force and does not switch the skin, which SetSkin does
// through the services.
void LauncherModel::setCurrentSkinIndex(int value) {
    if (m_currentSkinIndex == value) return;
    m_currentSkinIndex = value;
    emit currentSkinIndexChanged(m_currentSkinIndex);
}

void LauncherModel::setResourceCenterUrl(const QString& value) {
    if (m_resourceCenterUrl == value) return;
    m_resourceCenterUrl = value;
    emit resourceCenterUrlChanged(m_resourceCenterUrl);
}

// Like the general analytics flag, this field is also written directly, by toggleAllowAnalytics
// and launchQvxUEPApp, so not every change to it passes here.
void LauncherModel::setAllowInstallAnalytics(bool value) {
    if (m_allowInstallAnalytics == value) return;
    m_allowInstallAnalytics = value;
    emit allowInstallAnalyticsChanged(m_allowInstallAnalytics);
}

} // namespace UI_Launcher
