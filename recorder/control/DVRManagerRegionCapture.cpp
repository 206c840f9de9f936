// The region picker's commands: the settings application's in-game
// interface opens for the user to choose a window, and answers with the
// region capture's start; a second press of a toggle ends that capture.
#include "control/DVRManager.h"
#include "control/GameWindowServices.h"
#include "control/InGameUiStates.h"
#include "control/RegionCaptureRequests.h"
#include "control/SettingsMessages.h"
#include "core/Configurations.h"
#include "core/DVRSharedMemory.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"

namespace Core {

bool DVRManager::IsExclusiveFullScreen() {
    if (!desktopPipelineRunning_ && preloadedDesktops_.empty()) return false;
    DesktopInfo desktop = desktopPipelineRunning_ ? captureDesktop_ : preloadedDesktops_.front();
    return gameWindows_->IsFullscreen(&desktop);
}

RegionCaptureFacts DVRManager::RegionFacts(int32_t kind) {
    RegionCaptureFacts facts;
    facts.kind = kind;
    facts.streamingAllowed = ServiceLocator::GetConfigurations()->GetOverrideSOption();
    facts.exclusiveFullScreen = IsExclusiveFullScreen();
    facts.runningKind = captureRunning_ ? captureKind_ : -1;
    facts.regionActive = ServiceLocator::GetConfigurations()->IsRegionCaptureMode() || regionCaptureAsked_;
    return facts;
}

void DVRManager::OpenRegionPicker(int32_t kind) {
    // The settings application reads which capture to offer before it
    // opens the picker; it takes the value and leaves 0.
    // The packed layout hides the field's alignment from the compiler; the
    // block is mapped at a page and the field sits at offset 20, so the store
    // is a plain aligned one and needs no atomics library call.
    if (sharedMemory_ && sharedMemory_->View()) {
        auto* request =
            static_cast<int32_t*>(__builtin_assume_aligned(&sharedMemory_->Block()->regionCaptureRequest, 4));
        __atomic_store_n(request, kind, __ATOMIC_RELEASE);
    }
    ToggleInGameUi(InGameUiStates::kRegionSelection);
}

void DVRManager::StartRegionCapture(int32_t kind) {
    if (StartRegionCaptureStep(RegionFacts(kind)) == RegionCaptureStep::kOpenPicker) OpenRegionPicker(kind);
}

void DVRManager::ToggleRegionCapture(int32_t kind) {
    switch (ToggleRegionCaptureStep(RegionFacts(kind))) {
    case RegionCaptureStep::kStopCapture: StopCapturing(); break;
    case RegionCaptureStep::kOpenPicker: OpenRegionPicker(kind); break;
    case RegionCaptureStep::kNothing: break;
    }
}

void DVRManager::FollowExclusiveFullScreen() {
    // A region capture is a window of the desktop: an exclusive full-screen
    // game covers it, so the capture records the whole game meanwhile and
    // takes the window up again once the game leaves full screen.
    Configurations* settings = ServiceLocator::GetConfigurations();
    if (IsExclusiveFullScreen()) {
        if (settings->IsRegionCaptureMode()) settings->SetRegionCaptureMode(false);
    } else if (regionCaptureAsked_) {
        settings->SetRegionCaptureMode(true);
    }
}

} // namespace Core
