#include "control/InGameUiStates.h"

#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"

namespace Core {

namespace {
constexpr int32_t kComponent = kDvrManagerComponent;
} // namespace

void InGameUiStates::PostHideLogged() {
    if (!actions_->PostHide()) Logger::LogError(kComponent, "Failed to send in-content UI hide request to Qk");
}

void InGameUiStates::Toggle(int32_t mode) {
    if (!actions_->IsRenderAllowed()) {
        Logger::LogError(kComponent, "Can't toggle UI. DVR rendering is not allowed.");
        return;
    }
    switch (state_) {
    case kThroughTexture: HideWithKzrd(false); break;
    case kOverDesktop:
        Logger::LogDebug(kComponent, "Hide the over desktop UI");
        PostHideLogged();
        if (actions_->HasDesktop()) actions_->SetDesktopRegion(false, false);
        state_ = kHidden;
        actions_->ReleaseDesktop();
        break;
    default: Show(mode); break;
    }
}

void InGameUiStates::Show(int32_t mode) {
    if (!actions_->Preload()) return;
    actions_->ReleaseDesktop();
    if (!actions_->AcquireDesktop()) {
        Logger::LogError(kComponent, "Show Valtor Settings. Failed to get desktop.");
        actions_->Trim();
        return;
    }
    int32_t openMode = 1;
    const bool success = actions_->DescribeGame(&openMode);
    Logger::LogDebug(kComponent, "GetValtorSettingsOpenMode: %d ; %s", openMode, success ? "Success" : "Error");
    if (success) {
        // The settings application learns the game before it opens over it.
        if (!actions_->SendGameInfo(openMode == 4))
            Logger::LogError(kComponent, "Failed to send hosting app identity to Qk");
        if (openMode == 1) {
            ShowOverDesktop(mode);
        } else if (openMode == 4) {
            ShowWithKzrd(mode);
        }
    }
    actions_->Trim();
}

void InGameUiStates::ShowOverDesktop(int32_t mode) {
    Logger::LogDebug(kComponent, "ShowUI over desktop: %d", mode);
    PostHideLogged();
    if (!actions_->PostShow(mode)) Logger::LogError(kComponent, "Failed to send in-content UI request to Qk");
    if (actions_->HasDesktop()) actions_->SetDesktopRegion(true, true);
    state_ = kOverDesktop;
}

void InGameUiStates::ShowWithKzrd(int32_t mode) {
    actions_->HideToolbarKeepingDesktop();
    actions_->EndToast();
    if (!actions_->StartDesktopPipeline()) {
        Logger::LogError(kComponent, "Failed to start desktop pipline %d for in-game UI", -1);
        return;
    }
    Logger::LogDebug(kComponent, "ShowUI with KZRD: %d", mode);
    actions_->BlockGameInput();
    actions_->SetDesktopRegion(true, false);
    state_ = kThroughTexture;
    PostHideLogged();
    if (!actions_->PostShow(mode)) {
        // Nobody will draw the interface: give the game its input back.
        Logger::LogError(kComponent, "Failed to send in-content UI request to Qk");
        HideWithKzrd(false);
    }
}

void InGameUiStates::HideOverDesktop(bool keepDesktop) {
    if (state_ != kOverDesktop) return;
    Logger::LogDebug(kComponent, "Hide the over desktop UI");
    PostHideLogged();
    if (actions_->HasDesktop()) actions_->SetDesktopRegion(false, false);
    state_ = kHidden;
    if (!keepDesktop) actions_->ReleaseDesktop();
}

void InGameUiStates::HideWithKzrd(bool keepDesktop) {
    if (state_ == kThroughTexture) {
        actions_->UnblockGameInput();
        Logger::LogDebug(kComponent, "Hide the KZRD UI");
        if (actions_->HasDesktop()) actions_->SetDesktopRegion(false, false);
        state_ = kHidden;
        actions_->StopDesktopPipelineIfIdle();
    }
    if (!keepDesktop) actions_->ReleaseDesktop();
    PostHideLogged();
    actions_->Trim();
}

} // namespace Core
