#include "control/HostEntry.h"

#include "gfx/gdiplus.h"

#include <thread>

#include "control/DVRManager.h"
#include "control/Heartbeat.h"
#include "control/ProcessEvents.h"
#include "control/Watchdog.h"
#include "core/Configurations.h"
#include "core/EventManager.h"
#include "core/HotKeyManager.h"
#include "core/ServiceLocator.h"
#include "core/base/CallerSlots.h"
#include "core/base/DisplayLibrary.h"
#include "core/base/Logger.h"
#include "core/base/LoggerSettings.h"
#include "core/base/RecorderComponentId.h"
#include "gfx/gdiplus.h"

namespace Core {

namespace {

int End() {
    SetEvent(ProcessEvents::ExitEvent());
    CoUninitialize();
    return -1;
}

void StartHeartbeat() {
    Heartbeat::Wiring wiring;
    wiring.exitEvent = ProcessEvents::ExitEvent();
    wiring.restartEvent = ProcessEvents::RestartEvent();
    wiring.window = [] { return ServiceLocator::GetEventManager()->GetWindowHandle(); };
    wiring.controllerBusy = [] { return ServiceLocator::GetDVRManager()->IsBusy(); };
    std::thread([wiring] { Heartbeat(wiring).Run(); }).detach();
}

void StartWatchdog() {
    Watchdog::Wiring wiring;
    wiring.exitEvent = ProcessEvents::ExitEvent();
    wiring.restartEvent = ProcessEvents::RestartEvent();
    wiring.closeFiles = [] { ServiceLocator::GetDVRManager()->OnQueryEndSession(); };
    // The pipelines' threads still run (the file is finished, the capture is
    // not stopped): the process's exit handlers would tear down the objects
    // they use under them, so the process ends at once, as a restart asks.
    wiring.endProcess = [](UINT code) { TerminateProcess(GetCurrentProcess(), code); };
    std::thread([wiring] { Watchdog(wiring).Run(); }).detach();
}

} // namespace

int RunRecordingHost(HINSTANCE instance) {
    // Taken before anything else, so they are four in a row.
    CallerSlots();
    if (ProcessEvents::AnotherInstanceRuns()) return -1;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED | COINIT_DISABLE_OLE1DDE);
    ProcessEvents::Create();

    // The logger's settings fall back to the display driver's key, which only
    // the bound library can name; so bind first and report the failure after.
    bool bound = DisplayLibrary::Load();
    Logger::Initialize(Logger::ReadSettings());
    if (!bound) {
        Logger::LogError(kOxlComponent, "Failed to initialize OXL");
        return End();
    }

    // For the overlays' drawing; never shut down explicitly.
    ULONG_PTR gdiplus = 0;
    const Gdiplus::GdiplusStartupInput gdiplusInput;
    Gdiplus::GdiplusStartup(&gdiplus, &gdiplusInput, nullptr);

    ServiceLocator::GetEventManager();
    ServiceLocator::GetHotKeyManager();
    ServiceLocator::GetConfigurations();
    DVRManager* controller = ServiceLocator::GetDVRManager();
    if (controller->Initialize() != 0) return End();

    StartWatchdog();
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    StartHeartbeat();
    ServiceLocator::GetEventManager()->Run(instance);
    controller->ReleasePipelines();
    return End();
}

} // namespace Core
