// The controller's answer to display changes.
#include <windows.h>

#include "win32/monitor.h"

#include "builder/PipelineBuilder.h"
#include "control/DVRManager.h"
#include "control/DisplayChangeReplay.h"
#include "control/GameWindowServices.h"
#include "control/InGameUiStates.h"
#include "control/SettingsMessages.h"
#include "capture/WtvmStateName.h"
#include "core/Configurations.h"
#include "core/DVRSharedMemory.h"
#include "core/ServiceLocator.h"
#include "core/SystemServices.h"
#include "core/base/EventIds.h"
#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"
#include "core/base/WideText.h"
#include "draw/DrawPipeline.h"

namespace Core {

namespace {

// Brings the controller back in line after a display change, in one pass whose order matters. The
// current desktop's record is refreshed first; then overlays that no longer fit are closed,
// captures of a vanished desktop stopped and instant replay restarted if needed. Last, the
// rendering mode is set and the performance panel shown again. Steps compare the fresh record with
// a copy of the old one and read running flags that earlier steps may have changed.
constexpr int32_t kComponent = kDvrManagerComponent;

} // namespace

void DVRManager::OnWmDisplayChanged() {
    Logger::LogDebug(kComponent, "OnWmDisplayChanged");
    // Taken before the steps below can stop the pipeline, because the repaint further down depends
    // on whether it ran on entry.
    const bool pipelineWasRunning = desktopPipelineRunning_;
    if (preloadedDesktops_.empty()) return;
    // A reference, so that writing the fresh record updates the controller's own desktop, while
    // old stays a copy to compare with.
    DesktopInfo& current = desktopPipelineRunning_ ? captureDesktop_ : preloadedDesktops_.front();
    const DesktopInfo old = current;

    // The same display's fresh record, when it is still there.
    bool found = false;
    for (const DesktopInfo& fresh : ServiceLocator::GetSystemServices()->GetDVRCapableDesktops()) {
        // With no match, current keeps its old values and the size counts as unchanged; only found
        // tells that the display is gone.
        if (fresh.name != old.name) continue;
        for (DesktopInfo& kept : preloadedDesktops_)
            if (kept.name == fresh.name) kept = fresh;
        current = fresh;
        found = true;
        break;
    }
    if (ServiceLocator::GetSystemServices()->IsWirelessDisplayEnabled()) {
        // The recording stops first: StopInstantReplay ends the whole capture only when
        // captureRunning_ is false, and otherwise just switches its own output off.
        if (captureRunning_) StopCapturing();
        if (instantReplayOn_) StopInstantReplay(true, false);
    }

    const bool fullScreen = gameWindows_->IsFullscreen(&current);
    // Written and posted only on a difference, so display changes that leave the full-screen state
    // alone send no message from here.
    if (sharedMemory_ && sharedMemory_->View() && sharedMemory_->Block()->exclusiveFullScreen != (fullScreen ? 1 : 0)) {
        sharedMemory_->Block()->exclusiveFullScreen = fullScreen ? 1 : 0;
        SettingsMessages::Post(DVR_MSG_STATE_CHANGED, 0, 0);
    }
    Pipelines::DrawPipeline* draw = builder_ ? builder_->GetDrawPipeline() : nullptr;
    // Going from 1920 x 1080 to 2560 x 1440 counts; a desktop that only moved, say from x = 0 to x
    // = 1920, does not.
    const bool sizeChanged = current.width != old.width || current.height != old.height;
    const bool throughTexture = draw && draw->IsKzrdRendering();
    bool showPerformanceUiAgain = false;
    if (sizeChanged || fullScreen != throughTexture) {
        // Drawn for the old size or the other rendering: they cannot follow.
        if (toolbar_) HideToolbar(false);
        if (inGameUi_->State() == InGameUiStates::kThroughTexture) inGameUi_->HideWithKzrd(false);
        if (performanceUiState_ != kPerformanceUiHidden) {
            HidePerformanceUi();
            showPerformanceUiAgain = true;
        }
        StopPerformanceLoggingIfAsked();
    }
    if (!found) {
        if (captureRunning_) StopCapturing();
        if (desktopPipelineRunning_) StopDesktopPipeline();
    }
    if (!fullScreen && pipelineWasRunning) {
        // Windows under the overlays the desktop texture drew are painted anew.
        for (const DesktopInfo& d : preloadedDesktops_) {
            // RECT takes edges, not sizes: a desktop 1920 wide at x = 1920 spans 1920 to 3840.
            const RECT area{d.x, d.y, d.x + d.width, d.y + d.height};
            InvalidateRect(nullptr, &area, TRUE);
        }
    }

    if ((instantReplayOn_ || instantReplayPending_) && !captureRunning_) {
        int32_t state = 2;
        current.QueryCaptureState(&state);
        Logger::LogDebug(kComponent, "Instant replay %s %s", Pipelines::WtvmStateName(lastCaptureState_),
                         Pipelines::WtvmStateName(state));
        if (!found) {
            StopInstantReplay(false, false);
        } else if (instantReplayPending_) {
            // For a pending replay the stop only clears the flags and ends an idle pipeline; the
            // start then checks the desktop anew and either runs or waits again.
            StopInstantReplay(false, false);
            StartInstantReplay(false);
        } else {
            DisplayChangeFacts facts;
            facts.sizeChanged = sizeChanged;
            facts.captureState = state;
            facts.desktopRecordingEnabled = ServiceLocator::GetConfigurations()->GetDesktopRecordingEnabled();
            facts.fullScreen = fullScreen;
            facts.switchedToFullScreenDisplay = current.name != old.name && fullScreen;
            facts.oldName = ToUtf8(old.name);
            facts.newName = ToUtf8(current.name);
            if (state == 0 || state == 4) {
                // TRUE stands if the query fails, so a failed call is not taken for composition
                // being off.
                BOOL composition = TRUE;
                DwmIsCompositionEnabled(&composition);
                facts.compositionEnabled = composition != FALSE;
                Logger::LogDebug(kComponent, "DwmIsCompositionEnabled %d", composition ? 1 : 0);
            }
            const std::string reason = InstantReplayRestartReason(facts);
            if (!reason.empty()) {
                Logger::LogDebug(kComponent, "%s", reason.c_str());
                StopInstantReplay(false, false);
                StartInstantReplay(false);
            }
        }
        lastCaptureState_ = state;
    }
    // Fetched again, since the steps above may have stopped or restarted the pipelines.
    draw = builder_ ? builder_->GetDrawPipeline() : nullptr;
    if ((captureRunning_ || instantReplayOn_) && draw && desktopPipelineRunning_ &&
        draw->IsKzrdRendering() != fullScreen) {
        draw->SetKzrdRendering(fullScreen);
    }
    // Comes last so that the panel is shown under the rendering mode just set.
    if (showPerformanceUiAgain) ShowPerformanceUi();
}

} // namespace Core
