// The recorder mode changing in the settings, the system going to sleep and
// the user's session leaving or coming back: captures end with finished
// files before recording is switched off, the machine sleeps or the desktop
// goes away, without toasts; instant replay comes back with the session.
#include <windows.h>

#include "pipelines/audio/AudioCapturePipeline.h"
#include "builder/PipelineBuilder.h"
#include "control/DVRManager.h"
#include "control/GameWindowServices.h"
#include "core/Configurations.h"
#include "core/DVRSharedMemory.h"
#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/SystemServices.h"
#include "core/base/EventIds.h"
#include "draw/DrawPipeline.h"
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
    if (performanceUiState_ != kPerformanceUiHidden) HidePerformanceUi();
    StopPerformanceLoggingIfAsked();
    if (toastTimer_ != 0) OnToastTimer();
    if (captureRunning_) StopCapturing();
}

void DVRManager::StopDesktopPipeline() {
    if (!desktopPipelineRunning_) return;
    if (builder_) builder_->StopDesktopPipeline();
    desktopPipelineRunning_ = false;
}

void DVRManager::OnConfigurationChanged() {
    const int32_t mode = ServiceLocator::GetSystemServices()->GetDvrMode();
    if (mode != lastRecorderMode_) {
        // A mode change does only this; the next change applies the rest.
        lastRecorderMode_ = mode;
        if (mode == 0) {
            if (HWND window = ServiceLocator::GetEventManager()->GetWindowHandle())
                PostMessageW(window, DVR_CMD_EXIT, 0, 0);
        } else if (mode == 1) {
            // Recording is off; the host stays for the settings
            // application's in-game interface.
            stopping_ = true;
            if (toastTimer_ != 0) OnToastTimer();
            if (toolbar_) HideToolbar(false);
            if (captureRunning_) StopCapturing();
            if (instantReplayOn_ && !instantReplayPending_) StopInstantReplay(true, false);
            stopping_ = false;
        }
    } else {
        // One answer serves both: the state applied is the current desktop's.
        if (ApplyProtectionState() != 0 && instantReplayOn_ && !captureRunning_) StopInstantReplay(true, false);
        ApplyInstantReplaySetting();
        if (sharedMemory_ && sharedMemory_->View() && sharedMemory_->Block()->streamingActive)
            ApplyChatSetting(sharedMemory_->Block()->streamingService);
    }
    // A composed performance panel follows RecordPerfUI between its recorded
    // and its screen-only variant.
    if (Pipelines::DrawPipeline* draw = builder_ ? builder_->GetDrawPipeline() : nullptr)
        draw->ApplyRecordPerfUi(ServiceLocator::GetConfigurations()->GetRecordPerfUI());
    TrimMemory();
}

int32_t DVRManager::ApplyProtectionState() {
    if (!builder_ || (!desktopPipelineRunning_ && preloadedDesktops_.empty())) return 0;
    const DesktopInfo& desktop = desktopPipelineRunning_ ? captureDesktop_ : preloadedDesktops_.front();
    const int32_t protection = gameWindows_->IsProtectedDesktop(&desktop);
    ApplyProtectionState(protection);
    return protection;
}

void DVRManager::ApplyProtectionState(int32_t protection) {
    if (!builder_) return;
    // A state that cannot be read counts as protected: nothing private is
    // recorded on a guess.
    const bool isProtected = protection != 0;
    if (Pipelines::DrawPipeline* draw = builder_->GetDrawPipeline()) draw->SetPrivacy(isProtected);
    if (AudioCapturePipeline* sound = builder_->GetDesktopAudio()) {
        if (isProtected) {
            sound->Mute();
        } else {
            sound->Unmute();
        }
    }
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
