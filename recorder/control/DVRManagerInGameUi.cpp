// The settings application's in-game interface as the controller opens and
// closes it, and the toolbar command that hands over to it on packages that
// have it.
#include <cstring>
#include <string>

#include "builder/PipelineBuilder.h"
#include "control/DVRManager.h"
#include "control/GameWindowServices.h"
#include "control/InGameUiHost.h"
#include "control/SettingsMessages.h"
#include "core/ServiceLocator.h"
#include "core/SystemServices.h"
#include "core/base/EventIds.h"
#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"
#include "core/base/WideText.h"
#include "draw/DrawPipeline.h"

namespace Core {

namespace {

// Connects the controller with the state object of the in-game interface: the controller passes
// toggles to it, and it is handed a host whose methods act on the controller. These share two
// records, so order counts: AcquireDesktop fills uiDesktop_, DescribeGame builds game_ from that
// desktop, and SendGameInfo sends game_. The region and input calls work on the same held desktop.
constexpr int32_t kComponent = kDvrManagerComponent;
// From this package version on, the settings application's in-game
// interface takes the toolbar's place.
constexpr int32_t kInGameUiVersion = 201750;
// Where the record says the game's desktop lies before one is known.
constexpr int32_t kUnknownPlace = -500000;

} // namespace

// The host is made first because the states get a bare pointer to it. The members are declared in
// the same order, so the states are destroyed before the host they point to.
void DVRManager::CreateInGameUi() {
    inGameUiHost_ = std::make_unique<InGameUiHost>(this);
    inGameUi_ = std::make_unique<InGameUiStates>(inGameUiHost_.get());
}

void DVRManager::ToggleInGameUi(int32_t mode) { inGameUi_->Toggle(mode); }

void DVRManager::HideToolbarAndInGameUi() {
    // The region picker answers with the capture's start and leaves its
    // interface to the host to close: left open in the host's books, the
    // next picker command would only hide it.
    if (toolbar_ || inGameUi_->State() != InGameUiStates::kHidden) HideToolbar(false);
}

void DVRManager::ToggleToolbar() {
    SystemServices* system = ServiceLocator::GetSystemServices();
    // Both conditions must hold: version 201749, or any version on a 32-bit system, still gets the
    // recorder's own toolbar.
    if (system->GetOmnipakVersion() >= kInGameUiVersion && system->Is64bitOS()) {
        ToggleInGameUi(InGameUiStates::kRegionSelection);
    } else if (toolbar_) {
        HideToolbar(false);
    } else {
        ShowToolbar();
    }
    TrimMemory();
}

bool DVRManager::InGameUiHost::IsRenderAllowed() { return ServiceLocator::GetSystemServices()->IsVYRenderAvailable(); }

bool DVRManager::InGameUiHost::Preload() { return m_->preloaded_ || m_->PreloadPipelines() == 0; }

// Copies the desktop, so a later change of captureDesktop_ does not move an open interface. The
// returns assign uiDesktopHeld_ and hand back the same value, so flag and answer cannot differ.
bool DVRManager::InGameUiHost::AcquireDesktop() {
    if (m_->desktopPipelineRunning_) {
        m_->uiDesktop_ = m_->captureDesktop_;
    } else if (!m_->preloadedDesktops_.empty()) {
        m_->uiDesktop_ = m_->preloadedDesktops_.front();
    } else {
        return m_->uiDesktopHeld_ = false;
    }
    return m_->uiDesktopHeld_ = true;
}

// Sets mode to 4 over a capturable full-screen game and to 1 otherwise. It returns false only for
// a full-screen game that cannot be captured, and even then fills the whole record.
bool DVRManager::InGameUiHost::DescribeGame(int32_t* mode) {
    // Reset first, so that nothing of a previously described game survives where GetGameIdentity
    // fills nothing in.
    game_ = GameInfo{};
    game_.steamId = -1;
    game_.uPlayId = -1;
    game_.appId = 0xFFFFFFFFu;
    game_.desktopRect[0] = game_.desktopRect[1] = -1;
    game_.desktopRect[2] = game_.desktopRect[3] = kUnknownPlace;
    DesktopInfo& desktop = m_->uiDesktop_;
    *mode = 1;
    bool success = true;
    bool borderless = false;
    if (m_->gameWindows_->IsFullscreen(&desktop, &borderless)) {
        success = desktop.IsCapturable();
        *mode = success ? 4 : 1;
    }
    m_->gameWindows_->GetGameIdentity(&desktop, &game_);
    // Written after GetGameIdentity so that the desktop's values win. The order is width, height,
    // x, y: a 1920 x 1080 desktop at (2560, 0) gives 1920, 1080, 2560, 0.
    game_.desktopRect[0] = desktop.width;
    game_.desktopRect[1] = desktop.height;
    game_.desktopRect[2] = desktop.x;
    game_.desktopRect[3] = desktop.y;
    game_.isBorderlessFullScreen = borderless ? 1 : 0;
    return success;
}

bool DVRManager::InGameUiHost::SendGameInfo(bool inGame) {
    // The one field DescribeGame leaves to the caller; the others must already be filled in.
    game_.inGame = inGame ? 1 : 0;
    Logger::LogDebug(kComponent,
                     "OnShowUI GameInfo: FullPath: %s ** SteamId: %d ** uPlayID: %d ** DesktopTL: (%d, %d) ** Desktop: "
                     "(%d x %d) ** InGame: %s ** IsBorderlessFullScreen: %s",
                     ToUtf8(std::u16string(game_.fullPath, std::char_traits<char16_t>::length(game_.fullPath))).c_str(),
                     game_.steamId, game_.uPlayId, game_.desktopRect[3], game_.desktopRect[2], game_.desktopRect[0],
                     game_.desktopRect[1], game_.inGame ? "Yes" : "No", game_.isBorderlessFullScreen ? "Yes" : "No");
    return SettingsMessages::SendRecord(kGameInfoRecord, &game_, sizeof game_);
}

bool DVRManager::InGameUiHost::PostShow(int32_t mode) {
    return SettingsMessages::Post(WMQK_SHOW, kInGameUiKind, LPARAM(mode));
}

bool DVRManager::InGameUiHost::PostHide() { return SettingsMessages::Post(WMQK_HIDE, kInGameUiKind, 0); }

void DVRManager::InGameUiHost::SetDesktopRegion(bool show, bool overDesktop) {
    if (m_->builder_) m_->builder_->SetDesktopRegion(m_->uiDesktop_, show, overDesktop);
}

void DVRManager::InGameUiHost::EndToast() {
    // Runs the toast's timeout handler early, so the toast ends by the same path as when its time
    // is up.
    if (m_->toastTimer_ != 0) m_->OnToastTimer();
}

bool DVRManager::InGameUiHost::StartDesktopPipeline() {
    Pipelines::DrawPipeline* draw = m_->builder_ ? m_->builder_->GetDrawPipeline() : nullptr;
    if (!m_->EnsureDesktopPipeline() || !draw) return false;
    // Switched only once the desktop pipeline runs; a false return leaves the rendering mode
    // untouched.
    draw->SetKzrdRendering(true);
    return true;
}

// Takes the desktop held since AcquireDesktop, so that must have succeeded before.
void DVRManager::InGameUiHost::BlockGameInput() { m_->gameWindows_->BlockGameInput(&m_->uiDesktop_); }

void DVRManager::InGameUiHost::UnblockGameInput() { m_->gameWindows_->UnblockGameInput(); }

} // namespace Core
