/*
 * Runs the settings process in one of two roles, chosen by the command line. With "atlogon" it
 * becomes the resident instance: AppInit fills a context with services, runtimes and UIs, the
 * event manager's Run holds the process, and AppTeardown takes everything down again. Another kind
 * of start only raises a visible launcher window or passes the request to the command tool, which
 * posts it to the resident instance. A named event marks the resident instance from before AppInit
 * until after AppTeardown.
 */
#include "AppMain.h"

#include <cstring>
#include <filesystem>

#include "ComponentId.h"
#include "DisplayLibrary.h"
#include "ErrorFlags.h"
#include "EventManager.h"
#include "Lifecycle.h"
#include "Logger.h"
#include "RegistryConfig.h"
#include "ServiceLocator.h"

namespace Core {

namespace {
// qkcmd opens the same name to learn whether a resident instance exists, so both spellings must
// stay equal.
const WCHAR kSafeExit[] = u"QkSafeExit";
}

// Callback for EnumWindows; outWindow carries the address of the caller's HWND, which stays
// untouched when no window matches.
BOOL CALLBACK FindLauncherWindowProc(HWND window, LPARAM outWindow) {
  if (reinterpret_cast<INT_PTR>(GetPropW(window, u"UIComponentId")) == launcher_ui_component) {
    *reinterpret_cast<HWND*>(outWindow) = window;
    // FALSE ends the enumeration, so the first match wins. EnumWindows then returns FALSE as well,
    // so success shows in the handle and not in that result.
    return FALSE;
  }
  return TRUE;
}

void ShowLauncherThroughCommandTool() {
  QString dir = ServiceLocator::GetRegistryConfig()->GetApplicationDir();
  QString path = dir + QStringLiteral("\\qkcmd.exe");
  std::error_code ec;
  std::filesystem::path file = (dir + QStringLiteral("/qkcmd.exe")).toStdString();
  std::filesystem::path program = (dir + QStringLiteral("/qkcmd")).toStdString();
  // Either file name is enough to go on; the error_code overloads report a failed lookup as absent
  // instead of throwing.
  if (!std::filesystem::exists(file, ec) && !std::filesystem::exists(program, ec)) return;
  // The tool starts a resident instance with "atlogon" when none runs, so a plain start can end in
  // a new resident process.
  ShellExecuteW(nullptr, u"open", path.toStdU16String().c_str(), u"show launcher", nullptr, SW_SHOWNORMAL);
}

int AppInit(ApplicationContext* context) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  bool bound = DisplayLibrary::Load();
  Logger::Initialize();
  // A failed load does not stop the start; it is only recorded as a flag, and AppInit still
  // returns 0.
  if (!bound) ServiceLocator::GetErrorFlags()->Set(2);
  if (!ServiceLocator::GetRegistryConfig()->IsDriverVersionCompatible()) ServiceLocator::GetErrorFlags()->Set(9);

  context->eventManager = ServiceLocator::GetEventManager();
  context->lifecycle = ServiceLocator::GetLifecycle();
  context->systemServices = ServiceLocator::GetSystemServices();
  Lifecycle* lc = context->lifecycle;

  lc->AddRuntime(ServiceLocator::GetSystemServices());
  lc->AddRuntime(ServiceLocator::GetDnDServices());
  lc->AddRuntime(ServiceLocator::GetGameManagerRuntime());
  lc->AddRuntime(ServiceLocator::GetClockvaneRuntime());
  lc->AddRuntime(ServiceLocator::GetValtor3DRuntime());
  lc->AddRuntime(ServiceLocator::GetDisplayScalingRuntime());
  lc->AddRuntime(ServiceLocator::GetFramerateRuntime());
  lc->AddRuntime(ServiceLocator::GetVirtualmemoryRuntime());
  lc->AddRuntime(ServiceLocator::GetAdaptrixRuntime());
  lc->AddRuntime(ServiceLocator::GetVirtualResolutionRuntime());
  lc->AddRuntime(ServiceLocator::GetDisplaySpecRuntime());
  lc->AddRuntime(ServiceLocator::GetColorMappingRuntime());
  lc->AddRuntime(ServiceLocator::GetHDCPRuntime());
  lc->AddRuntime(ServiceLocator::GetInfoCenter());
  lc->AddRuntime(ServiceLocator::GetNotifications());
  lc->AddRuntime(ServiceLocator::GetHdmiUnderscanRuntime());
  lc->AddRuntime(ServiceLocator::GetVideoRuntime());
  lc->AddRuntime(ServiceLocator::GetDriverUpdate());
  lc->AddRuntime(ServiceLocator::GetNewsFeed());
  lc->AddRuntime(ServiceLocator::GetCustomResolutionRuntime());
  lc->AddRuntime(ServiceLocator::GetDisplayPropsRuntime());
  lc->AddRuntime(ServiceLocator::GetDvrRuntime());
  lc->AddRuntime(ServiceLocator::GetJuxtralRuntime());
  lc->AddRuntime(ServiceLocator::GetAnalyticDataUploader());
  lc->AddRuntime(ServiceLocator::GetSocialRuntime());
  lc->AddRuntime(ServiceLocator::GetDisplayColorRuntime());
  lc->AddRuntime(ServiceLocator::GetMobileServerRuntime());
  lc->AddRuntime(ServiceLocator::GetGamePerformanceRuntime());

  // The context owns these three and the game manager, and AppTeardown deletes them. Objects
  // fetched from ServiceLocator are not deleted there.
  context->launcher = new UI_Launcher::Launcher();
  context->popup = new UI_Popup::Popup();
  context->metrics = new UI_Metrics::Metrics();
  lc->AddShellUI(context->launcher);
  lc->AddShellUI(context->popup);
  lc->AddShellUI(context->metrics);

  context->gameManager = new UI_GameManager::GameManager();
  lc->AddApplicationUI(context->gameManager);
  lc->AddApplicationUI(ServiceLocator::GetVideoUI());
  lc->AddApplicationUI(ServiceLocator::GetInfoCenterUI());
  lc->AddApplicationUI(ServiceLocator::GetPanorillaUI());
  lc->AddApplicationUI(ServiceLocator::GetDisplayUI());
  lc->AddApplicationUI(ServiceLocator::GetDvrUI());
  lc->AddApplicationUI(ServiceLocator::GetSocialUI());
  lc->AddApplicationUI(ServiceLocator::GetSnelvPopupUI());
  lc->AddApplicationUI(ServiceLocator::GetPCYLPopupUI());
  lc->AddApplicationUI(ServiceLocator::GetPerfPopupUI());
  lc->AddApplicationUI(ServiceLocator::GetMetricsPerfMonitorUI());
  lc->AddApplicationUI(ServiceLocator::GetDisplayColorPopupUI());
  lc->AddApplicationUI(ServiceLocator::GetAdaptrixPopupUI());

  context->perfMonUtility = ServiceLocator::GetPerfMonUtility();
  return 0;
}

void AppTeardown(ApplicationContext* context) {
  delete context->gameManager;
  context->gameManager = nullptr;
  delete context->launcher;
  context->launcher = nullptr;
  delete context->popup;
  context->popup = nullptr;
  delete context->metrics;
  context->metrics = nullptr;
  // Runs after the UI objects are gone, so their destructors still find the services. COM, opened
  // first in AppInit, is released last.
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
  // The word may stand anywhere in the line; a null command line counts as a plain start.
  if (commandLine && std::strstr(commandLine, "atlogon")) {
    if (HANDLE running = OpenEventW(SYNCHRONIZE, FALSE, kSafeExit)) {
      CloseHandle(running);
      return 0;
    }
    // Manual reset and initially unsignalled. The handle stays open for the whole run because the
    // name exists only while a handle to it does.
    HANDLE safeExit = CreateEventW(nullptr, TRUE, FALSE, kSafeExit);
    ApplicationContext context{};
    int result = AppInit(&context);
    if (result == 0) {
      context.lifecycle->BeginLifecycle();
      ServiceLocator::GetSystemTray()->Show();
      context.eventManager->Run(instance);
      AppTeardown(&context);
    }
    // Signalled and closed only after teardown: the restart in qkcmd polls until the name is gone
    // before it starts the next instance.
    if (safeExit) {
      SetEvent(safeExit);
      CloseHandle(safeExit);
    }
    return result;
  }
  HWND launcher = nullptr;
  EnumWindows(FindLauncherWindowProc, reinterpret_cast<LPARAM>(&launcher));
  // A launcher that exists but is hidden also takes the command tool path.
  if (launcher && IsWindowVisible(launcher)) {
    ShowWindow(launcher, SW_RESTORE);
    SetForegroundWindow(launcher);
  } else {
    ShowLauncherThroughCommandTool();
  }
  return 0;
}

}  // namespace Core
