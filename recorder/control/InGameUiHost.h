#pragma once
// The controller's side of the in-game interface's states: each step acts on
// the controller's desktop, pipelines, toolbar and messages.
#include "control/DVRManager.h"
#include "control/GameInfo.h"
#include "control/InGameUiStates.h"

namespace Core {

class DVRManager::InGameUiHost final : public InGameUiActions {
public:
    explicit InGameUiHost(DVRManager* manager) : m_(manager) {}

    bool IsRenderAllowed() override;
    bool Preload() override;
    bool AcquireDesktop() override;
    bool HasDesktop() override { return m_->uiDesktopHeld_; }
    // Kept while the interface shows: its region in the draw pipeline is
    // taken down with the desktop it was set on.
    void ReleaseDesktop() override {
        if (m_->inGameUi_->State() == InGameUiStates::kHidden) m_->uiDesktopHeld_ = false;
    }
    bool DescribeGame(int32_t* mode) override;
    bool SendGameInfo(bool inGame) override;
    bool PostShow(int32_t mode) override;
    bool PostHide() override;
    void SetDesktopRegion(bool show, bool overDesktop) override;
    void HideToolbarKeepingDesktop() override { m_->HideToolbar(true); }
    void EndToast() override;
    bool StartDesktopPipeline() override;
    void StopDesktopPipelineIfIdle() override { m_->StopDesktopPipelineIfIdle(); }
    void BlockGameInput() override;
    void UnblockGameInput() override;
    void Trim() override { m_->TrimMemory(); }

    // The settings application's show and hide requests of the in-game
    // interface carry this kind.
    static constexpr WPARAM kInGameUiKind = 32;
    // Record 1030: the game the interface opens over.
    static constexpr ULONG_PTR kGameInfoRecord = 1030;

private:
    DVRManager* m_;
    GameInfo game_{};
};

} // namespace Core
