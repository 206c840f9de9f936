// Instant replay: started and stopped as the setting and the desktop allow,
// beside a recording on the same capture, and saved as clips on request.
#include "builder/PipelineBuilder.h"
#include "control/DVRManager.h"
#include "control/EncoderConfigChoice.h"
#include "control/GameWindowServices.h"
#include "control/SettingsMessages.h"
#include "control/base/OutputFileNaming.h"
#include "core/Configurations.h"
#include "core/DVRSharedMemory.h"
#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/SystemServices.h"
#include "core/base/EventIds.h"
#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"
#include "core/base/WideText.h"

namespace Core {

namespace {

// Keeps instant replay in step with the setting and the desktop, its state held in two flags. On
// alone means running, on with pending means wanted but waiting for a capturable desktop, and
// neither means off. A start prepares the desktop pipeline, builds the encoder settings, starts
// the capture and then enables the replay output. A stop either drops the wish or ends the output
// or capture. Saving only asks the builder for a clip; OnInstantReplaySaved handles the finished
// one.
constexpr int32_t kComponent = kDvrManagerComponent;
constexpr int32_t kReplayImage = 115;
constexpr int32_t kReplayTitle = 102;
constexpr int32_t kReplayClip = 5;
constexpr int32_t kLedCubePlay = 0;
constexpr int32_t kLedCubeRemove = 1;

// Decides whether running replay must restart, so a field left out here would be a setting whose
// change never reaches it. A different bit rate alone is enough to make the profiles differ.
bool SameProfile(const CaptureProfile& a, const CaptureProfile& b) {
    return a.frameRateCode == b.frameRateCode && a.resolution == b.resolution && a.profile == b.profile &&
           a.kind == b.kind && a.encoderType == b.encoderType && a.bitRate == b.bitRate;
}

void PostToEvents(UINT message) {
    // Posted, not sent: on the main thread the event is handled after the calling method has
    // returned, when its flags are final. Without a window the event is dropped.
    if (HWND window = ServiceLocator::GetEventManager()->GetWindowHandle()) PostMessageW(window, message, 0, 0);
}

} // namespace

void DVRManager::PublishInstantReplay(bool on) {
    // Written before the message goes out, so that the settings application finds the new value
    // when it reacts. Without a mapped view the message is still posted.
    if (sharedMemory_ && sharedMemory_->View()) sharedMemory_->Block()->instantReplayActive = on ? 1 : 0;
    SettingsMessages::Post(DVR_MSG_STATE_CHANGED, 0, 0);
}

// Ends running, pending or refused. The exits after the preload, except the pending one, call
// StopDesktopPipelineIfIdle, so a desktop pipeline started just for this attempt does not stay
// behind.
void DVRManager::StartInstantReplay(bool tell) {
    Configurations* settings = ServiceLocator::GetConfigurations();
    if (ServiceLocator::GetSystemServices()->GetDvrMode() != 2) {
        Logger::LogError(kComponent, "Can't start instant replay. DVR runs only for rendering.");
        return;
    }
    if (!EnsurePreloaded()) {
        StopDesktopPipelineIfIdle();
        return;
    }
    // The desktop's protection state is asked once: the pipeline's start
    // applies the same answer.
    const int32_t protection = ApplyProtectionState();
    // With protected content the first test already decides, and the desktop pipeline is not
    // started at all.
    if (protection != 0 || !EnsureDesktopPipeline(&protection)) {
        // Tried again by the next configuration, display, session or
        // capture-state event.
        instantReplayOn_ = true;
        instantReplayPending_ = true;
        return;
    }
    // Already running, so a second start changes nothing. A pending replay passes this test and
    // becomes running below.
    if (instantReplayOn_ && !instantReplayPending_) {
        StopDesktopPipelineIfIdle();
        return;
    }
    const CaptureProfile profile = settings->GetCaptureProfile(1);
    // A frame rate code of -1 marks a profile that could not be read.
    if (profile.frameRateCode == -1) {
        Logger::LogError(kComponent, "Can't start capturing. Failed to get capturing profile");
        StopDesktopPipelineIfIdle();
        return;
    }
    EncoderCaps caps;
    const bool known = builder_->GetEncoderCaps(captureDesktop_, profile.encoderType, &caps) == 0;
    // Without known capabilities a null pointer is passed, so the configuration is never built
    // from an unfilled caps record.
    const EncoderConfig config =
        BuildEncoderConfig(profile, captureDesktop_.width, captureDesktop_.height, known ? &caps : nullptr);
    // Remembered for ApplyInstantReplaySetting, which compares it with the current settings to
    // decide on a restart.
    instantReplayProfile_ = profile;
    OutputTarget target;
    target.kind = OutputTarget::InstantReplay;
    target.serviceId = 8;
    std::u16string folder = settings->GetCaptureFileOutput();
    target.filePath = folder + u"\\replay.mp4";
    // Read once into the member, so the value this capture starts with is the one compared later.
    instantReplayMicAtStart_ = settings->GetMicPassthroughEnabled();
    if (instantReplayMicAtStart_) target.secondFilePath = target.filePath;
    int32_t result = builder_->StartCapturingPipeline(config, target);
    if (result != 0) {
        Logger::LogError(kComponent, "Can't start capturing. Failed to start capturing pipline %d", result);
        StopDesktopPipelineIfIdle();
        return;
    }
    result = builder_->SetOutput(target, true);
    if (result != 0) {
        // A recording running beside it keeps the capture.
        if (!captureRunning_) builder_->StopCapturingPipeline();
        Logger::LogError(kComponent, "Failed to enable capturing pipline output %d", result);
        StopDesktopPipelineIfIdle();
        return;
    }
    // The hotkey manager reads these flags for push-to-talk, so they are set before its event is
    // posted.
    instantReplayOn_ = true;
    instantReplayPending_ = false;
    Logger::LogDebug(kComponent, "Instant replay has been started on desktop %s", ToUtf8(captureDesktop_.name).c_str());
    PostToEvents(DVR_EVENT_TOGGLE_PUSHTOTALK);
    StartDiskCheckTimer();
    if (tell) ShowToastString(kReplayImage, kReplayTitle, 116);
    ServiceLocator::GetSystemServices()->SendLedCubeCommand(kReplayClip, kLedCubePlay, true);
    PublishInstantReplay(true);
    PostToEvents(DVR_EVENT_RECORD_TIMER_UPDATE);
}

// A pending replay has no capture, so only its flags are cleared. Beside a recording just the
// replay output is switched off; otherwise the whole capture ends. In each case the desktop
// pipeline is then stopped if nothing else uses it.
void DVRManager::StopInstantReplay(bool tell, bool lowDisk) {
    if (instantReplayOn_ && instantReplayPending_) {
        instantReplayOn_ = false;
        instantReplayPending_ = false;
        if (!captureRunning_) StopDiskCheckTimer();
    } else if (instantReplayOn_) {
        int32_t result = 0;
        if (builder_) {
            if (captureRunning_) {
                OutputTarget off;
                off.kind = OutputTarget::InstantReplay;
                result = builder_->SetOutput(off, false);
            } else {
                result = builder_->StopCapturingPipeline();
            }
        }
        // After a failed stop the flag stays on, so replay still counts as running and a later
        // stop tries again.
        if (result != 0) {
            Logger::LogError(kComponent, "Failed to stop capturing pipline %d", result);
        } else {
            if (desktopPipelineRunning_) {
                Logger::LogDebug(kComponent, "Instant replay stopped for desktop %s",
                                 ToUtf8(captureDesktop_.name).c_str());
            } else {
                Logger::LogDebug(kComponent, "Instant replay stopped. No desktop.");
            }
            PostToEvents(DVR_EVENT_TOGGLE_PUSHTOTALK);
            instantReplayOn_ = false;
            // The timer watches a recording beside it as well.
            if (!captureRunning_) StopDiskCheckTimer();
            // tell decides whether a toast shows at all, and lowDisk only which one: the restarts
            // after display changes pass false and stay silent.
            if (tell && lowDisk) ShowToast(kReplayImage, 166, u"");
            if (tell && !lowDisk) ShowToastString(kReplayImage, kReplayTitle, 117);
            ServiceLocator::GetSystemServices()->SendLedCubeCommand(kReplayClip, kLedCubeRemove, false);
            PublishInstantReplay(false);
        }
    }
    StopDesktopPipelineIfIdle();
}

void DVRManager::SaveInstantReplay() {
    Logger::LogDebug(kComponent, "Instant replay save request received");
    // Pending also has the on flag set, so it is tested separately: there is no capture yet to
    // take a clip from.
    if (!instantReplayOn_ || instantReplayPending_ || !desktopPipelineRunning_ || !builder_) return;
    ShowToastString(kReplayImage, kReplayTitle, 168);
    Configurations* settings = ServiceLocator::GetConfigurations();
    const std::u16string folder = MakeCaptureFolder(settings->GetCaptureFileOutput(), u"");
    // A missing folder gives an empty path, so one test below covers both a failed folder and a
    // failed name.
    const std::u16string path = folder.empty() ? std::u16string() : MakeOutputFileName(folder, u"Replay", u"mp4");
    if (path.empty()) {
        Logger::LogError(kComponent, "No name for the instant replay clip");
        return;
    }
    // The name was reserved by an empty file: the clip takes its place.
    DeleteFileW(path.c_str());
    builder_->CaptureInstantReplay(path);
    settingsMessages_->SendUsageEvent(UsageKind::ReplaySaveAsked, 0, &captureDesktop_, gameWindows_.get(),
                                      sharedMemory_.get());
}

void DVRManager::OnInstantReplaySaved(const char16_t* path) {
    // The null test is needed because a string cannot be built from a null pointer.
    const std::u16string clip = path ? path : u"";
    ShowToast(kReplayImage, 155, clip);
    Logger::LogDebug(kComponent, "Recording saved %s", ToUtf8(clip).c_str());
    SettingsMessages::Post(WMQK_DVR_GALLERY_SCAN, 0, 0);
    TrimMemory();
}

// Can be called repeatedly: with nothing changed, running replay is left alone. A block counts
// like the setting being off.
void DVRManager::ApplyInstantReplaySetting() {
    Configurations* settings = ServiceLocator::GetConfigurations();
    if (!settings->GetInstantReplayEnabled() || instantReplayBlocked_) {
        if (instantReplayOn_) StopInstantReplay(true, false);
        return;
    }
    // Pending counts as not started, which makes this call one of the retries a waiting replay
    // depends on.
    if (!instantReplayOn_ || instantReplayPending_) {
        StartInstantReplay(true);
        return;
    }
    if (!SameProfile(settings->GetCaptureProfile(1), instantReplayProfile_) ||
        settings->GetMicPassthroughEnabled() != instantReplayMicAtStart_) {
        Logger::LogDebug(kComponent, "Recording encoder parameters changed. Restarting Instant Replay to apply.");
        // The stop must come first, as StartInstantReplay returns early while replay runs. If the
        // stop fails, the flag stays on and the start leaves the old capture as it is.
        StopInstantReplay(true, false);
        StartInstantReplay(true);
    }
}

} // namespace Core
