#pragma once
// The process entry of the settings application: "atlogon" starts the single
// resident instance; any other start brings its launcher forward and exits.
#include <windows.h>

namespace Core {
class EventManager;
class Lifecycle;
}  // namespace Core
namespace UI_Launcher {
class Launcher;
}
namespace UI_Popup {
class Popup;
}
namespace UI_Metrics {
class Metrics;
}
namespace UI_GameManager {
class GameManager;
}

namespace Core {
class SystemServices;
class PerfMonUtility;

struct ApplicationContext {
  EventManager* eventManager;
  Lifecycle* lifecycle;
  SystemServices* systemServices;
  UI_Launcher::Launcher* launcher;
  UI_Popup::Popup* popup;
  UI_Metrics::Metrics* metrics;
  UI_GameManager::GameManager* gameManager;
  PerfMonUtility* perfMonUtility;
};

int AppMain(HINSTANCE instance, const char* commandLine);
int AppInit(ApplicationContext* context);
void AppTeardown(ApplicationContext* context);
BOOL CALLBACK FindLauncherWindowProc(HWND window, LPARAM outWindow);
void ShowLauncherThroughCommandTool();

}  // namespace Core
