// The settings application's performance panel and performance logging, as
// the controller asks for them.
#include <windows.h>

#include <cstring>
#include <string>

#include "builder/PipelineBuilder.h"
#include "control/DVRManager.h"
#include "control/GameInfo.h"
#include "control/InGameUiHost.h"
#include "control/GameWindowServices.h"
#include "control/SettingsMessages.h"
#include "core/ServiceLocator.h"
#include "core/SystemServices.h"
#include "core/base/EventIds.h"
#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"
#include "core/base/WideText.h"
#include "draw/DrawPipeline.h"
#include "overlays/PerfMonUiPip.h"

namespace Core {

namespace {

constexpr int32_t kComponent = kDvrManagerComponent;
// The settings application's kind of interface for its performance panel.
constexpr WPARAM kPerformanceUiKind = 71;
// Where the record says the game's desktop lies before one is known.
constexpr int32_t kUnknownPlace = -500000;

LPARAM PanelTarget(const DesktopInfo& desktop) {
    return LPARAM((uint32_t(desktop.vidPnSource) << 16) | (uint32_t(desktop.gpu) & 0xFFFFu));
}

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

const DesktopInfo* DVRManager::PerformanceUiDesktop() {
    if (desktopPipelineRunning_) return &captureDesktop_;
    return preloadedDesktops_.empty() ? nullptr : &preloadedDesktops_[0];
}

void DVRManager::ShowPerformanceUi() {
    const DesktopInfo* found = PerformanceUiDesktop();
    if (!found) {
        Logger::LogError(kComponent, "Show Valtor Settings. Failed to get desktop.");
        TrimMemory();
        return;
    }
    const DesktopInfo desktop = *found;
    GameInfo game{};
    game.steamId = -1;
    game.uPlayId = -1;
    game.appId = 0xFFFFFFFFu;
    game.desktopRect[0] = game.desktopRect[1] = -1;
    game.desktopRect[2] = game.desktopRect[3] = kUnknownPlace;
    game.inGame = 1;
    int32_t mode = 1;
    if (gameWindows_->GetValtorSettingsOpenMode(&desktop, true, &game, &mode) && mode != 1) {
        Logger::LogDebug(
            kComponent,
            "OnShowPerformanceUI GameInfo: FullPath: %s ** SteamId: %d ** uPlayID: %d ** DesktopTL: (%d, "
            "%d) ** Desktop: (%d x %d) ** InGame: %s",
            ToUtf8(std::u16string(game.fullPath, std::char_traits<char16_t>::length(game.fullPath))).c_str(),
            game.steamId, game.uPlayId, game.desktopRect[3], game.desktopRect[2], game.desktopRect[0],
            game.desktopRect[1], game.inGame ? "Yes" : "No");
        if (!SettingsMessages::SendRecord(InGameUiHost::kGameInfoRecord, &game, sizeof game))
            Logger::LogError(kComponent, "Failed to send hosting app identity to Qk");
    } else {
        Logger::LogError(kComponent, "Show Performance data. Failed for not accepted content.");
        mode = 1;
    }
    if (mode == 2) ShowPerformanceUiOnPip(desktop);
    if (mode == 4) ShowPerformanceUiWithKzrd(desktop);
    TrimMemory();
}

void DVRManager::ShowPerformanceUiWithKzrd(const DesktopInfo& desktop) {
    Logger::LogError(kComponent, "Performance UI using KZRD");
    if (toolbar_) HideToolbar(true);
    if (toastTimer_ != 0) OnToastTimer();
    Pipelines::DrawPipeline* draw = builder_ ? builder_->GetDrawPipeline() : nullptr;
    if (!EnsureDesktopPipeline() || !draw) {
        Logger::LogError(kComponent, "Failed to start desktop pipline %d for in-game performance UI", -1);
        return;
    }
    draw->SetKzrdRendering(true);
    performanceUiDesktop_ = desktopPipelineRunning_ ? captureDesktop_ : desktop;
    const bool record = ServiceLocator::GetConfigurations()->GetRecordPerfUI();
    if (record) {
        builder_->SetPerfUiRecorded(performanceUiDesktop_, true);
    } else {
        builder_->SetPerfUiUnrecorded(performanceUiDesktop_, true);
    }
    draw->ApplyRecordPerfUi(record);
    performanceUiState_ = kPerformanceUiComposed;
    if (!SettingsMessages::Post(WMQK_SHOW, kPerformanceUiKind, PanelTarget(performanceUiDesktop_))) {
        Logger::LogError(kComponent, "Failed to send in-content performance UI request to Qk");
        HidePerformanceUi();
    }
}

void DVRManager::ShowPerformanceUiOnPip(const DesktopInfo& desktop) {
    Logger::LogError(kComponent, "**************************************Performance UI using PIP "
                                 "***********************************");
    performanceUiState_ = kPerformanceUiOnPip;
    performanceUiDesktop_ = desktop;
    if (!SettingsMessages::Post(WMQK_SHOW, kPerformanceUiKind, PanelTarget(desktop))) {
        Logger::LogError(kComponent, "Failed to send in-content performance UI request to Qk");
        HidePerformanceUi();
        return;
    }
    if (builder_) {
        builder_->SetPerfUiPip(desktop, true);
        builder_->SetPerfUiRecorded(desktop, false);
        builder_->SetPerfUiUnrecorded(desktop, false);
    }
    perfPip_->Show(desktop.name, desktop.width, desktop.height);
}

void DVRManager::HidePerformanceUi() {
    if (performanceUiState_ == kPerformanceUiComposed) {
        if (builder_) {
            builder_->SetPerfUiRecorded(performanceUiDesktop_, false);
            builder_->SetPerfUiUnrecorded(performanceUiDesktop_, false);
        }
        performanceUiState_ = kPerformanceUiHidden;
        StopDesktopPipelineIfIdle();
    } else if (performanceUiState_ == kPerformanceUiOnPip) {
        if (builder_) builder_->SetPerfUiPip(performanceUiDesktop_, false);
        if (perfPip_->IsShown()) perfPip_->Hide();
        performanceUiState_ = kPerformanceUiHidden;
    }
    Logger::LogDebug(kComponent, "Telling VY to hide Performance Overlay");
    if (!SettingsMessages::Post(WMQK_HIDE, kPerformanceUiKind, 0))
        Logger::LogError(kComponent, "Failed to send in-content UI hide request to Qk");
    TrimMemory();
}

} // namespace Core
