/*
 * Gives the UI layer one object through which it reaches the core: Instance installs it as the
 * shell services, and its methods then answer from registry values under one key or forward to the
 * event manager, lifecycle, logger and analytics uploader. It keeps no state of its own, so
 * settings are read anew on each call. The forwarding methods look up their target in
 * ServiceLocator each time and hand back its result unchanged.
 */
#include "CoreShellServices.h"

#include <QQmlApplicationEngine>

#include "EventManager.h"
#include "Lifecycle.h"
#include "Logger.h"
#include "RegistryConfig.h"
#include "RegistryUtils.h"
#include "ServiceLocator.h"

namespace Core {

namespace {

const WCHAR kAppKey[] = u"SOFTWARE\\Qvx\\Qk";

// A text switch: absent leaves the answer unknown.
bool ReadSwitch(LPCWSTR name, bool branding, bool* value) {
  // Zero-filled, and the size passed is one WCHAR short, so the text stays terminated: 32 bytes
  // less 2 leaves room for 15 characters.
  WCHAR text[16] = {};
  if (!Utilities::ReadRegistryString(kAppKey, name, text, sizeof text - sizeof(WCHAR), branding) || !text[0])
    return false;
  *value = QString::fromStdU16String(text).compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
  // Tells only that a value was present. "TRUE" sets *value to true, while "1" or "no" sets it to
  // false and still returns true here.
  return true;
}

}  // namespace

CoreShellServices* CoreShellServices::Instance() {
  // The static initialiser runs once, even with several threads calling, so Install happens
  // exactly once and before the first caller gets the pointer. The object is not deleted here.
  static CoreShellServices* instance = [] {
    auto* services = new CoreShellServices;
    UI_Common::ShellServices::Install(services);
    return services;
  }();
  return instance;
}

bool CoreShellServices::IsBenchmarkMode(bool& value) { return ReadSwitch(u"Benchmark", false, &value); }

bool CoreShellServices::IsDebug(bool& value) { return ReadSwitch(u"Debug", false, &value); }

// Direct3D 9 through ANGLE is a Windows 7 matter; this system never is one.
bool CoreShellServices::IsWin7Dx9Forced() { return false; }

bool CoreShellServices::IsCenterLogoIcon() {
  bool value = false;
  // An absent switch counts as off here, unlike in IsBenchmarkMode and IsDebug, which pass the
  // unknown state on to the caller.
  return ReadSwitch(u"CenterLogoIcon", true, &value) && value;
}

QString CoreShellServices::GetApplicationDir() { return ServiceLocator::GetRegistryConfig()->GetApplicationDir(); }

QString CoreShellServices::GetBrandingInstallDir() {
  WCHAR text[MAX_PATH] = {};
  // A failed read gives a null QString, while a value that is present but empty gives an empty
  // one; isEmpty is true for both.
  if (!Utilities::ReadRegistryStringMachine(kAppKey, u"QkBrandingInstallDir", text, sizeof text - sizeof(WCHAR), false))
    return QString();
  return QString::fromStdU16String(text);
}

int CoreShellServices::GetProductType() {
  DWORD workstation = 0;
  // The answer is 2 only when the value can be read and is not zero; a missing value and a stored
  // 0 both give 1.
  if (Utilities::ReadRegistryDwordMachine(kAppKey, u"OverrideIsWS", &workstation, sizeof workstation, false) &&
      workstation)
    return 2;
  return 1;
}

// The operating system type of the system services: 4 stands for the
// current generation, which this system presents itself as.
int CoreShellServices::GetOSType() { return 4; }

QString CoreShellServices::GetLanguage() {
  WCHAR text[32] = {};
  // An empty override is treated like a missing one, so the language falls back to en_US. The text
  // is passed on as stored, without a check against known languages.
  if (Utilities::ReadRegistryStringUser(kAppKey, u"LanguageOverride", text, sizeof text - sizeof(WCHAR)) && text[0])
    return QString::fromStdU16String(text);
  return QStringLiteral("en_US");
}

void CoreShellServices::LogDebug(int componentId, const QString& line) { Logger::LogDebugString(componentId, line); }

void CoreShellServices::LogError(int componentId, const QString& line) { Logger::LogErrorString(componentId, line); }

void CoreShellServices::PostEvent(unsigned eventId, std::uintptr_t wParam, std::intptr_t lParam) {
  // The event id and both parameters pass through untouched, so their meaning is settled between
  // the poster and the clients registered for that id.
  ServiceLocator::GetEventManager()->PostEvent(eventId, wParam, lParam);
}

bool CoreShellServices::NotifyPreloadComplete(int uiId) { return ServiceLocator::GetLifecycle()->NotifyUIPreloaded(uiId); }

bool CoreShellServices::NotifyApplicationPreloadComplete(int applicationId) {
  return ServiceLocator::GetLifecycle()->NotifyApplicationPreloaded(applicationId);
}

int CoreShellServices::GetShellUIMode(int shellId) { return ServiceLocator::GetLifecycle()->GetShellUIMode(shellId); }

QQmlEngine* CoreShellServices::GetQmlEngine() { return ServiceLocator::GetLifecycle()->GetQmlEngine(); }

int CoreShellServices::RegisterForEvent(int componentId, unsigned eventId, EventManagerClient* client) {
  // The client is handed on as a raw pointer; UnregisterForEvent takes the same three arguments to
  // name the registration to remove.
  return ServiceLocator::GetEventManager()->RegisterForEvent(componentId, eventId, client);
}

int CoreShellServices::UnregisterForEvent(int componentId, unsigned eventId, EventManagerClient* client) {
  return ServiceLocator::GetEventManager()->UnregisterForEvent(componentId, eventId, client);
}

bool CoreShellServices::SetAnalyticsStringValue(int componentId, const char* valueName, const QString& value,
                                                const char* context) {
  return ServiceLocator::GetAnalyticDataUploader()->SetStringValue(componentId, valueName, value, context);
}

bool CoreShellServices::SetAnalyticsIntValue(int componentId, const char* valueName, int value, const char* context) {
  return ServiceLocator::GetAnalyticDataUploader()->SetIntValue(componentId, valueName, value, context);
}

}  // namespace Core
