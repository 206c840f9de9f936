/*
 * Answers the launcher's pages by passing each call to the service that owns the matter, looked up
 * through ServiceLocator at the moment of the call; nothing is stored here. Where a lookup is
 * tested and finds nothing, the page gets a fallback such as empty text, an empty list, false or
 * -1, and a setter does nothing. The registry configuration, event manager and lifecycle are used
 * untested, so they must exist before a page calls. The driver page's class also turns build
 * records into rows of text and fills a missing version from the registry.
 */
#include "CoreLauncherServices.h"

#include "BrandingResources.h"
#include "CoreShellServices.h"
#include "DriverUpdate.h"
#include "DvrRuntime.h"
#include "EventManager.h"
#include "HotkeyManager.h"
#include "Lifecycle.h"
#include "Localization.h"
#include "Notifications.h"
#include "RegistryConfig.h"
#include "RegistryUtils.h"
#include "ServiceLocator.h"
#include "StandIns.h"
#include "SystemServices.h"

namespace Core {

namespace {

BrandingResources* Skins() { return ServiceLocator::Get<BrandingResources>(); }
Runtime::Notifications* NotificationsRuntime() { return ServiceLocator::Get<Runtime::Notifications>(); }
Utilities::HotkeyManager* Hotkeys() { return ServiceLocator::Get<Utilities::HotkeyManager>(); }
Localization* Language() { return ServiceLocator::Get<Localization>(); }

// The buffer starts zeroed and the size passed is one WCHAR short of it, 254 of 256 bytes, so the
// last element stays zero and fromUtf16 finds its end even when the value fills the rest. A failed
// read gives an empty string.
QString DriverVersion() {
    WCHAR text[128] = {};
    if (!Utilities::ReadRegistryString(u"SOFTWARE\\Qvx\\Qk", u"DriverVersion", text, sizeof text - sizeof(WCHAR),
                                       false))
        return QString();
    return QString::fromUtf16(text);
}

} // namespace

QString CoreLauncherServices::GetCurrentLanguageCode() { return CoreShellServices::Instance()->GetLanguage(); }

QStringList CoreLauncherServices::GetSupportedSkins() { return Skins() ? Skins()->GetSupportedSkins() : QStringList(); }
QString CoreLauncherServices::GetSkinImage(int index) { return Skins() ? Skins()->GetSkinImage(index) : QString(); }
// Without the branding resources the answer is 0, not the -1 that GetCurrentSelectedLanguage gives
// for a missing service.
int CoreLauncherServices::GetCurrentSkinIndex() { return Skins() ? Skins()->GetCurrentSkinIndex() : 0; }

// With skin 2 current, SetSkin(2) returns false without reaching the resources, while SetSkin(3)
// returns their own result. False can therefore mean no resources, no change or a refusal.
bool CoreLauncherServices::SetSkin(int index) {
    // An index already current is no change of skin.
    return Skins() && index != Skins()->GetCurrentSkinIndex() && Skins()->SetSkin(index);
}

void CoreLauncherServices::ResetSkin() {
    if (Skins()) Skins()->ResetSkin();
}

bool CoreLauncherServices::IsDvrInstalled() { return ServiceLocator::Get<Runtime::DvrRuntime>()->IsDvrInstalled(); }

bool CoreLauncherServices::IsToastEnabled() {
    return NotificationsRuntime() && NotificationsRuntime()->IsToastEnabled(false);
}

void CoreLauncherServices::SetToastEnabled(bool enabled) {
    if (NotificationsRuntime()) NotificationsRuntime()->SetToastEnabled(enabled);
}

// The launcher's interface has no context argument, so null is passed for it; without an uploader
// the value is dropped.
void CoreLauncherServices::SetAnalyticsStringValue(int componentId, const char* name, const QString& value) {
    if (auto* uploader = ServiceLocator::Get<Runtime::AnalyticDataUploader>())
        uploader->SetStringValue(componentId, name, value, nullptr);
}

void CoreLauncherServices::PostEvent(uint32_t eventId, uint64_t wParam, int64_t lParam) {
    ServiceLocator::GetEventManager()->PostEvent(eventId, wParam, lParam);
}

// This is a static call on Lifecycle, so unlike RestartUI it does not fetch the instance from the
// locator.
void CoreLauncherServices::PostShowRequest(int shellId, int applicationId) {
    Lifecycle::PostShowRequest(shellId, applicationId);
}

QString CoreLauncherServices::GetHelpUrl() { return ServiceLocator::GetRegistryConfig()->GetHelpUrl(); }

QString CoreLauncherServices::GetFeedbackUrl() { return ServiceLocator::GetRegistryConfig()->GetFeedbackUrl(); }

// An unknown version is -1, which fails minimum-version tests such as the recording page's
// "greater than 201749".
int CoreLauncherServices::GetOmnipakVersion() {
    SystemServices* system = ServiceLocator::Get<SystemServices>();
    return system ? system->GetOmnipakVersion() : -1;
}

bool CoreLauncherServices::IsInContentUISupported() {
    SystemServices* system = ServiceLocator::Get<SystemServices>();
    return system && system->IsInContentUISupported();
}

// The numeric status is narrowed to a bool: 1 gives true, while 0, 2 or a missing service give
// false.
bool CoreLauncherServices::GetVL7ServiceStatus() {
    SystemServices* system = ServiceLocator::Get<SystemServices>();
    return system && system->GetVL7ServiceStatus() == 1;
}

QStringList CoreLauncherServices::GetSupportedLanguages() {
    return Language() ? Language()->GetSupportedLanguages() : QStringList();
}

int CoreLauncherServices::GetCurrentSelectedLanguage() {
    return Language() ? Language()->GetCurrentLanguageIndex() : -1;
}

void CoreLauncherServices::SetCurrentLanguage(int index) {
    if (Language()) Language()->SetLanguage(index);
}

// This follows the language override alone; a pending reboot of the system is asked of the
// lifecycle in IsSystemRebootRequired.
bool CoreLauncherServices::IsRestartRequired() { return Language() && Language()->IsLanguageOverridden(); }

bool CoreLauncherServices::LoadHotkey(int id) { return Hotkeys() && Hotkeys()->LoadHotkey(id); }

// The condition runs first and fills text; if the lookup fails, a fresh empty string is returned,
// whatever was written to text.
QString CoreLauncherServices::GetHotkeyText(int id) {
    QString text;
    return Hotkeys() && Hotkeys()->GetHotkeyText(id, true, &text) ? text : QString();
}

bool CoreLauncherServices::SetHotkey(int id, int qtKey, int qtModifiers, const QString& text) {
    // The launcher's page passes no scan code or mouse button.
    bool conflict = false;
    // The conflict flag is only a place for the service to write; the page learns no more than the
    // bool result.
    return Hotkeys() && Hotkeys()->SetHotkey(id, qtKey, qtModifiers, text, &conflict, 0, 0);
}

void CoreLauncherServices::ResetHotkey(int id) {
    if (Hotkeys()) Hotkeys()->ResetHotkey(id);
}

void CoreLauncherServices::RestartUI(bool show) { ServiceLocator::GetLifecycle()->RestartUI(show); }

bool CoreLauncherServices::IsSystemRebootRequired() { return ServiceLocator::GetLifecycle()->IsSystemRebootRequired(); }

int CoreLauncherServices::GetShellUIMode(int shellId) {
    return ServiceLocator::GetLifecycle()->GetShellUIMode(shellId);
}

namespace {

Runtime::DriverUpdate* DriverUpdates() { return ServiceLocator::Get<Runtime::DriverUpdate>(); }

// The braces fill DriverBuildTexts by position, so this order must follow its fields; kind goes in
// twice, first and fourth. Rows keep the order of the builds.
QVector<UI_Launcher::DriverBuildTexts> Texts(const QVector<Runtime::DriverBuild>& builds) {
    QVector<UI_Launcher::DriverBuildTexts> texts;
    for (const Runtime::DriverBuild& b : builds)
        texts.append({b.kind, b.shownVersion, b.internalVersion, b.kind, b.releaseNotesUrl});
    return texts;
}

} // namespace

bool CoreLauncherServices::IsDriverSwitchSupported() {
    return DriverUpdates() && DriverUpdates()->IsDriverSwitchSupported();
}

// Until the runtime has read the installed driver, the package version stands in.
QString RuntimeDriverUpdate::GetInstalledSoftwareVersion() {
    const QString version = DriverUpdates() ? DriverUpdates()->GetInstalledSoftwareVersion() : QString();
    return version.isEmpty() ? DriverVersion() : version;
}

// The fallback is the same registry value as for the software version, so both getters can show
// the same text until the runtime has its own. If the registry read fails too, the result is
// empty.
QString RuntimeDriverUpdate::GetInstalledReleaseVersion() {
    const QString version = DriverUpdates() ? DriverUpdates()->GetInstalledReleaseVersion() : QString();
    return version.isEmpty() ? DriverVersion() : version;
}

// A missing runtime counts as the gaming driver, so the test is inverted here;
// IsDriverSwitchSupported answers false in that case.
bool RuntimeDriverUpdate::IsGamingDriver() { return !DriverUpdates() || DriverUpdates()->IsGamingDriver(); }

bool RuntimeDriverUpdate::IsDriverSwitchSupported() {
    return DriverUpdates() && DriverUpdates()->IsDriverSwitchSupported();
}

QVector<UI_Launcher::DriverBuildTexts> RuntimeDriverUpdate::GetSwitchDrivers() {
    return DriverUpdates() ? Texts(DriverUpdates()->GetSwitchDrivers()) : QVector<UI_Launcher::DriverBuildTexts>();
}

QVector<UI_Launcher::DriverBuildTexts> RuntimeDriverUpdate::GetUninstallDrivers() {
    return DriverUpdates() ? Texts(DriverUpdates()->GetUninstallDrivers()) : QVector<UI_Launcher::DriverBuildTexts>();
}

QVector<UI_Launcher::DriverBuildTexts> RuntimeDriverUpdate::GetHRQDrivers() {
    return DriverUpdates() ? Texts(DriverUpdates()->GetHRQDrivers()) : QVector<UI_Launcher::DriverBuildTexts>();
}

void RuntimeDriverUpdate::UpdateDriver(int buildIndex) {
    if (DriverUpdates()) DriverUpdates()->UpdateDriver(buildIndex);
}

void RuntimeDriverUpdate::InstallBuild(int buildIndex, int updateType, int mode, int uninstallIndex) {
    if (DriverUpdates()) DriverUpdates()->InstallBuild(buildIndex, updateType, mode, uninstallIndex);
}

QVector<UI_Launcher::DriverBuildTexts> RuntimeDriverUpdate::GetBuilds() {
    return DriverUpdates() ? Texts(DriverUpdates()->GetBuilds()) : QVector<UI_Launcher::DriverBuildTexts>();
}

} // namespace Core
