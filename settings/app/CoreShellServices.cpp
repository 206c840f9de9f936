/*
 * Gives the shell's objects one process-wide way into the application's services. Instance()
 * creates the object and hands it to ShellServices::Install; after that each call looks up its
 * service afresh, and no state is kept here. Preload reports, the UI mode and the QML engine go
 * through the lifecycle, while events go through the event manager. Only the system facts have a
 * fallback for a missing service, so the others must be in place before the shell calls.
 */
#include "CoreShellServices.h"

#include <QQmlApplicationEngine>

#include "EventManager.h"
#include "Lifecycle.h"
#include "Logger.h"
#include "RegistryConfig.h"
#include "RegistryUtils.h"
#include "ServiceLocator.h"
#include "Localization.h"
#include "StandIns.h"
#include "SystemServices.h"

namespace Core {

namespace {

const WCHAR kAppKey[] = u"SOFTWARE\\Qvx\\Qk";

RegistryConfig* Config() { return ServiceLocator::GetRegistryConfig(); }

} // namespace

// The static's initialiser runs once even if several threads make the first call together, so
// Install also runs once and finishes before a caller receives the pointer. The object is never
// deleted and so outlives its users at shutdown.
CoreShellServices* CoreShellServices::Instance() {
    static CoreShellServices* instance = [] {
        auto* services = new CoreShellServices;
        UI_Common::ShellServices::Install(services);
        return services;
    }();
    return instance;
}

// The setting goes out through value, passed on as a pointer; the return value is the
// configuration's own result and is separate from it.
bool CoreShellServices::IsBenchmarkMode(bool& value) { return Config()->IsBenchmarkMode(&value); }

bool CoreShellServices::IsDebug(bool& value) { return Config()->IsDebug(&value); }

// Direct3D 9 through ANGLE is a Windows 7 matter; this system never is one.
bool CoreShellServices::IsWin7Dx9Forced() { return Config()->IsWin7Dx9Enabled(); }

bool CoreShellServices::IsCenterLogoIcon() { return Config()->IsCenterLogoIcon(); }

QString CoreShellServices::GetApplicationDir() { return Config()->GetApplicationDir(); }

QString CoreShellServices::GetBrandingInstallDir() { return Config()->GetBrandingInstallDir(); }

// The shell knows no undetermined type: it shows the consumer look then.
int CoreShellServices::GetProductType() {
    const int type = Config()->GetProductType();
    // Only 0 is replaced: 0 becomes 1, while 2 stays 2. The recording page reads the configuration
    // directly and can still see 0.
    return type ? type : 1;
}

// The operating system type of the system services: 4 stands for the
// current generation, which this system presents itself as.
int CoreShellServices::GetOSType() {
    SystemServices* system = ServiceLocator::Get<SystemServices>();
    return system ? system->GetOSType() : 0;
}

QString CoreShellServices::GetLanguage() { return ServiceLocator::Get<Localization>()->GetLanguage(); }

void CoreShellServices::LogDebug(int componentId, const QString& line) { Logger::LogDebugString(componentId, line); }

void CoreShellServices::LogError(int componentId, const QString& line) { Logger::LogErrorString(componentId, line); }

void CoreShellServices::PostEvent(unsigned eventId, std::uintptr_t wParam, std::intptr_t lParam) {
    ServiceLocator::GetEventManager()->PostEvent(eventId, wParam, lParam);
}

bool CoreShellServices::NotifyPreloadComplete(int uiId) {
    return ServiceLocator::GetLifecycle()->NotifyUIPreloaded(uiId);
}

bool CoreShellServices::NotifyApplicationPreloadComplete(int applicationId) {
    return ServiceLocator::GetLifecycle()->NotifyApplicationPreloaded(applicationId);
}

int CoreShellServices::GetShellUIMode(int shellId) { return ServiceLocator::GetLifecycle()->GetShellUIMode(shellId); }

// Both numbers come from one GameInfo copy, so they belong together. The outputs are written even
// without system services, then from a default GameInfo; the recording page's gameSize returns
// false instead.
void CoreShellServices::GetGameDesktopSize(int& width, int& height) {
    SystemServices* system = ServiceLocator::Get<SystemServices>();
    const GameInfo game = system ? system->GetGameInfo() : GameInfo();
    width = game.desktopWidth;
    height = game.desktopHeight;
}

QQmlEngine* CoreShellServices::GetQmlEngine() { return ServiceLocator::GetLifecycle()->GetQmlEngine(); }

// No record of the registration is kept here, so nothing in this class undoes it; the client has
// to call UnregisterForEvent itself.
int CoreShellServices::RegisterForEvent(int componentId, unsigned eventId, EventManagerClient* client) {
    return ServiceLocator::GetEventManager()->RegisterForEvent(componentId, eventId, client);
}

int CoreShellServices::UnregisterForEvent(int componentId, unsigned eventId, EventManagerClient* client) {
    return ServiceLocator::GetEventManager()->UnregisterForEvent(componentId, eventId, client);
}

// The caller's context is passed on, where the launcher's version of this call sends null.
bool CoreShellServices::SetAnalyticsStringValue(int componentId, const char* valueName, const QString& value,
                                                const char* context) {
    return ServiceLocator::Get<Runtime::AnalyticDataUploader>()->SetStringValue(componentId, valueName, value, context);
}

bool CoreShellServices::SetAnalyticsIntValue(int componentId, const char* valueName, int value, const char* context) {
    return ServiceLocator::Get<Runtime::AnalyticDataUploader>()->SetIntValue(componentId, valueName, value, context);
}

} // namespace Core
