#pragma once
// The model behind the launcher's pages (context property "shell"): the
// preferences, links, versions and switches the pages show, read from the
// registry configuration and the launcher's services at construction and
// refreshed by the launcher's events; the pages' actions. Every writable
// property stores a changed value and signals it; an equal value changes
// nothing. Lives on the UI thread: the launcher hands the main thread's
// changes over (ModelThread.h).
#include <QString>
#include <QStringList>

#include "BaseUiModel.h"

namespace UI_Launcher {

class LauncherServices;
class ServiceProxy;

class LauncherModel : public UI_Common::BaseUiModel {
    Q_OBJECT
    Q_PROPERTY(bool showSystemTray READ showSystemTray WRITE setShowSystemTray NOTIFY showSystemTrayChanged)
    Q_PROPERTY(bool alwaysOnTop READ alwaysOnTop WRITE setAlwaysOnTop NOTIFY alwaysOnTopChanged)
    Q_PROPERTY(bool allowWebBanner READ allowWebBanner WRITE setAllowWebBanner NOTIFY allowWebBannerChanged)
    Q_PROPERTY(bool isWorkstation READ isWorkstation WRITE setIsWorkstation NOTIFY isWorkstationChanged)
    Q_PROPERTY(bool showHelp READ showHelp WRITE setShowHelp NOTIFY showHelpChanged)
    Q_PROPERTY(bool showSocials READ showSocials WRITE setShowSocials NOTIFY showSocialsChanged)
    Q_PROPERTY(bool isZvvInstalled READ isZvvInstalled WRITE setIsZvvInstalled NOTIFY isZvvInstalledChanged)
    Q_PROPERTY(bool isInstallVisible READ isInstallVisible WRITE setIsInstallVisible NOTIFY isInstallVisibleChanged)
    Q_PROPERTY(bool isNewsfeedSupported READ isNewsfeedSupported CONSTANT)
    Q_PROPERTY(bool showGeneralSocial READ showGeneralSocial CONSTANT)
    Q_PROPERTY(
        bool isZvvSlimSupported READ isZvvSlimSupported WRITE setIsZvvSlimSupported NOTIFY isZvvSlimSupportChanged)
    Q_PROPERTY(bool notificationPopup READ notificationPopup WRITE setNotificationPopup NOTIFY notificationPopupChanged)
    Q_PROPERTY(bool isOmnipak READ isOmnipak CONSTANT)
    Q_PROPERTY(bool isCPUCVInstalled READ isCPUCVInstalled WRITE setIsCPUCVInstalled NOTIFY isCPUCVInstalledChanged)
    Q_PROPERTY(bool isWKLInstalled READ isWKLInstalled WRITE setIsWKLInstalled NOTIFY isWKLInstalledChanged)
    Q_PROPERTY(QString companyName READ companyName WRITE setCompanyName NOTIFY companyNameChanged)
    Q_PROPERTY(QString facebookUrl READ facebookUrl WRITE setFacebookUrl NOTIFY facebookUrlChanged)
    Q_PROPERTY(QString twitterUrl READ twitterUrl WRITE setTwitterUrl NOTIFY twitterUrlChanged)
    Q_PROPERTY(QString googleUrl READ googleUrl WRITE setGoogleUrl NOTIFY googleUrlChanged)
    Q_PROPERTY(QString youtubeUrl READ youtubeUrl WRITE setYoutubeUrl NOTIFY youtubeUrlChanged)
    Q_PROPERTY(QString pinterestUrl READ pinterestUrl WRITE setPinterestUrl NOTIFY pinteresUrlChanged)
    Q_PROPERTY(QString instagramUrl READ instagramUrl WRITE setInstagramUrl NOTIFY instagramUrlChanged)
    Q_PROPERTY(QString youkuUrl READ youkuUrl WRITE setYoukuUrl NOTIFY youkuUrlChanged)
    Q_PROPERTY(QString wechatUrl READ wechatUrl WRITE setWechatUrl NOTIFY wechatUrlChanged)
    Q_PROPERTY(QString sinaWeiboUrl READ sinaWeiboUrl WRITE setSinaWeiboUrl NOTIFY sinaWeiboUrlChanged)
    Q_PROPERTY(QString logoUrl READ logoUrl WRITE setLogoUrl NOTIFY logoUrlChanged)
    Q_PROPERTY(QString problemReportUrl READ problemReportUrl WRITE setProblemReportUrl NOTIFY problemReportUrlChanged)
    Q_PROPERTY(QString queptUrl READ queptUrl WRITE setQueptUrl NOTIFY quepUrlChanged)
    Q_PROPERTY(QString qkorbVersion READ qkorbVersion CONSTANT)
    Q_PROPERTY(QString brandingVersion READ brandingVersion CONSTANT)
    Q_PROPERTY(QString oemLogo READ oemLogo WRITE setOemLogo NOTIFY oemLogoChanged)
    Q_PROPERTY(QString oemLogoUrl READ oemLogoUrl WRITE setOemLogoUrl NOTIFY oemLogoUrlChanged)
    Q_PROPERTY(QString staticBannerUrl READ staticBannerUrl WRITE setStaticBannerUrl NOTIFY staticBannerUrlChanged)
    Q_PROPERTY(QString qomlenUrl READ qomlenUrl WRITE setQomlenUrl NOTIFY qomlenUrlChanged)
    Q_PROPERTY(QString feedbackUrl READ feedbackUrl WRITE setFeedbackUrl NOTIFY feedbackUrlChanged)
    Q_PROPERTY(bool showVL7 READ showVL7 WRITE setShowVL7 NOTIFY showVL7Changed)
    Q_PROPERTY(
        bool showVL7SleepStatus READ showVL7SleepStatus WRITE setShowVL7SleepStatus NOTIFY showVL7SleepStatusChanged)
    Q_PROPERTY(bool allowAnalytics READ allowAnalytics WRITE setAllowAnalytics NOTIFY allowAnalyticsChanged)
    Q_PROPERTY(bool allowPartnerLink READ allowPartnerLink WRITE setAllowPartnerLink NOTIFY allowPartnerLinkChanged)
    Q_PROPERTY(bool isEmbeded READ isEmbeded WRITE setIsEmbeded NOTIFY isEmbededChanged)
    Q_PROPERTY(QString helpUrl READ helpUrl WRITE setHelpUrl NOTIFY helpUrlChanged)
    Q_PROPERTY(int uiMode READ uiMode CONSTANT)
    Q_PROPERTY(QString overlayHotKey READ overlayHotKey WRITE setOverlayHotKey NOTIFY overlayHotKeyChanged)
    Q_PROPERTY(bool isInContentUISupported READ isInContentUISupported CONSTANT)
    Q_PROPERTY(bool allowSkins READ allowSkins WRITE setAllowSkins NOTIFY allowSkinsChanged)
    Q_PROPERTY(int currentSkinIndex READ currentSkinIndex WRITE setCurrentSkinIndex NOTIFY currentSkinIndexChanged)
    Q_PROPERTY(
        QString resourceCenterUrl READ resourceCenterUrl WRITE setResourceCenterUrl NOTIFY resourceCenterUrlChanged)
    Q_PROPERTY(bool allowInstallAnalytics READ allowInstallAnalytics WRITE setAllowInstallAnalytics NOTIFY
                   allowInstallAnalyticsChanged)

public:
    LauncherModel(LauncherServices& services, QObject* parent = nullptr);
    ~LauncherModel() override;

    bool showSystemTray() const { return m_showSystemTray; }
    bool alwaysOnTop() const { return m_alwaysOnTop; }
    bool allowWebBanner() const { return m_allowWebBanner; }
    bool isWorkstation() const { return m_isWorkstation; }
    bool showHelp() const { return m_showHelp; }
    bool showSocials() const { return m_showSocials; }
    bool isZvvInstalled() const { return m_isZvvInstalled; }
    bool isInstallVisible() const { return m_isInstallVisible; }
    bool isNewsfeedSupported() const { return m_isNewsfeedSupported; }
    bool showGeneralSocial() const { return m_showGeneralSocial; }
    bool isZvvSlimSupported() const { return m_isZvvSlimSupported; }
    bool notificationPopup() const { return m_notificationPopup; }
    bool isOmnipak() const { return m_isOmnipak; }
    bool isCPUCVInstalled() const { return m_isCPUCVInstalled; }
    bool isWKLInstalled() const { return m_isWKLInstalled; }
    QString companyName() const { return m_companyName; }
    QString facebookUrl() const { return m_facebookUrl; }
    QString twitterUrl() const { return m_twitterUrl; }
    QString googleUrl() const { return m_googleUrl; }
    QString youtubeUrl() const { return m_youtubeUrl; }
    QString pinterestUrl() const { return m_pinterestUrl; }
    QString instagramUrl() const { return m_instagramUrl; }
    QString youkuUrl() const { return m_youkuUrl; }
    QString wechatUrl() const { return m_wechatUrl; }
    QString sinaWeiboUrl() const { return m_sinaWeiboUrl; }
    QString logoUrl() const { return m_logoUrl; }
    QString problemReportUrl() const { return m_problemReportUrl; }
    QString queptUrl() const { return m_queptUrl; }
    QString qkorbVersion() const { return m_qkorbVersion; }
    QString brandingVersion() const { return m_brandingVersion; }
    QString oemLogo() const { return m_oemLogo; }
    QString oemLogoUrl() const { return m_oemLogoUrl; }
    QString staticBannerUrl() const { return m_staticBannerUrl; }
    QString qomlenUrl() const { return m_qomlenUrl; }
    QString feedbackUrl() const { return m_feedbackUrl; }
    bool showVL7() const { return m_showVL7; }
    bool showVL7SleepStatus() const { return m_showVL7SleepStatus; }
    bool allowAnalytics() const { return m_allowAnalytics; }
    bool allowPartnerLink() const { return m_allowPartnerLink; }
    bool isEmbeded() const { return m_isEmbeded; }
    QString helpUrl() const { return m_helpUrl; }
    int uiMode() const { return m_uiMode; }
    QString overlayHotKey() const { return m_overlayHotKey; }
    bool isInContentUISupported() const { return m_isInContentUISupported; }
    bool allowSkins() const { return m_allowSkins; }
    int currentSkinIndex() const { return m_currentSkinIndex; }
    QString resourceCenterUrl() const { return m_resourceCenterUrl; }
    bool allowInstallAnalytics() const { return m_allowInstallAnalytics; }

    void setShowSystemTray(bool value);
    void setAlwaysOnTop(bool value);
    void setAllowWebBanner(bool value);
    void setIsWorkstation(bool value);
    void setShowHelp(bool value);
    void setShowSocials(bool value);
    void setIsZvvInstalled(bool value);
    void setIsInstallVisible(bool value);
    void setIsZvvSlimSupported(bool value);
    void setNotificationPopup(bool value);
    void setIsCPUCVInstalled(bool value);
    void setIsWKLInstalled(bool value);
    void setCompanyName(const QString& value);
    void setFacebookUrl(const QString& value);
    void setTwitterUrl(const QString& value);
    void setGoogleUrl(const QString& value);
    void setYoutubeUrl(const QString& value);
    void setPinterestUrl(const QString& value);
    void setInstagramUrl(const QString& value);
    void setYoukuUrl(const QString& value);
    void setWechatUrl(const QString& value);
    void setSinaWeiboUrl(const QString& value);
    void setLogoUrl(const QString& value);
    void setProblemReportUrl(const QString& value);
    void setQueptUrl(const QString& value);
    void setOemLogo(const QString& value);
    void setOemLogoUrl(const QString& value);
    void setStaticBannerUrl(const QString& value);
    void setQomlenUrl(const QString& value);
    void setFeedbackUrl(const QString& value);
    void setShowVL7(bool value);
    void setShowVL7SleepStatus(bool value);
    void setAllowAnalytics(bool value);
    void setAllowPartnerLink(bool value);
    void setIsEmbeded(bool value);
    void setHelpUrl(const QString& value);
    void setOverlayHotKey(const QString& value);
    void setAllowSkins(bool value);
    void setCurrentSkinIndex(int value);
    void setResourceCenterUrl(const QString& value);
    void setAllowInstallAnalytics(bool value);

    // The launcher's refreshes (main thread events handed over).
    void RefreshAfterFactoryRestore();
    void RefreshServiceStatus();

signals:
    void navigateToDefault();
    void navigateToApp(int appId);
    void showSystemTrayChanged(bool value);
    void alwaysOnTopChanged(bool value);
    void allowWebBannerChanged(bool value);
    void isWorkstationChanged(bool value);
    void showHelpChanged(bool value);
    void showSocialsChanged(bool value);
    void isZvvInstalledChanged(bool value);
    void isInstallVisibleChanged(bool value);
    void isZvvSlimSupportChanged(bool value);
    void notificationPopupChanged(bool value);
    void isCPUCVInstalledChanged(bool value);
    void isWKLInstalledChanged(bool value);
    void allowAnalyticsChanged(bool value);
    void companyNameChanged(QString value);
    void facebookUrlChanged(QString value);
    void twitterUrlChanged(QString value);
    void googleUrlChanged(QString value);
    void youtubeUrlChanged(QString value);
    void pinteresUrlChanged(QString value);
    void instagramUrlChanged(QString value);
    void logoUrlChanged(QString value);
    void problemReportUrlChanged(QString value);
    void quepUrlChanged(QString value);
    void navigateToPrefPage(int value);
    void oemLogoChanged(QString value);
    void oemLogoUrlChanged(QString value);
    void youkuUrlChanged(QString value);
    void wechatUrlChanged(QString value);
    void sinaWeiboUrlChanged(QString value);
    void staticBannerUrlChanged(QString value);
    void qomlenUrlChanged(QString value);
    void feedbackUrlChanged(QString value);
    void refreshAppList();
    void showVL7Changed(bool value);
    void showVL7SleepStatusChanged(bool value);
    void analyticsuninstallstatus(int value);
    void allowPartnerLinkChanged(bool value);
    void isEmbededChanged(bool value);
    void helpUrlChanged(QString value);
    void overlayHotKeyChanged();
    void allowSkinsChanged(bool value);
    void currentSkinIndexChanged(int index);
    void resourceCenterUrlChanged(QString value);
    void allowInstallAnalyticsChanged(bool value);
    void analyticsinstallstatus(int value);

public slots:
    void SetSkin(int index);
    void goHome();
    void launchInstallDownloadZvv();
    void LaunchCPUCVApp();
    void LaunchReportWizardApp();
    void toggleShowSystemTray(bool value);
    void toggleNotificationPopup(bool value);
    void toggleAllowAnalytics(bool value);
    void toggleAlwaysOnTop(bool value);
    void toggleAllowWebBanner(bool value);
    void toggleShowHelp(bool value);
    void toggleShowVL7Sleep(bool value);
    void restoreFactory(bool RestartApp_);
    void restoreFactoryAndReboot();
    void switchToBlkchainMode();
    void changedOverlayHotkeySetting(int intKey_, int intKeyMods_, QString text_);
    void launchQvxUEPApp();

public:
    Q_INVOKABLE bool IsDriverUpdateVisible();
    Q_INVOKABLE bool IsSystemTrayVisible();
    Q_INVOKABLE bool IsDriverUpdateRuntimeAvailable();
    Q_INVOKABLE bool IsNotificationUIComponentSupported();
    Q_INVOKABLE bool IsAnlalyticsUIComponentSupported();
    Q_INVOKABLE QStringList GetSupportedLanguages();
    Q_INVOKABLE int GetCurrentSelectedLanguage();
    Q_INVOKABLE void SetCurrentLanguage(int index);
    Q_INVOKABLE void RestartQkorb();
    Q_INVOKABLE bool IsRestartRequired();
    Q_INVOKABLE bool IsInstallNextAvailable();
    Q_INVOKABLE bool IsDvrInstalled();
    Q_INVOKABLE bool IsSystemRebootRequired();
    Q_INVOKABLE bool IsDriverHRQSupported();
    Q_INVOKABLE bool IsMobileServerSupported();
    Q_INVOKABLE QStringList GetSupportedSkins();
    Q_INVOKABLE QString GetSkinImage(int index_);

    // The usage data names the preferences report.
    const QStringList& AnalyticsValueNames() const { return analyticsValueNames_; }

private:
    void ReadOverlayHotkey();
    bool QuerySleepStatus();

    LauncherServices& services_;
    ServiceProxy* proxy_;
    QStringList analyticsValueNames_;
    bool m_showSystemTray = false;
    bool m_alwaysOnTop = false;
    bool m_allowWebBanner = false;
    bool m_isWorkstation = false;
    bool m_showHelp = false;
    bool m_showSocials = false;
    bool m_isZvvInstalled = false;
    bool m_isInstallVisible = false;
    bool m_isNewsfeedSupported = false;
    bool m_showGeneralSocial = false;
    bool m_isZvvSlimSupported = false;
    bool m_notificationPopup = false;
    bool m_isOmnipak = false;
    bool m_isCPUCVInstalled = false;
    bool m_isWKLInstalled = false;
    QString m_companyName;
    QString m_facebookUrl;
    QString m_twitterUrl;
    QString m_googleUrl;
    QString m_youtubeUrl;
    QString m_pinterestUrl;
    QString m_instagramUrl;
    QString m_youkuUrl;
    QString m_wechatUrl;
    QString m_sinaWeiboUrl;
    QString m_logoUrl;
    QString m_problemReportUrl;
    QString m_queptUrl;
    QString m_qkorbVersion;
    QString m_brandingVersion;
    QString m_oemLogo;
    QString m_oemLogoUrl;
    QString m_staticBannerUrl;
    QString m_qomlenUrl;
    QString m_feedbackUrl;
    bool m_showVL7 = false;
    bool m_showVL7SleepStatus = false;
    bool m_allowAnalytics = false;
    bool m_allowPartnerLink = false;
    bool m_isEmbeded = false;
    QString m_helpUrl;
    int m_uiMode = 0;
    QString m_overlayHotKey;
    bool m_isInContentUISupported = false;
    bool m_allowSkins = false;
    int m_currentSkinIndex = 0;
    QString m_resourceCenterUrl;
    bool m_allowInstallAnalytics = false;
};

} // namespace UI_Launcher
