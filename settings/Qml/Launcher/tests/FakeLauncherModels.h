/*
 * Lets a test play the part of the objects behind the pages: it sets values as properties, the
 * pages' questions are answered from them, and their commands are noted as text in calls. Each
 * FAKE_PROPERTY yields a Q_PROPERTY on a public, zero-initialised member, and the class has to
 * declare the matching Changed signal itself. Setting such a property through QML emits that
 * signal if the value differs, while writing the member from C++ emits nothing. Results of a check
 * for updates or drivers come later, as signals that the test triggers.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

// Test stand-ins for the launcher shell's context properties (shell,
// notificationModel, newsfeedModel, driverUpdate). They carry the members the
// main window's pages read, named as the real models name them, which QML
// cannot declare itself (upper-case method names); the tests set the answers
// and read back what the pages called.

#define FAKE_PROPERTY(type, name)                                                                                      \
    Q_PROPERTY(type name MEMBER m_##name NOTIFY name##Changed)                                                         \
public:                                                                                                                \
    type m_##name {}

// Answers from its properties and records commands without carrying them out: a toggle or a setter
// called by a page leaves the matching property unchanged. A test that wants the page to see the
// effect has to set the property itself.
class FakeLauncherModel : public QObject {
    Q_OBJECT
    FAKE_PROPERTY(bool, visible);
    FAKE_PROPERTY(bool, alwaysOnTop);
    FAKE_PROPERTY(bool, isWorkstation);
    FAKE_PROPERTY(bool, isEmbeded);
    FAKE_PROPERTY(QString, companyName);
    FAKE_PROPERTY(bool, allowWebBanner);
    FAKE_PROPERTY(QString, staticBannerUrl);
    FAKE_PROPERTY(bool, showSocials);
    FAKE_PROPERTY(bool, showGeneralSocial);
    FAKE_PROPERTY(QString, youkuUrl);
    FAKE_PROPERTY(QString, wechatUrl);
    FAKE_PROPERTY(QString, sinaWeiboUrl);
    FAKE_PROPERTY(QString, facebookUrl);
    FAKE_PROPERTY(QString, twitterUrl);
    FAKE_PROPERTY(QString, googleUrl);
    FAKE_PROPERTY(QString, youtubeUrl);
    FAKE_PROPERTY(QString, instagramUrl);
    FAKE_PROPERTY(QString, pinterestUrl);
    FAKE_PROPERTY(QString, vornelUrl);
    FAKE_PROPERTY(int, currentSkinIndex);
    // One picture for all skins, as GetSkinImage() ignores its index.
    FAKE_PROPERTY(QString, skinImage);
    // The answers of the invokables below.
    FAKE_PROPERTY(bool, hrqSupported);
    // The constructor turns this on, along with the notification, driver runtime and install-next
    // answers, while hrqSupported and mobileSupported start as false.
    FAKE_PROPERTY(bool, driverUpdateVisible);
    FAKE_PROPERTY(bool, notificationSupported);
    FAKE_PROPERTY(bool, mobileSupported);
    FAKE_PROPERTY(bool, driverRuntimeAvailable);
    FAKE_PROPERTY(bool, installNextAvailable);
    // The preferences page's rows.
    FAKE_PROPERTY(bool, isZvvSlimSupported);
    FAKE_PROPERTY(bool, isZvvInstalled);
    FAKE_PROPERTY(bool, isInstallVisible);
    FAKE_PROPERTY(bool, showSystemTray);
    FAKE_PROPERTY(bool, isNewsfeedSupported);
    FAKE_PROPERTY(QString, problemReportUrl);
    FAKE_PROPERTY(bool, notificationPopup);
    FAKE_PROPERTY(bool, isCPUCVInstalled);
    FAKE_PROPERTY(bool, isWKLInstalled);
    FAKE_PROPERTY(bool, showVL7);
    FAKE_PROPERTY(bool, showVL7SleepStatus);
    FAKE_PROPERTY(bool, allowAnalytics);
    FAKE_PROPERTY(bool, allowInstallAnalytics);
    FAKE_PROPERTY(QString, queptUrl);
    FAKE_PROPERTY(bool, allowSkins);
    // Starts as "Alt,Z" and stays so when the page reports a new key, which is only recorded.
    FAKE_PROPERTY(QString, overlayHotKey);
    FAKE_PROPERTY(bool, isInContentUISupported);
    FAKE_PROPERTY(QString, qkorbVersion);
    FAKE_PROPERTY(QString, brandingVersion);
    // The answer of IsSystemTrayVisible(), held apart from showSystemTray, so a test can set the
    // two differently.
    FAKE_PROPERTY(bool, trayVisible);
    FAKE_PROPERTY(QStringList, languages);
    // Starts at 0. SetCurrentLanguage() does not change it.
    FAKE_PROPERTY(int, currentLanguage);
    FAKE_PROPERTY(QStringList, skins);
    // Answered separately from restartRequired, so a test can ask for either one alone or for
    // both.
    FAKE_PROPERTY(bool, rebootRequired);
    FAKE_PROPERTY(bool, restartRequired);
    FAKE_PROPERTY(bool, dvrInstalled);
    // What the pages called, one word per call ("toggleAlwaysOnTop:true", ...).
    Q_PROPERTY(QStringList calls MEMBER m_calls NOTIFY callsChanged)

public:
    explicit FakeLauncherModel(QObject* parent = nullptr);

    // Grows in the order of the calls, so a test can check sequence as well as content. Clearing
    // it before a step leaves just that step's calls.
    QStringList m_calls;
    Q_INVOKABLE void clearCalls() {
        m_calls.clear();
        emit callsChanged();
    }
    // A binding that gets its value through a method like this one is not evaluated again when the
    // property changes, as only property reads are tracked. The answer should be set before the
    // page asks.
    Q_INVOKABLE bool IsSystemTrayVisible() const { return m_trayVisible; }
    Q_INVOKABLE QStringList GetSupportedLanguages() const { return m_languages; }
    Q_INVOKABLE int GetCurrentSelectedLanguage() const { return m_currentLanguage; }
    Q_INVOKABLE QStringList GetSupportedSkins() const { return m_skins; }
    Q_INVOKABLE bool IsSystemRebootRequired() const { return m_rebootRequired; }
    Q_INVOKABLE bool IsRestartRequired() const { return m_restartRequired; }
    Q_INVOKABLE bool IsDvrInstalled() const { return m_dvrInstalled; }
    Q_INVOKABLE void launchInstallDownloadZvv() { record(QStringLiteral("launchInstallDownloadZvv")); }
    // A call with true is recorded as "toggleShowSystemTray:true"; showSystemTray keeps its value.
    Q_INVOKABLE void toggleShowSystemTray(bool v) { record(QStringLiteral("toggleShowSystemTray:%1").arg(Word(v))); }
    Q_INVOKABLE void toggleAlwaysOnTop(bool v) { record(QStringLiteral("toggleAlwaysOnTop:%1").arg(Word(v))); }
    Q_INVOKABLE void toggleAllowWebBanner(bool v) { record(QStringLiteral("toggleAllowWebBanner:%1").arg(Word(v))); }
    Q_INVOKABLE void toggleNotificationPopup(bool v) {
        record(QStringLiteral("toggleNotificationPopup:%1").arg(Word(v)));
    }
    Q_INVOKABLE void toggleShowVL7Sleep(bool v) { record(QStringLiteral("toggleShowVL7Sleep:%1").arg(Word(v))); }
    Q_INVOKABLE void toggleAllowAnalytics(bool v) { record(QStringLiteral("toggleAllowAnalytics:%1").arg(Word(v))); }
    Q_INVOKABLE void LaunchCPUCVApp() { record(QStringLiteral("LaunchCPUCVApp")); }
    Q_INVOKABLE void LaunchReportWizardApp() { record(QStringLiteral("LaunchReportWizardApp")); }
    Q_INVOKABLE void launchQvxUEPApp() { record(QStringLiteral("launchQvxUEPApp")); }
    Q_INVOKABLE void SetSkin(int i) { record(QStringLiteral("SetSkin:%1").arg(i)); }
    // Key 90, no modifiers and the text "Z" give "changedOverlayHotkeySetting:90:0:Z". The text is
    // filled in last, so a percent sign with a digit in it is not taken for a placeholder.
    Q_INVOKABLE void changedOverlayHotkeySetting(int key, int modifiers, const QString& text) {
        record(QStringLiteral("changedOverlayHotkeySetting:%1:%2:%3").arg(key).arg(modifiers).arg(text));
    }
    // The argument is part of the record, so a test can tell a reset with a restart from one
    // without.
    Q_INVOKABLE void restoreFactory(bool restart) { record(QStringLiteral("restoreFactory:%1").arg(Word(restart))); }
    Q_INVOKABLE void restoreFactoryAndReboot() { record(QStringLiteral("restoreFactoryAndReboot")); }
    Q_INVOKABLE void SetCurrentLanguage(int i) { record(QStringLiteral("SetCurrentLanguage:%1").arg(i)); }
    Q_INVOKABLE void RestartQkorb() { record(QStringLiteral("RestartQkorb")); }

    Q_INVOKABLE bool IsDriverHRQSupported() const { return m_hrqSupported; }
    Q_INVOKABLE bool IsDriverUpdateVisible() const { return m_driverUpdateVisible; }
    Q_INVOKABLE bool IsNotificationUIComponentSupported() const { return m_notificationSupported; }
    Q_INVOKABLE bool IsMobileServerSupported() const { return m_mobileSupported; }
    Q_INVOKABLE bool IsDriverUpdateRuntimeAvailable() const { return m_driverRuntimeAvailable; }
    Q_INVOKABLE bool IsInstallNextAvailable() const { return m_installNextAvailable; }
    Q_INVOKABLE QString GetSkinImage(int) const { return m_skinImage; }
    // Does nothing and leaves no record, so a test cannot tell from calls that it was used.
    Q_INVOKABLE void goHome() {}
    // Accepted but not recorded, unlike updateAnalyticsData() below, so it adds no entries to
    // calls.
    Q_INVOKABLE void updateAnalyticsSupportedState(const QString&, const QString&, const QString&, int) {}
    // Recorded under the word "usage" and not under the method's name: arguments a, b, c and d
    // give "usage:a:b:c:d". All four are filled in by one arg() call, so text like "%2" inside a
    // value stays as it is.
    Q_INVOKABLE void updateAnalyticsData(const QString& component, const QString& key, const QString& feature,
                                         const QString& value) {
        record(QStringLiteral("usage:%1:%2:%3:%4").arg(component, key, feature, value));
    }

signals:
    void visibleChanged();
    void alwaysOnTopChanged();
    // A notify signal may carry the new value as its one argument; the generated property write
    // then passes it along.
    void isWorkstationChanged(bool value);
    void isEmbededChanged(bool value);
    void companyNameChanged(QString value);
    void allowWebBannerChanged();
    void staticBannerUrlChanged();
    void showSocialsChanged(bool value);
    void showGeneralSocialChanged();
    void youkuUrlChanged(QString value);
    void wechatUrlChanged(QString value);
    void sinaWeiboUrlChanged(QString value);
    void facebookUrlChanged(QString value);
    void twitterUrlChanged(QString value);
    void googleUrlChanged(QString value);
    void youtubeUrlChanged(QString value);
    void instagramUrlChanged(QString value);
    void pinterestUrlChanged(QString value);
    void vornelUrlChanged(QString value);
    void currentSkinIndexChanged(int index);
    void skinImageChanged();
    void hrqSupportedChanged();
    void driverUpdateVisibleChanged();
    void notificationSupportedChanged();
    void mobileSupportedChanged();
    void driverRuntimeAvailableChanged();
    void installNextAvailableChanged();
    void isZvvSlimSupportedChanged();
    void isZvvInstalledChanged();
    void isInstallVisibleChanged();
    void showSystemTrayChanged();
    void isNewsfeedSupportedChanged();
    void problemReportUrlChanged();
    void notificationPopupChanged();
    void isCPUCVInstalledChanged();
    void isWKLInstalledChanged();
    void showVL7Changed();
    void showVL7SleepStatusChanged();
    void allowAnalyticsChanged();
    void allowInstallAnalyticsChanged();
    void queptUrlChanged();
    void allowSkinsChanged();
    void overlayHotKeyChanged();
    void isInContentUISupportedChanged();
    void qkorbVersionChanged();
    void brandingVersionChanged();
    void trayVisibleChanged();
    void languagesChanged();
    void currentLanguageChanged();
    void skinsChanged();
    void rebootRequiredChanged();
    void restartRequiredChanged();
    void dvrInstalledChanged();
    void callsChanged();
    void analyticsuninstallstatus(int value);

    // No method of this class emits the signals from here on. A test raises them by calling them,
    // which works from QML too, to see how the page reacts.
    void show();
    void hide();
    void doClose();
    void navigateToDefault();
    void navigateToApp(int appId);
    void navigateToPrefPage(int value);
    void refreshAppList();

private:
    // Turns a flag into the word used in the records, so that they read the same as QML's own true
    // and false.
    static QString Word(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
    // Appends first and signals afterwards, so a handler of callsChanged finds the new entry.
    void record(const QString& call) {
        m_calls.append(call);
        emit callsChanged();
    }
};

// One row of the notification list. Its properties are CONSTANT and so have no change signal: a
// row reads them when it is built and does not follow later writes.
class FakeNotificationItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(int msgId MEMBER m_msgId CONSTANT)
    Q_PROPERTY(QString title MEMBER m_title CONSTANT)
    Q_PROPERTY(QString description MEMBER m_description CONSTANT)
    Q_PROPERTY(bool isRead MEMBER m_isRead CONSTANT)
    Q_PROPERTY(bool isLinkAvailable MEMBER m_isLinkAvailable CONSTANT)

public:
    // The model passes itself as parent, so entries still in the list are freed together with it.
    FakeNotificationItem(int msgId, QString title, QString description, bool isRead, bool link, QObject* parent);

    // The key by which the model finds an entry to replace or delete.
    int m_msgId;
    QString m_title;
    QString m_description;
    // The one field that the model changes after construction, in MarkAllAsRead().
    bool m_isRead;
    bool m_isLinkAvailable;
};

// Unlike the launcher fake, this one carries out what it records: marking and deleting change the
// list, so a page can be tested through a whole sequence of steps. GoToApp() is only recorded.
class FakeNotificationModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool visible READ visible WRITE setVisible NOTIFY visibleChanged)
    Q_PROPERTY(QVariantList notificationList READ notificationList NOTIFY notificationListChanged)
    Q_PROPERTY(int unreaditemCount READ unreaditemCount NOTIFY unreadItemCountChanged)
    // What the page called, one word per call ("MarkAllAsRead", "Delete:5", ...).
    Q_PROPERTY(QStringList calls MEMBER m_calls NOTIFY callsChanged)
    // Counts the writes of visible (a write of the same value counts too).
    Q_PROPERTY(int visibleWrites READ visibleWrites NOTIFY visibleChanged)

public:
    using QObject::QObject;

    bool visible() const { return m_visible; }
    void setVisible(bool value);
    // The returned list is a copy, but its entries point to the model's own objects, which are
    // freed after they leave the model's list.
    QVariantList notificationList() const { return m_list; }
    int unreaditemCount() const;
    int visibleWrites() const { return m_visibleWrites; }

    // Puts a notification at the front, replacing one with the same id.
    Q_INVOKABLE void add(int msgId, const QString& title, const QString& description, bool isRead,
                         bool isLinkAvailable);

    Q_INVOKABLE bool MarkAllAsRead();
    Q_INVOKABLE void RefreshUI();
    Q_INVOKABLE void DeleteNotification(int msgId);
    Q_INVOKABLE void DeleteAllNotification();
    Q_INVOKABLE void GoToApp(int msgId);
    // Only makes bindings count the unread entries again; it changes no data and is not recorded.
    Q_INVOKABLE void UpdateUnreadNotificationItemCount() { emit unreadItemCountChanged(); }
    // Also sets the count of visible writes back to 0, so both records start afresh together.
    Q_INVOKABLE void clearCalls();

    QStringList m_calls;
    int m_visibleWrites = 0;

signals:
    void visibleChanged();
    void notificationListChanged();
    void unreadItemCountChanged();
    void callsChanged();
    // Like doClose, raised by the test and not by the model.
    void hide();
    void doClose();

private:
    void record(const QString& call);
    bool m_visible = false;
    // Newest first, as add() puts entries at the front. The objects belong to this model as its
    // children.
    QVariantList m_list;
};

// Holds its items as four parallel lists in which one index stands for one item. Pages fetch the
// parts through methods, so they have to ask again when newsfeedListChanged is sent.
class FakeNewsFeedModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool visible READ visible WRITE setVisible NOTIFY visibleChanged)
    FAKE_PROPERTY(int, navigationTime);
    // Holds the writes of visible as "visible:1" or "visible:0", including those that change
    // nothing.
    Q_PROPERTY(QStringList calls MEMBER m_calls NOTIFY callsChanged)

public:
    using QObject::QObject;

    bool visible() const { return m_visible; }
    void setVisible(bool value);

    // Replaces the items: titles, links, background and logo paths by index.
    Q_INVOKABLE void setItems(const QStringList& titles, const QStringList& links, const QStringList& backgrounds,
                              const QStringList& logos);

    // The titles alone decide the count. With three titles and two logos it is 3, and
    // GetLogoSource(2) is empty.
    Q_INVOKABLE int ListCount() const { return static_cast<int>(m_titles.size()); }
    // value() returns an empty string for an index outside the list, so the other lists may be
    // shorter and a negative index does no harm.
    Q_INVOKABLE QString GetTitle(int i) const { return m_titles.value(i); }
    Q_INVOKABLE QString GetLink(int i) const { return m_links.value(i); }
    Q_INVOKABLE QString GetBackgroundImageSource(int i) const { return m_backgrounds.value(i); }
    Q_INVOKABLE QString GetLogoSource(int i) const { return m_logos.value(i); }
    // An unset time of 0, or a negative one, is answered with 6; a time of 10 is answered with 10.
    Q_INVOKABLE int GetNavigationTime() const { return m_navigationTime > 0 ? m_navigationTime : 6; }

    QStringList m_calls;

signals:
    void visibleChanged();
    void navigationTimeChanged();
    void newsfeedListChanged();
    void callsChanged();
    void hide();
    void doClose();

private:
    bool m_visible = false;
    QStringList m_titles, m_links, m_backgrounds, m_logos;
};

// One release or driver, filled once from the parts of a "display|actual|build|note" entry and not
// changed afterwards.
class FakeDriverItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString versionNumberToDisplay MEMBER m_versionNumberToDisplay CONSTANT)
    Q_PROPERTY(QString actualVersionNumber MEMBER m_actualVersionNumber CONSTANT)
    Q_PROPERTY(QString buildName MEMBER m_buildName CONSTANT)
    Q_PROPERTY(QString releaseNote MEMBER m_releaseNote CONSTANT)

public:
    FakeDriverItem(QString display, QString actual, QString build, QString note, QObject* parent);

    QString m_versionNumberToDisplay, m_actualVersionNumber, m_buildName, m_releaseNote;
};

// A check is only recorded and gets no result by itself, so a test can look at the waiting page
// for as long as it likes. It then calls answer(), answerDrivers() or answerError() to move the
// page on. Updates and drivers share one list.
class FakeDriverUpdateModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool UpdateAvailable MEMBER m_UpdateAvailable NOTIFY isUpdateAvailable)
    Q_PROPERTY(QString Error MEMBER m_Error NOTIFY isError)
    FAKE_PROPERTY(QString, currentVersionToDisplay);
    FAKE_PROPERTY(QString, actualCurrentVersion);
    Q_PROPERTY(QVariantList buildDetailsList READ buildDetailsList NOTIFY buildDetailsListChanged)
    Q_PROPERTY(QStringList calls MEMBER m_calls NOTIFY callsChanged)
    // The driver switch page's members.
    FAKE_PROPERTY(bool, isGamingMode);
    FAKE_PROPERTY(bool, switchEnabled);
    FAKE_PROPERTY(bool, unInstallSupport);
    Q_PROPERTY(bool DriverAvailable MEMBER m_DriverAvailable NOTIFY isDriverAvailable)
    Q_PROPERTY(QVariantList availableDriversList READ availableDriversList NOTIFY availableDriversListChanged)
    // The answers of GetSwitchModeDrivers and GetUninstallModeDrivers.
    FAKE_PROPERTY(QStringList, switchList);
    FAKE_PROPERTY(QStringList, uninstallList);

public:
    using QObject::QObject;

    QVariantList buildDetailsList() const { return m_list; }
    // The same list as buildDetailsList, so a positive answer to either kind of check replaces the
    // entries that both properties show.
    QVariantList availableDriversList() const { return m_list; }

    // A switch page check's answer; a positive one rebuilds the new drivers
    // ("display|actual|build|note" each), a negative one keeps them.
    Q_INVOKABLE void answerDrivers(bool available, const QStringList& drivers);
    // Returns the strings exactly as the test set them; they are not split into entries and do not
    // touch the shared list.
    Q_INVOKABLE QStringList GetSwitchModeDrivers() const { return m_switchList; }
    Q_INVOKABLE QStringList GetUninstallModeDrivers() const { return m_uninstallList; }
    // Build 1 and type 2 are recorded as "switchDriver:1:2", and no driver property changes.
    Q_INVOKABLE void switchDriver(int build, int type) {
        record(QStringLiteral("switchDriver:%1:%2").arg(build).arg(type));
    }
    // The third number follows the other two in the record, in the order of the parameters.
    Q_INVOKABLE void switchAndInstallDriver(int build, int type, int uninstall) {
        record(QStringLiteral("switchAndInstallDriver:%1:%2:%3").arg(build).arg(type).arg(uninstall));
    }
    Q_INVOKABLE void installDriver(int build, int type, int uninstall) {
        record(QStringLiteral("installDriver:%1:%2:%3").arg(build).arg(type).arg(uninstall));
    }
    // Set before isDriverAvailable is sent, so the property and the signal's argument agree in a
    // handler.
    bool m_DriverAvailable = false;

    // Answers as the runtime would: a positive answer carries the releases
    // (each entry "display|actual|build|note"); an error code 1 to 5 sets Error.
    Q_INVOKABLE void answer(bool available, const QStringList& releases);
    // Leaves UpdateAvailable and the list as they were, so an error can be shown on top of an
    // earlier answer.
    Q_INVOKABLE void answerError(const QString& text);

    // Both kinds of check are recorded as the same word, "check".
    Q_INVOKABLE void checkForUpdate() { record(QStringLiteral("check")); }
    Q_INVOKABLE void checkForDrivers() { record(QStringLiteral("check")); }
    Q_INVOKABLE void updateSelectedDriverType(int build, int type);
    Q_INVOKABLE void updateDriver(int value);

    // False until the first positive answer, and set back to false by a negative one, which leaves
    // the list alone.
    bool m_UpdateAvailable = false;
    QString m_Error;
    QStringList m_calls;

signals:
    // Serves as the property's change signal and as the answer to a check. For that reason
    // answer() sends it even when the value is the same as before.
    void isUpdateAvailable(bool UpdateAvailable);
    void isError(QString error);
    void currentVersionToDisplayChanged();
    void actualCurrentVersionChanged();
    void buildDetailsListChanged();
    void callsChanged();
    void isGamingModeChanged();
    void switchEnabledChanged();
    void unInstallSupportChanged();
    void isDriverAvailable(bool available);
    void availableDriversListChanged();
    void switchListChanged();
    void uninstallListChanged();

private:
    void record(const QString& call);
    // Frees the old entries, makes one from each string and announces both lists. An empty
    // argument leaves the list empty.
    void rebuild(const QStringList& releases);
    QVariantList m_list;
};

// The root context's branding without a skin, and the configuration outside
// benchmark mode, for programs that run the pages without the UI thread's set-up.
class FakeBranding : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Ignores the colour's name and hands back the caller's default, so pages appear in the
    // defaults written in their own QML.
    Q_INVOKABLE QString GetColor(const QString&, const QString& defColor_) const { return defColor_; }
};

// Both values are CONSTANT and without a signal, so a change has to be made before the pages read
// them.
class FakeAppConfig : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool benchmarkMode MEMBER m_benchmarkMode CONSTANT)
    Q_PROPERTY(bool useLargerFont MEMBER m_useLargerFont CONSTANT)
public:
    using QObject::QObject;
    bool m_benchmarkMode = false;
    bool m_useLargerFont = false;
};

#undef FAKE_PROPERTY
