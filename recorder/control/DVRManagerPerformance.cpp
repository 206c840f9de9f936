// The settings application's performance logging, as the controller asks
// for it.
#include <windows.h>

#include "control/DVRManager.h"
#include "control/GameWindowServices.h"
#include "control/SettingsMessages.h"
#include "core/ServiceLocator.h"
#include "core/SystemServices.h"
#include "core/base/EventIds.h"
#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"

namespace Core {

namespace {

constexpr int32_t kComponent = kDvrManagerComponent;

} // namespace

void DVRManager::TogglePerformanceLogging() {
    if (!ServiceLocator::GetSystemServices()->IsVYInContentUIAvailable()) {
        Logger::LogError(kComponent,
                         "Can't toggle Valtor Settings performance recording. VY Perf recording is not allowed.");
        return;
    }
    const DesktopInfo* desktop =
        desktopPipelineRunning_ ? &captureDesktop_ : (preloadedDesktops_.empty() ? nullptr : &preloadedDesktops_[0]);
    if (!desktop || !gameWindows_->IsFullscreen(desktop) || !desktop->IsCapturable()) {
        Logger::LogError(kComponent, "Can't toggle Valtor Settings performance recording. No game is running.");
        return;
    }
    Logger::LogDebug(kComponent, "Telling VY to toggle Performance Logging");
    const LPARAM target = LPARAM((uint32_t(desktop->vidPnSource) << 16) | (uint32_t(desktop->gpu) & 0xFFFFu));
    if (!SettingsMessages::Post(WMQK_TOGGLE_PERF_RECORDING, 0, target)) {
        Logger::LogError(kComponent, "Failed to send performance recording request to Qk");
    }
    performanceLoggingAsked_ = true;
}

void DVRManager::StopPerformanceLoggingIfAsked() {
    if (!performanceLoggingAsked_) return;
    Logger::LogDebug(kComponent, "Telling VY to stop any in-progress Performance Logging");
    SettingsMessages::Post(WMQK_TOGGLE_PERF_RECORDING, 1, LPARAM(-1));
}

} // namespace Core
