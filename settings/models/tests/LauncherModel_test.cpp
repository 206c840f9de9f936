// The launcher model's QML interface: the names and order QML binds to, the
// write rule of every writable property, its first values from the registry
// and its actions.
#include <gtest/gtest.h>

#include <QMetaMethod>
#include <QMetaProperty>
#include <QSignalSpy>

#include <windows.h>

#include "ComponentId.h"
#include "EventIds.h"
#include "FakeLauncherServices.h"
#include "LauncherModel.h"
#include "RegistryUtils.h"
#include "TestApp.h"

namespace {

using UI_Launcher::LauncherModel;

const WCHAR kAppKey[] = u"SOFTWARE\\Qvx\\Qk";

// Creates the key if needed and stores a text under the machine's hive. Call it before the model
// is built, because the tests expect the value right after construction. A failed assertion leaves
// only this helper, not the test that called it.
void WriteMachineText(const WCHAR* name, const char16_t* text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kAppKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    std::u16string value(text);
    // The size is in bytes with the terminating null: "false" is 6 units and so 12 bytes.
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
}

// The same for a number, stored as its four raw bytes with type REG_DWORD.
void WriteMachineDword(const WCHAR* name, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kAppKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

// Each test builds its own model, after any registry values it needs are written. The model is a
// local of the test body, so it is destroyed before services_, to which it was given.
class LauncherModelTest : public ::testing::Test {
protected:
    void SetUp() override { TestApp(); }
    FakeLauncherServices services_;
};

// The properties in the order QML sees them, after the base model's visible.
const char* const kProperties[] = {"showSystemTray",
                                   "alwaysOnTop",
                                   "allowWebBanner",
                                   "isWorkstation",
                                   "showHelp",
                                   "showSocials",
                                   "isZvvInstalled",
                                   "isInstallVisible",
                                   "isNewsfeedSupported",
                                   "showGeneralSocial",
                                   "isZvvSlimSupported",
                                   "notificationPopup",
                                   "isOmnipak",
                                   "isCPUCVInstalled",
                                   "isWKLInstalled",
                                   "companyName",
                                   "facebookUrl",
                                   "twitterUrl",
                                   "googleUrl",
                                   "youtubeUrl",
                                   "pinterestUrl",
                                   "instagramUrl",
                                   "youkuUrl",
                                   "wechatUrl",
                                   "sinaWeiboUrl",
                                   "logoUrl",
                                   "problemReportUrl",
                                   "queptUrl",
                                   "qkorbVersion",
                                   "brandingVersion",
                                   "oemLogo",
                                   "oemLogoUrl",
                                   "staticBannerUrl",
                                   "qomlenUrl",
                                   "feedbackUrl",
                                   "showVL7",
                                   "showVL7SleepStatus",
                                   "allowAnalytics",
                                   "allowPartnerLink",
                                   "isEmbeded",
                                   "helpUrl",
                                   "uiMode",
                                   "overlayHotKey",
                                   "isInContentUISupported",
                                   "allowSkins",
                                   "currentSkinIndex",
                                   "resourceCenterUrl",
                                   "allowInstallAnalytics"};

// Signatures in the normalized form Qt reports: no spaces, no parameter names, and const QString&
// written as QString. The order is the one moc produces, signals before slots before invokable
// methods, whatever the order in the class. A renamed, moved or added method needs the same change
// here.
const char* const kMethods[] = {
    // Signals.
    "navigateToDefault()", "navigateToApp(int)", "showSystemTrayChanged(bool)", "alwaysOnTopChanged(bool)",
    "allowWebBannerChanged(bool)", "isWorkstationChanged(bool)", "showHelpChanged(bool)", "showSocialsChanged(bool)",
    "isZvvInstalledChanged(bool)", "isInstallVisibleChanged(bool)", "isZvvSlimSupportChanged(bool)",
    "notificationPopupChanged(bool)", "isCPUCVInstalledChanged(bool)", "isWKLInstalledChanged(bool)",
    "allowAnalyticsChanged(bool)", "companyNameChanged(QString)", "facebookUrlChanged(QString)",
    "twitterUrlChanged(QString)", "googleUrlChanged(QString)", "youtubeUrlChanged(QString)",
    "pinteresUrlChanged(QString)", "instagramUrlChanged(QString)", "logoUrlChanged(QString)",
    "problemReportUrlChanged(QString)", "quepUrlChanged(QString)", "navigateToPrefPage(int)", "oemLogoChanged(QString)",
    "oemLogoUrlChanged(QString)", "youkuUrlChanged(QString)", "wechatUrlChanged(QString)",
    "sinaWeiboUrlChanged(QString)", "staticBannerUrlChanged(QString)", "qomlenUrlChanged(QString)",
    "feedbackUrlChanged(QString)", "refreshAppList()", "showVL7Changed(bool)", "showVL7SleepStatusChanged(bool)",
    "analyticsuninstallstatus(int)", "allowPartnerLinkChanged(bool)", "isEmbededChanged(bool)",
    "helpUrlChanged(QString)", "overlayHotKeyChanged()", "allowSkinsChanged(bool)", "currentSkinIndexChanged(int)",
    "resourceCenterUrlChanged(QString)", "allowInstallAnalyticsChanged(bool)", "analyticsinstallstatus(int)",
    // Slots.
    "SetSkin(int)", "goHome()", "launchInstallDownloadZvv()", "LaunchCPUCVApp()", "LaunchReportWizardApp()",
    "toggleShowSystemTray(bool)", "toggleNotificationPopup(bool)", "toggleAllowAnalytics(bool)",
    "toggleAlwaysOnTop(bool)", "toggleAllowWebBanner(bool)", "toggleShowHelp(bool)", "toggleShowVL7Sleep(bool)",
    "restoreFactory(bool)", "restoreFactoryAndReboot()", "switchToBlkchainMode()",
    "changedOverlayHotkeySetting(int,int,QString)", "launchQvxUEPApp()",
    // Invokables.
    "IsDriverUpdateVisible()", "IsSystemTrayVisible()", "IsDriverUpdateRuntimeAvailable()",
    "IsNotificationUIComponentSupported()", "IsAnlalyticsUIComponentSupported()", "GetSupportedLanguages()",
    "GetCurrentSelectedLanguage()", "SetCurrentLanguage(int)", "RestartQkorb()", "IsRestartRequired()",
    "IsInstallNextAvailable()", "IsDvrInstalled()", "IsSystemRebootRequired()", "IsDriverHRQSupported()",
    "IsMobileServerSupported()", "GetSupportedSkins()", "GetSkinImage(int)"};

// Pins the interface by position as well as by name. The counts and indexes of a meta-object
// include everything inherited, so the base class's count is subtracted for the sizes and added as
// an offset for the lookups.
TEST_F(LauncherModelTest, QmlSeesTheNamesInTheirOrder) {
    LauncherModel model(services_);
    const QMetaObject* meta = model.metaObject();
    const QMetaObject* base = meta->superClass();
    // Asserted, not just expected, because the loop uses the table's size for its indexes. It also
    // catches an added property that a comparison of names alone would not reach.
    ASSERT_EQ(meta->propertyCount() - base->propertyCount(), static_cast<int>(std::size(kProperties)));
    for (size_t i = 0; i < std::size(kProperties); ++i)
        EXPECT_STREQ(meta->property(base->propertyCount() + static_cast<int>(i)).name(), kProperties[i]) << i;
    // moc lists a method with a default argument once for each way to call it, so adding such an
    // argument changes this count too.
    ASSERT_EQ(meta->methodCount() - base->methodCount(), static_cast<int>(std::size(kMethods)));
    for (size_t i = 0; i < std::size(kMethods); ++i)
        EXPECT_EQ(meta->method(base->methodCount() + static_cast<int>(i)).methodSignature().toStdString(), kMethods[i])
            << i;
}

// Every writable property: a new value is stored and signalled once with
// that value; the same value again signals nothing.
TEST_F(LauncherModelTest, EveryWriteSignalsOnlyAChange) {
    LauncherModel model(services_);
    const QMetaObject* meta = model.metaObject();
    int writable = 0;
    // Starts behind the inherited properties, so just those declared by the launcher model itself
    // are written.
    for (int i = meta->superClass()->propertyCount(); i < meta->propertyCount(); ++i) {
        QMetaProperty property = meta->property(i);
        SCOPED_TRACE(property.name());
        // A property that QML cannot write must be declared constant; otherwise a binding could
        // show an old value with nothing to tell it of the change.
        if (!property.isWritable()) {
            EXPECT_TRUE(property.isConstant());
            continue;
        }
        ++writable;
        // The new value is derived from the present one so that it is sure to differ: a bool is
        // flipped, a number raised by one, and a text gets an "x" added, which turns even an empty
        // text into a new one.
        QVariant current = property.read(&model);
        QVariant next;
        if (property.userType() == QMetaType::Bool)
            next = !current.toBool();
        else if (property.userType() == QMetaType::Int)
            next = current.toInt() + 1;
        else
            next = current.toString() + QStringLiteral("x");
        // The signal is taken from the property's own declaration, so a property tied to another
        // property's signal fails the count below.
        QSignalSpy spy(&model, property.notifySignal());
        ASSERT_TRUE(property.write(&model, next));
        ASSERT_EQ(spy.count(), 1);
        // overlayHotKeyChanged carries no parameter, so for that kind of signal the count and the
        // value read back have to do.
        if (property.notifySignal().parameterCount() == 1) {
            EXPECT_EQ(spy.at(0).at(0), next);
        }
        EXPECT_EQ(property.read(&model), next);
        // The write is accepted but the count stays at 1. Without that rule two properties bound
        // to each other in QML could keep signalling in turn.
        ASSERT_TRUE(property.write(&model, next));
        EXPECT_EQ(spy.count(), 1);
    }
    // The table above names 48 properties, so 7 are constant. The number catches a property that
    // loses its setter and would otherwise pass quietly through the branch for constants.
    EXPECT_EQ(writable, 41);
}

// The switch is a text value, not a number, and it overrides the single links: none of them is
// filled once it says "false".
TEST_F(LauncherModelTest, WithoutSocialsEverySocialLinkIsNull) {
    WriteMachineText(u"ShowSocials", u"false");
    LauncherModel model(services_);
    EXPECT_FALSE(model.showSocials());
    // isNull is stricter than isEmpty: a link set to an empty text would fail here, so these must
    // be left as default QStrings.
    for (const QString& url :
         {model.facebookUrl(), model.twitterUrl(), model.googleUrl(), model.youtubeUrl(), model.pinterestUrl(),
          model.instagramUrl(), model.youkuUrl(), model.wechatUrl(), model.sinaWeiboUrl(), model.qomlenUrl()})
        EXPECT_TRUE(url.isNull());
}

// The links have different sources: the Facebook one is the registry text written here, help and
// feedback come unchanged from the services, and the qomlen link must be filled although this test
// stores nothing for it.
TEST_F(LauncherModelTest, WithSocialsTheLinksComeFromTheRegistry) {
    WriteMachineText(u"ShowSocials", u"true");
    WriteMachineText(u"FaceBookUrl", u"https://social.example/qk");
    LauncherModel model(services_);
    EXPECT_EQ(model.facebookUrl(), QStringLiteral("https://social.example/qk"));
    EXPECT_FALSE(model.qomlenUrl().isEmpty());
    EXPECT_EQ(model.helpUrl(), services_.GetHelpUrl());
    EXPECT_EQ(model.feedbackUrl(), services_.GetFeedbackUrl());
    EXPECT_FALSE(model.isWorkstation());
}

// OverrideIsWS set to 1 makes the model take the machine for a workstation. Socials are switched
// on, so the empty qomlen link must come from the workstation rule and not from the rule for
// socials tested above. The services still offer help and feedback addresses, so it is the model
// that leaves them out.
TEST_F(LauncherModelTest, AWorkstationHasNoHelpFeedbackOrCommunityLink) {
    WriteMachineDword(u"OverrideIsWS", 1);
    WriteMachineText(u"ShowSocials", u"true");
    LauncherModel model(services_);
    EXPECT_TRUE(model.isWorkstation());
    EXPECT_TRUE(model.helpUrl().isEmpty());
    EXPECT_TRUE(model.feedbackUrl().isEmpty());
    EXPECT_TRUE(model.qomlenUrl().isEmpty());
    EXPECT_FALSE(model.IsDriverUpdateVisible());
}

// The three requests share one event and differ only in its first parameter: 2 for
// restoreFactory(true), 0 for restoreFactory(false) and 1 for the restore with a reboot. The
// comparison of the whole vector also fixes the order and shows that nothing else was posted.
TEST_F(LauncherModelTest, RestoreRequestsPostTheirFirstParameter) {
    LauncherModel model(services_);
    model.restoreFactory(true);
    model.restoreFactory(false);
    model.restoreFactoryAndReboot();
    using P = FakeLauncherServices::Posted;
    EXPECT_EQ(services_.posted,
              (std::vector<P>{P{Core::QK_EVENT_RESTORE_TO_FACTORY, 2, 0}, P{Core::QK_EVENT_RESTORE_TO_FACTORY, 0, 0},
                              P{Core::QK_EVENT_RESTORE_TO_FACTORY, 1, 0}}));
}

// SetSkin asks the services first and moves the index only if they accept.
TEST_F(LauncherModelTest, SetSkinChangesTheIndexOnlyWhenTheSkinIsTaken) {
    LauncherModel model(services_);
    QSignalSpy spy(&model, &LauncherModel::currentSkinIndexChanged);
    // One index below the range, one past the two skins, and the one already chosen. The services
    // refuse all three, so no signal may come.
    for (int refused : {-1, 2, 0}) model.SetSkin(refused);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(model.currentSkinIndex(), 0);
    model.SetSkin(1);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(model.currentSkinIndex(), 1);
    // A write from QML stores the number without choosing a skin.
    model.setCurrentSkinIndex(0);
    // The model's index is 0 again while the services keep skin 1, so the two can differ after a
    // plain property write. Code that means to change the skin has to go through SetSkin.
    EXPECT_EQ(services_.skin, 1);
}

// The same change is tried twice, first refused and then accepted by the services. The refused try
// must leave both the text and the signal alone, or QML would show a hotkey that is not in force.
// The first check also shows that the text is loaded when the model is built.
TEST_F(LauncherModelTest, ARefusedHotkeyChangesNothing) {
    LauncherModel model(services_);
    EXPECT_EQ(model.overlayHotKey(), QStringLiteral("Alt+Z"));
    QSignalSpy spy(&model, &LauncherModel::overlayHotKeyChanged);
    services_.hotkeyAccepted = false;
    model.changedOverlayHotkeySetting(Qt::Key_X, Qt::AltModifier, QStringLiteral("Alt+X"));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(model.overlayHotKey(), QStringLiteral("Alt+Z"));
    services_.hotkeyAccepted = true;
    model.changedOverlayHotkeySetting(Qt::Key_X, Qt::AltModifier, QStringLiteral("Alt+X"));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(model.overlayHotKey(), QStringLiteral("Alt+X"));
}

// One toggle has three effects, checked in turn: the change signal, the stored text and a posted
// event.
TEST_F(LauncherModelTest, TheTraySwitchIsStoredAndAnnounced) {
    LauncherModel model(services_);
    // The toggle needs a switch that is on at the start; from false to false nothing would be
    // signalled and the count below would mean nothing.
    ASSERT_TRUE(model.showSystemTray());
    QSignalSpy spy(&model, &LauncherModel::showSystemTrayChanged);
    model.toggleShowSystemTray(false);
    EXPECT_EQ(spy.count(), 1);
    WCHAR stored[16] = {};
    // The size is given in bytes, 32 for the 16 characters. The buffer is zeroed beforehand, so
    // the text read from it is terminated.
    ASSERT_TRUE(Utilities::ReadRegistryString(kAppKey, u"SystemTray", stored, sizeof stored, false));
    // Lowered before the comparison, so the test does not depend on the case in which the word is
    // written.
    EXPECT_EQ(QString::fromUtf16(stored).toLower(), QStringLiteral("false"));
    ASSERT_EQ(services_.posted.size(), 1u);
    // The first parameter carries the new state, 0 for off.
    EXPECT_EQ(services_.posted[0], (FakeLauncherServices::Posted{Core::QK_EVENT_SYSTEM_TRAY_CHANGED, 0, 0}));
}

// The service status of the test double is false, so the model reports no service. A request to
// switch sleep on is then dropped, and the status stays false although true was asked for.
TEST_F(LauncherModelTest, WithoutTheServiceProxyTheSleepSwitchStaysOff) {
    LauncherModel model(services_);
    EXPECT_FALSE(model.showVL7());
    model.toggleShowVL7Sleep(true);
    EXPECT_FALSE(model.showVL7SleepStatus());
}

// Neither call acts by itself; both go through the services, which only record them here. The
// restart must ask for the window to be shown again, hence the single true, and goHome must
// request the launcher's own shell with application 0.
TEST_F(LauncherModelTest, RestartGoesThroughTheLifecycleAndShowsTheLauncher) {
    LauncherModel model(services_);
    model.RestartQkorb();
    model.goHome();
    EXPECT_EQ(services_.restarts, std::vector<bool>{true});
    EXPECT_EQ(services_.shown, (std::vector<std::pair<int, int>>{{Core::launcher_ui_component, 0}}));
}

} // namespace
