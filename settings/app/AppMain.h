#pragma once
// The process entry of the settings application: the word "atlogon" starts
// the single resident instance; any other start brings its launcher forward
// and exits.
#include <windows.h>

#include <memory>

#include "LauncherWindow.h"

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
class EventManager;
class Lifecycle;
class SystemServices;
class PerfMonUtility;

// The application object: what the start-up made and the teardown releases
// before the service locator's singletons. Destroyed only where the stand-ins
// are complete types (the entry's own source).
struct ApplicationContext {
    EventManager* eventManager = nullptr;
    Lifecycle* lifecycle = nullptr;
    SystemServices* systemServices = nullptr;
    std::unique_ptr<UI_Launcher::Launcher> launcher;
    std::unique_ptr<UI_Popup::Popup> popup;
    std::unique_ptr<UI_Metrics::Metrics> metrics;
    std::unique_ptr<UI_GameManager::GameManager> gameManager;
    PerfMonUtility* perfMonUtility = nullptr;
};

int AppMain(HINSTANCE instance, const char* commandLine);
int AppInit(ApplicationContext* context);
void AppTeardown(ApplicationContext* context);
void ShowLauncherThroughCommandTool();

} // namespace Core
