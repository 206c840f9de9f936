// The controller's in-game toolbar: its two pages of buttons, what each
// button does, and where the toolbar shows (drawn into a full-screen game's
// desktop texture, or in the overlay program's window over the desktop).
#include "builder/PipelineBuilder.h"
#include "control/DVRManager.h"
#include "control/GameWindowServices.h"
#include "core/Configurations.h"
#include "core/EventManager.h"
#include "core/FullScreenWindow.h"
#include "core/ServiceLocator.h"
#include "core/SystemServices.h"
#include "core/base/EventIds.h"
#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"
#include "devices/AudioDevice.h"
#include "devices/CameraSelection.h"
#include "draw/DrawPipeline.h"
#include "overlays/DVRToolBar.h"

namespace Core {

namespace {

constexpr int32_t kComponent = kDvrManagerComponent;
// The toolbar's turning icons and fades advance on this tick.

enum ToolbarAction : int32_t {
    kSettingsPage = 0,
    kMainPage = 1,
    kInstantReplayOnOff = 2,
    kSaveInstantReplay = 3,
    kRecord = 4,
    kStream = 5,
    kScreenshot = 6,
    kMicrophone = 7,
    kCamera = 8,
    kIndicator = 9,
    kDesktopProtection = 10,
    kToolbarPosition = 11,
    kHide = 12,
};

bool RendersOnly(const char* refusal) {
    if (ServiceLocator::GetSystemServices()->GetDvrMode() == 2) return false;
    Logger::LogError(kComponent, "%s", refusal);
    return true;
}

bool HasConfiguredCamera() {
    Devices::CameraEntry camera = Devices::SelectConfiguredCamera();
    if (!camera.activate) return false;
    camera.activate->Release();
    return true;
}

} // namespace

std::vector<ToolbarButtonDesc> DVRManager::BuildMainButtons() {
    Configurations* settings = ServiceLocator::GetConfigurations();
    const bool capturing = captureRunning_;
    const bool streaming = capturing && captureKind_ == OutputTarget::Stream;
    std::vector<ToolbarButtonDesc> buttons;
    auto add = [&](int32_t id, int32_t icon, int32_t label) { buttons.push_back({id, icon, label, -1, 1, 1}); };
    add(kSettingsPage, 132, 101);
    if (instantReplayOn_ && !instantReplayPending_) add(kSaveInstantReplay, 115, 102);
    if (!capturing || !streaming) add(kRecord, capturing ? 142 : 107, capturing ? 104 : 103);
    if ((settings->GetOverrideSOption() && !capturing) || streaming)
        add(kStream, capturing ? 143 : 108, capturing ? 104 : 105);
    add(kScreenshot, 111, 108);
    return buttons;
}

std::vector<ToolbarButtonDesc> DVRManager::BuildSettingsButtons() {
    Configurations* settings = ServiceLocator::GetConfigurations();
    std::vector<ToolbarButtonDesc> buttons;
    auto add = [&](int32_t id, int32_t icon, int32_t label, int32_t second = -1) {
        buttons.push_back({id, icon, label, second, 1, 0});
    };
    add(kMainPage, 105, 110);
    if (Devices::GetConfiguredInputAudioDevice())
        add(kMicrophone, settings->GetAudioInputCaptureEnabled() ? 129 : 130, 111);
    if (HasConfiguredCamera()) {
        const int32_t anchor = settings->GetCameraAnchor();
        add(kCamera, settings->GetCameraEnabled() && anchor >= 0 && anchor <= 4 ? 118 + anchor : 123, 113);
    }
    const int32_t indicator = settings->GetIndicatorPosition();
    add(kIndicator, indicator >= 0 && indicator <= 3 ? 124 + indicator : 128, 118);
    if (!instantReplayBlocked_) {
        const int32_t icon = settings->GetInstantReplayEnabled() ? 116 : 117;
        add(kInstantReplayOnOff, icon, 114, icon);
    }
    const bool desktop = settings->GetDesktopRecordingEnabled();
    add(kDesktopProtection, desktop ? 137 : 138, desktop ? 119 : 120, desktop ? 122 : 123);
    const int32_t position = settings->GetToolbarPosType();
    const int32_t positionIcon = position == 0 ? 141 : position == 1 ? 140 : 139;
    add(kToolbarPosition, positionIcon, 121, positionIcon);
    return buttons;
}

void DVRManager::ShowToolbar() {
    if (RendersOnly("Can't show toolbar. DVR runs only for rendering.")) return;
    if (toolbar_) {
        Logger::LogDebug(kComponent, "Toolbar is already displayed");
        return;
    }
    // The toolbar and the settings interface drawn into the game take the
    // same place: the interface goes first.
    inGameUi_->HideWithKzrd(true);
    Logger::LogDebug(kComponent, "Toolbar show is requested");
    if (toastTimer_ != 0) OnToastTimer();
    if (preloadedDesktops_.empty() && !EnsurePreloaded()) return;
    if (preloadedDesktops_.empty() && !desktopPipelineRunning_) {
        Logger::LogDebug(kComponent, "Failed to get desktop for toolbar");
        return;
    }
    DesktopInfo desktop = desktopPipelineRunning_ ? captureDesktop_ : preloadedDesktops_.front();
    if (gameWindows_->IsProtectedDesktop(&desktop) == 4) ShowToastString(136, 103, 159);
    const bool fullScreen = gameWindows_->IsFullscreen(&desktop);
    if (fullScreen && !desktop.IsCapturable()) {
        Logger::LogDebug(kComponent, "Can't open toolbar. Unsupported excluseve gaming");
        return;
    }
    EnsureInterfaceTimer();
    toolbar_ = std::make_unique<DVRToolBar>(desktop, fullScreen ? DVRToolBar::kInGame : DVRToolBar::kDesktop,
                                            ServiceLocator::GetConfigurations()->GetToolbarPosType(),
                                            BuildMainButtons(), int32_t(interfaceTimer_));
    toolbarInGame_ = fullScreen;
    if (fullScreen) {
        Pipelines::DrawPipeline* draw = builder_ ? builder_->GetDrawPipeline() : nullptr;
        if (!EnsureDesktopPipeline() || !draw) {
            Logger::LogError(kComponent, "Failed to start desktop pipline %d", -1);
            return;
        }
        draw->SetKzrdRendering(true);
        draw->SetToolbar(toolbar_.get());
        OverlayStateFlags flags = draw->GetFlags();
        flags.toolbarShown = true;
        draw->ApplyOverlayState(flags);
        gameWindows_->BlockGameInput(&desktop);
        Logger::LogDebug(kComponent, "Toolbar is displayed");
        return;
    }
    if (!fullScreenWindow_) fullScreenWindow_ = std::make_unique<FullScreenWindow>();
    fullScreenWindow_->Show(toolbar_.get());
}

void DVRManager::HideToolbar(bool keepDesktop) {
    if (toolbar_) {
        Logger::LogDebug(kComponent, "Toolbar is hidden");
        if (fullScreenWindow_ && fullScreenWindow_->IsShown()) {
            fullScreenWindow_->Hide();
        } else {
            gameWindows_->UnblockGameInput();
            if (Pipelines::DrawPipeline* draw = builder_ ? builder_->GetDrawPipeline() : nullptr) {
                OverlayStateFlags flags = draw->GetFlags();
                flags.toolbarShown = false;
                draw->ApplyOverlayState(flags);
                draw->SetToolbar(nullptr);
            }
        }
        toolbar_.reset();
        toolbarInGame_ = false;
        StopDesktopPipelineIfIdle();
    } else {
        Logger::LogWarning(kComponent, "Toolbar is not displayed");
    }
    inGameUi_->HideWithKzrd(keepDesktop);
    inGameUi_->HideOverDesktop(keepDesktop);
    if (!keepDesktop) ReleaseInterfaceTimerIfUnused();
}

void DVRManager::RefreshToolbar() {
    if (!toolbar_) return;
    bool mainPage = false;
    for (const auto& button : toolbar_->Buttons()) {
        const int32_t id = button->Id();
        mainPage = mainPage || id == kSettingsPage || id == kSaveInstantReplay || id == kRecord || id == kStream ||
                   id == kScreenshot;
    }
    toolbar_->SetButtonStates(mainPage ? BuildMainButtons() : BuildSettingsButtons(),
                              ServiceLocator::GetConfigurations()->GetToolbarPosType());
}

void DVRManager::OnToolbarButton(int32_t action) {
    Configurations* settings = ServiceLocator::GetConfigurations();
    switch (action) {
    case kSettingsPage:
        if (toolbar_) toolbar_->SetButtonStates(BuildSettingsButtons(), settings->GetToolbarPosType());
        break;
    case kMainPage:
        if (toolbar_) toolbar_->SetButtonStates(BuildMainButtons(), settings->GetToolbarPosType());
        break;
    case kInstantReplayOnOff:
        Logger::LogDebug(kComponent, "Instant replay toggle request received");
        settings->SetInstantReplayEnabled(!settings->GetInstantReplayEnabled());
        RefreshToolbar();
        break;
    case kSaveInstantReplay:
        HideToolbar(true);
        SaveInstantReplay();
        break;
    case kScreenshot:
        HideToolbar(true);
        TakeScreenshot();
        break;
    case kRecord:
        HideToolbar(true);
        ToggleRecording();
        break;
    case kStream:
        HideToolbar(true);
        ToggleStreaming();
        break;
    case kMicrophone:
        Logger::LogDebug(kComponent, "Toggle microphone request received");
        if (RendersOnly("Can't toggle microphone. DVR runs only for rendering.")) break;
        settings->SetAudioInputCaptureEnabled(!settings->GetAudioInputCaptureEnabled());
        RefreshToolbar();
        break;
    case kCamera:
        Logger::LogDebug(kComponent, "Toggle camera request received");
        if (settings->GetCameraEnabled()) {
            const int32_t anchor = settings->GetCameraAnchor();
            if (anchor >= 4) {
                settings->SetCameraEnabled(false);
            } else {
                settings->SetCameraAnchor(anchor + 1);
            }
        } else if (!RendersOnly("Can't show camera. DVR runs only for rendering.")) {
            settings->SetCameraAnchor(0);
            settings->SetCameraEnabled(true);
        }
        RefreshToolbar();
        break;
    case kIndicator: {
        Logger::LogDebug(kComponent, "Toggle indicator request received");
        if (RendersOnly("Can't toggle indicator. DVR runs only for rendering.")) break;
        const int32_t next = settings->GetIndicatorPosition() + 1;
        settings->SetIndicatorPosition(next > 4 || next < 0 ? 0 : next);
        RefreshToolbar();
        break;
    }
    case kDesktopProtection:
        Logger::LogDebug(kComponent, "Toggle desktop protection request received");
        if (RendersOnly("Can't toggle desktop protection. DVR runs only for rendering.")) break;
        settings->SetDesktopRecordingEnabled(!settings->GetDesktopRecordingEnabled());
        RefreshToolbar();
        break;
    case kToolbarPosition:
        if (!toolbar_) break;
        settings->CycleToolbarPosType();
        toolbar_->SetButtonStates(BuildSettingsButtons(), settings->GetToolbarPosType());
        break;
    case kHide: HideToolbar(false); break;
    default: break;
    }
    TrimMemory();
}

} // namespace Core
