#include "AppMain.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "ApplicationTables.h"
#include "ComponentId.h"
#include "DisplayLibrary.h"
#include "ErrorFlags.h"
#include "EventManager.h"
#include "Lifecycle.h"
#include "Logger.h"
#include "QmlUIThreadSetup.h"
#include "RegistryConfig.h"
#include "ServiceLocator.h"
#include "Notifications.h"
#include "Launcher.h"
#include "Popup.h"
#include "StandIns.h"
#include "PerfMonUtility.h"
#include "SystemServices.h"
#include "SystemTray.h"

namespace Core {

namespace {

const WCHAR kSafeExit[] = u"QkSafeExit";

// A row may only name runtimes registered before it.
template <typename Row> void CheckPrerequisites(const Row& row, const Lifecycle& lifecycle) {
    for (int id : row.prerequisites)
        if (lifecycle.GetRuntimeState(id) < 0)
            Logger::LogError(lifecycle_component, L"Component %d needs runtime %d, which is not registered before it",
                             row.id, id);
}

} // namespace

void ShowLauncherThroughCommandTool() {
    QString dir = ServiceLocator::GetRegistryConfig()->GetApplicationDir();
    QString path = dir + QStringLiteral("\\qkcmd.exe");
    std::error_code ec;
    std::filesystem::path file = (dir + QStringLiteral("/qkcmd.exe")).toStdString();
    std::filesystem::path program = (dir + QStringLiteral("/qkcmd")).toStdString();
    if (!std::filesystem::exists(file, ec) && !std::filesystem::exists(program, ec)) return;
    ShellExecuteW(nullptr, u"open", path.toStdU16String().c_str(), u"show launcher", nullptr, SW_SHOWNORMAL);
}

int AppInit(ApplicationContext* context) {
    ProvideApplicationSingletons();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    bool bound = DisplayLibrary::Load();
    if (!DisplayLibrary::IsFileLoaded()) ServiceLocator::GetErrorFlags()->Set(1);
    Logger::Initialize();
    if (!bound) ServiceLocator::GetErrorFlags()->Set(2);
    if (!ServiceLocator::GetRegistryConfig()->IsDriverVersionCompatible()) ServiceLocator::GetErrorFlags()->Set(9);

    context->eventManager = ServiceLocator::GetEventManager();
    context->lifecycle = ServiceLocator::GetLifecycle();
    context->systemServices = ServiceLocator::Get<SystemServices>();
    Lifecycle* lc = context->lifecycle;
    lc->SetUIThreadSetup(&QmlUIThreadSetup::Instance());

    for (const RuntimeRow& row : RuntimeTable()) {
        CheckPrerequisites(row, *lc);
        lc->AddRuntime(row.make(*context));
    }
    for (const ShellUIRow& row : ShellUITable()) {
        CheckPrerequisites(row, *lc);
        lc->AddShellUI(row.make(*context));
    }
    for (const ApplicationUIRow& row : ApplicationUITable()) {
        CheckPrerequisites(row, *lc);
        lc->AddApplicationUI(row.make(*context));
    }

    context->perfMonUtility = ServiceLocator::Get<PerfMonUtility>();
    return 0;
}

void AppTeardown(ApplicationContext* context) {
    context->gameManager.reset();
    context->launcher.reset();
    context->popup.reset();
    context->metrics.reset();
    ServiceLocator::Teardown();
    DisplayLibrary::Unload();
    Logger::Close();
    CoUninitialize();
}

int AppMain(HINSTANCE instance, const char* commandLine) {
    if (HANDLE delay = OpenEventW(EVENT_MODIFY_STATE, FALSE, u"QvxVYDelayInitE")) {
        SetEvent(delay);
        CloseHandle(delay);
    }
    if (commandLine && std::strstr(commandLine, "atlogon")) {
        if (HANDLE running = OpenEventW(SYNCHRONIZE, FALSE, kSafeExit)) {
            CloseHandle(running);
            std::fputs("ValtorSettings: an instance is already running\n", stderr);
            return 0;
        }
        HANDLE safeExit = CreateEventW(nullptr, TRUE, FALSE, kSafeExit);
        ApplicationContext context;
        int result = AppInit(&context);
        if (result == 0) {
            context.lifecycle->BeginLifecycle();
            Runtime::SystemTray* tray = ServiceLocator::Get<Runtime::SystemTray>();
            tray->Show();
            // Where the system has no toasts, notifications become the tray's balloons.
            ServiceLocator::Get<Runtime::Notifications>()->SetBalloon(
                [tray](const QString& title, const QString& text) { tray->ShowBalloon(title, text); });
            context.eventManager->Run(instance);
            AppTeardown(&context);
        }
        if (safeExit) {
            SetEvent(safeExit);
            CloseHandle(safeExit);
        }
        return result;
    }
    HWND launcher = nullptr;
    EnumWindows(FindLauncherWindowProc, reinterpret_cast<LPARAM>(&launcher));
    if (launcher && IsWindowVisible(launcher)) {
        ShowWindow(launcher, SW_RESTORE);
        SetForegroundWindow(launcher);
    } else {
        ShowLauncherThroughCommandTool();
    }
    return 0;
}

} // namespace Core
