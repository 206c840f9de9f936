// The system going to sleep and the user's session leaving or coming back:
// captures end with finished files before the machine sleeps or the desktop
// goes away, without toasts; instant replay comes back with the session.
#include <windows.h>

#include "builder/PipelineBuilder.h"
#include "control/DVRManager.h"
#include "core/Configurations.h"
#include "core/ServiceLocator.h"
#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"
#include "core/base/ScopeTimer.h"

namespace Core {

namespace {

constexpr int32_t kComponent = kDvrManagerComponent;

} // namespace

void DVRManager::EndInterfacesAndCapture() {
    if (toolbar_) HideToolbar(false);
    if (inGameUi_->State() == InGameUiStates::kThroughTexture) inGameUi_->HideWithKzrd(false);
    if (toastTimer_ != 0) OnToastTimer();
    if (captureRunning_) StopCapturing();
}

void DVRManager::StopDesktopPipeline() {
    if (!desktopPipelineRunning_) return;
    if (builder_) builder_->StopDesktopPipeline();
    desktopPipelineRunning_ = false;
}

void DVRManager::OnSuspend(WPARAM event) {
    if (event != PBT_APMSUSPEND) return;
    Logger::LogDebug(kComponent, "Suspending to lower power mode");
    stopping_ = true;
    EndInterfacesAndCapture();
    // Pending instant replay stays pending: it needs no pipeline.
    if (instantReplayOn_ && !instantReplayPending_) StopInstantReplay(true, false);
    StopDesktopPipeline();
    stopping_ = false;
}

void DVRManager::OnSessionChange(WPARAM event) {
    switch (event) {
    case WTS_CONSOLE_CONNECT:
    case WTS_REMOTE_CONNECT:
    case WTS_SESSION_UNLOCK: {
        ScopeTimer timer(kComponent, "User session back in scope");
        if (ServiceLocator::GetConfigurations()->GetInstantReplayEnabled() && !instantReplayBlocked_)
            StartInstantReplay(false);
        break;
    }
    case WTS_CONSOLE_DISCONNECT:
    case WTS_REMOTE_DISCONNECT:
    case WTS_SESSION_LOCK: {
        ScopeTimer timer(kComponent, "User session out of scope");
        stopping_ = true;
        EndInterfacesAndCapture();
        if (instantReplayOn_ && !captureRunning_) StopInstantReplay(false, false);
        StopDesktopPipeline();
        stopping_ = false;
        break;
    }
    default: break;
    }
}

} // namespace Core
