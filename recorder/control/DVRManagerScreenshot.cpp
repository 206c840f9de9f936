// The controller's screenshots: the request (toolbar action 6 and
// DVR_CMD_STILL_CAP) names the file and hands a job to the draw pipeline's
// screenshot element; its answer shows the saved or disk-full toast and
// tells the settings application where the picture is.
#include "builder/PipelineBuilder.h"
#include "control/DVRManager.h"
#include "control/GameWindowServices.h"
#include "control/SettingsMessages.h"
#include "control/base/OutputFileNaming.h"
#include "core/Configurations.h"
#include "core/DVRSharedMemory.h"
#include "core/ServiceLocator.h"
#include "core/SystemServices.h"
#include "core/base/EventIds.h"
#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"
#include "core/base/WideText.h"

namespace Core {

namespace {

constexpr int32_t kComponent = kDvrManagerComponent;
constexpr int32_t kScreenshotImage = 111;
constexpr int32_t kSavedTitle = 154;
constexpr int32_t kDiskFullTitle = 161;
constexpr int32_t kScreenshotClip = 4;
constexpr int32_t kLedCubePlay = 0;

} // namespace

void DVRManager::TakeScreenshot() {
    Logger::LogDebug(kComponent, "Take screenshot request received");
    if (toastTimer_) OnToastTimer();
    if (!EnsurePreloaded() || preloadedDesktops_.empty()) {
        Logger::LogError(kComponent, "Failed to get active desktop to take snapshot");
        return;
    }
    if (ServiceLocator::GetSystemServices()->GetDvrMode() != 2) {
        Logger::LogError(kComponent, "Can't start screenshot job. DVR runs only for rendering.");
        return;
    }
    if (CheckProtectedContent(DVR_CMD_STILL_CAP)) {
        Logger::LogError(kComponent, "Can't start screenshot job. Protected desktop content");
        return;
    }
    DesktopInfo desktop = desktopPipelineRunning_ ? captureDesktop_ : preloadedDesktops_.front();
    Configurations* settings = ServiceLocator::GetConfigurations();
    const std::u16string fileType = settings->GetScreenshotFileType();
    const std::u16string folder = MakeCaptureFolder(settings->GetCaptureFileOutput(), u"");
    const std::u16string path = folder.empty() ? std::u16string() : MakeOutputFileName(folder, u"", fileType);
    if (path.empty()) {
        Logger::LogError(kComponent, "No name for the screenshot");
        return;
    }
    // The name was reserved by an empty file: the picture takes its place
    // (left there, the element would move on to a "_1" name).
    DeleteFileW(path.c_str());
    bool send = true;
    bool useGdi = false;
    if (gameWindows_->IsFullscreen(&desktop)) {
        if (!EnsureDesktopPipeline()) {
            Logger::LogWarning(kComponent, "Desktop pipline is not running");
            send = false;
        } else {
            desktop = captureDesktop_;
        }
    } else {
        Logger::LogDebug(kComponent, "Taking desktop screenshot using GDI.");
        useGdi = true;
    }
    if (send) {
        ++pendingScreenshots_;
        if (!builder_ || !builder_->TakeScreenshot(desktop, fileType, path, useGdi)) --pendingScreenshots_;
    }
    ServiceLocator::GetSystemServices()->SendLedCubeCommand(kScreenshotClip, kLedCubePlay, false);
}

void DVRManager::OnScreenshotSaved(int32_t result, const char16_t* path) {
    if (pendingScreenshots_ > 0) --pendingScreenshots_;
    const std::u16string saved = path ? path : u"";
    if (path) {
        if (result == 0) {
            ShowToast(kScreenshotImage, kSavedTitle, saved);
        } else if (result == ERROR_DISK_FULL) {
            ShowToast(kScreenshotImage, kDiskFullTitle, u"");
        }
    }
    StopDesktopPipelineIfIdle();
    if (path && !SettingsMessages::SendRecord(SettingsMessages::kScreenshotPathRecord, saved.c_str(),
                                              DWORD((saved.size() + 1) * sizeof(char16_t)))) {
        Logger::LogError(kComponent, "Failed to send screenshot path to Qk");
    }
    SettingsMessages::Post(WMQK_DVR_GALLERY_SCAN, 0, 0);
    settingsMessages_->SendUsageEvent(UsageKind::ScreenshotSaved, 0, &captureDesktop_, gameWindows_.get(),
                                      sharedMemory_.get());
    TrimMemory();
}

} // namespace Core
