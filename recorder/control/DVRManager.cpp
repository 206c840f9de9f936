/*
 * Turns commands, timers and system messages into starting and stopping recordings, streams,
 * instant replay, screenshots and toasts. Initialize subscribes to the events, WM_CREATE preloads
 * the pipelines, and OnEvent sends each event to its handler. A start runs its checks, brings up
 * the shared desktop pipeline, then starts the capture pipeline and enables its output; a stop
 * undoes this and lets the desktop pipeline go once nobody needs it. The flags for the running
 * capture, replay, toast and interfaces decide that, so they must be right before the idle check.
 * State is published through a shared memory block followed by a posted message.
 */
#include "control/DVRManager.h"
#include "control/InGameUiHost.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>

#include "builder/PipelineBuilder.h"
#include "overlays/DVRChatPanel.h"
#include "overlays/PerfMonUiPip.h"
#include "capture/WtvmStateName.h"
#include "draw/DrawPipeline.h"
#include "core/Configurations.h"
#include "core/DVRSharedMemory.h"
#include "core/EventManager.h"
#include "core/LocalizationServices.h"
#include "core/ServiceLocator.h"
#include "core/SystemServices.h"
#include "core/base/DisplayLibrary.h"
#include "core/base/EventIds.h"
#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"
#include "core/base/RegistryAccess.h"
#include "core/base/ScopeTimer.h"

#include "control/EncoderConfigChoice.h"
#include "control/GameWindowServices.h"
#include "control/ProcessEvents.h"
#include "control/SettingsMessages.h"
#include "control/base/OutputFileNaming.h"
#include "control/base/PipelineStatistics.h"
#include "core/FullScreenWindow.h"
#include "core/base/WideText.h"
#include "overlays/DVRToolBar.h"
#include "nqs/MediaResult.h"

namespace Core {

namespace {

constexpr int32_t kComponent = kDvrManagerComponent;
// A recording starts only with this much room on the capture folder's drive;
// while it runs, MinFreeMB is the floor the disk-check timer keeps.
constexpr uint32_t kStartFreeMB = 400;
constexpr char16_t kRecorderKey[] = u"SOFTWARE\\Qvx\\DVR";
constexpr char16_t kIdsKey[] = u"IDs";
// The LED cube's clip for recordings, and its two requests.
constexpr int32_t kRecordingClip = 2;
constexpr int32_t kStreamClip = 3;
// The streaming-service id that means none is chosen (files only).
constexpr int32_t kNoStreamingService = 8;
constexpr int32_t kLedCubePlay = 0;
constexpr int32_t kLedCubeRemove = 1;
// Toast pictures and titles.
constexpr int32_t kWarningImage = 136;
constexpr int32_t kRecordingImage = 107;
constexpr int32_t kRecordingTitle = 103;
constexpr int32_t kStreamingTitle = 105;
// A refused capture's text follows the desktop's capture state.
constexpr uint32_t kNotAllowedText = 162;
constexpr uint32_t kProtectedText = 157;
constexpr uint32_t kCompositionOffText = 159;
// A formatted toast text is cut at this many characters.
constexpr size_t kToastTextLimit = 400;

// The picture and the name each streaming service's toasts carry.
struct StreamingServiceCard {
    int32_t image;
    const char16_t* name;
};
// The position in the table is the service id, so entries must not be reordered. Id 8, which means
// no service, lies just past the eight entries.
constexpr StreamingServiceCard kServiceCards[] = {
    {110, u"YouTube"}, {109, u"Twitch"}, {144, u"Stage TEN"}, {154, u"Facebook"},
    {108, u"Custom"},  {146, u"Mixer"},  {147, u"Weibo"},     {158, u"QuanminTV"},
};

// Answers null for an id outside the table; callers then leave the toast out.
const StreamingServiceCard* CardOfService(int32_t service) {
    if (service < 0 || size_t(service) >= std::size(kServiceCards)) return nullptr;
    return &kServiceCards[service];
}

std::u16string LocalString(uint32_t id) {
    LocalizationServices* strings = ServiceLocator::GetLocalizationServices();
    return strings ? strings->GetString(id) : std::u16string();
}

// The first "%s" (or "%ls") of a localised text replaced by the value; the
// text is the translators' and is never handed to a formatting function.
std::u16string FillText(std::u16string text, const std::u16string& value) {
    // One mark is replaced, the first of its kind, and \"%ls\" wins when both kinds are there.
    // \"Drive %s is full\" with \"C:\" becomes \"Drive C: is full\"; a text without a mark comes
    // back unchanged.
    for (const std::u16string mark : {u"%ls", u"%s"}) {
        const size_t at = text.find(mark);
        if (at == std::u16string::npos) continue;
        text.replace(at, mark.size(), value);
        break;
    }
    if (text.size() > kToastTextLimit) text.resize(kToastTextLimit);
    return text;
}

const char* NameOfEvent(uint32_t id) {
    // The whole table is searched, so the last entry with the id wins; an id without an entry is
    // logged as UNKNOWN.
    const char* found = "UNKNOWN";
    for (size_t i = 0; i < kEventNameCount; ++i) {
        if (kEventNames[i].id == id) found = kEventNames[i].name;
    }
    return found;
}

// Gone ids of earlier games must not reach the next one.
void ResetGameIds() {
    Utilities::DeleteRegistryTree(kIdsKey);
    HKEY recorder = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kRecorderKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &recorder, nullptr) != ERROR_SUCCESS) {
        return;
    }
    HKEY ids = nullptr;
    // Creates the key or opens the one that is there. The handle is closed at once, because only
    // the key's presence is wanted.
    if (RegCreateKeyExW(recorder, kIdsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &ids,
                        nullptr) == ERROR_SUCCESS) {
        RegCloseKey(ids);
    }
    RegCloseKey(recorder);
}

} // namespace

DVRManager::DVRManager()
    : perfPip_(std::make_shared<Pipelines::PerfMonUiPip>()), builder_(std::make_unique<Pipelines::PipelineBuilder>()),
      gameWindows_(std::make_unique<GameWindowServices>()), settingsMessages_(std::make_unique<SettingsMessages>()) {
    InitializeCriticalSection(&lock_);
    CreateInGameUi();
}

DVRManager::~DVRManager() {
    // Reached from an exit handler when the process ends some other way (the
    // watchdog's restart): the OpenCL implementation has torn itself down by
    // then, so device sets still held are left for the system to take back.
    if (preloaded_) {
        [[maybe_unused]] static Pipelines::PipelineBuilder* left = nullptr;
        // Giving up ownership keeps the destructor from running, and the static pointer keeps the
        // object reachable. After ReleasePipelines the preloaded flag is false, so this branch is
        // skipped and the members are destroyed in the usual way.
        left = builder_.release();
        // The draw pipeline left behind keeps its chat panel.
        [[maybe_unused]] static DVRChatPanel* leftPanel = nullptr;
        leftPanel = chatPanel_.release();
    }
    sharedMemory_.reset();
    DeleteCriticalSection(&lock_);
}

// Initialize subscribes to exactly this list, so a new event needs an entry here as well as a case
// in OnEvent. Timer ids are missing because they are known only at run time; StartTimer subscribes
// to them.
const std::vector<uint32_t>& DVRManager::SubscribedEvents() {
    static const std::vector<uint32_t> ids = {
        DVR_CONFIGCHANGED,
        DVR_EVENT_WTVM_UNAVAILABLE,
        DVR_EVENT_EXCLUSIVE_FULLSCREEN,
        DVR_CMD_TOGGLE_IR,
        DVR_CMD_SAVE_IR,
        DVR_CMD_TOGGLE_REC,
        DVR_CMD_TOGGLE_STREAM,
        DVR_CMD_TOGGLE_MIC,
        DVR_CMD_TOGGLE_CAMERA,
        DVR_CMD_STILL_CAP,
        DVR_CMD_TOGGLE_TOOLBAR,
        DVR_CMD_TOGGLE_VY_UI,
        DVR_CMD_TOGGLE_VY_PERF_UI,
        DVR_CMD_RELAUNCH_VY_PERF_UI,
        DVR_CMD_TOGGLE_VY_PERF_RECORDING,
        DVR_CMD_REC_START,
        DVR_CMD_REC_STOP,
        DVR_CMD_EXIT,
        DVR_EVENT_GPUS_DIRTY,
        DVR_CMD_SHOW_TOOLBAR,
        DVR_CMD_HIDE_TOOLBAR,
        DVR_CMD_STREAM_START,
        DVR_CMD_STOP_STREAMING,
        DVR_EVENT_TOOLBAR_BUTTON_PRESSED,
        DVR_EVENT_DESKTOP_PIPELINE_SCREENSHOT_DONE,
        DVR_EVENT_CAPTURE_PIPELINE_FILE_SAVED,
        DVR_EVENT_CAPTURE_PIPELINE_STREAM_ENDED,
        DVR_EVENT_CAPTURE_PIPELINE_OUTPUT_ERROR,
        DVR_EVENT_DESKTOP_PIPELINE_ERROR,
        WM_DISPLAYCHANGE_GROUPED,
        DVR_EVENT_STREAM_CONNECTION,
        DVR_CMD_REGION_CAPTURE_TO_FILE_START,
        DVR_CMD_REGION_CAPTURE_TO_FILE_STOP,
        DVR_CMD_REGION_CAPTURE_STREAMING_START,
        DVR_CMD_REGION_CAPTURE_STREAMING_STOP,
        DVR_REGION_CAPTURE_TO_FILE,
        DVR_REGION_CAPTURE_STREAMING,
        DVR_CMD_TOGGLE_REGION_CAPTURE_RECORDING,
        DVR_CMD_TOGGLE_REGION_CAPTURE_STREAMING,
        WM_QUERYENDSESSION,
        WM_WTSSESSION_CHANGE,
        WM_POWERBROADCAST,
        WM_CREATE,
    };
    return ids;
}

const char* DVRManager::CaptureStateName(int32_t state) { return Pipelines::WtvmStateName(state); }

int32_t DVRManager::Initialize() {
    lastRecorderMode_ = ServiceLocator::GetSystemServices()->GetDvrMode();
    ResetGameIds();
    // Mode 0 ends here with -1 and no subscriptions, though the game ids have been reset by then.
    if (lastRecorderMode_ == 0) return -1;
    EventManager* events = ServiceLocator::GetEventManager();
    int rc = 0;
    for (uint32_t id : SubscribedEvents()) {
        rc = events->RegisterForEvent(kComponent, id, this);
        if (rc != 0) {
            Logger::LogError(kComponent, "Failed to subscribe to event manager rc(%d)", rc);
            // The first failure ends the loop and is returned; subscriptions made before it stay
            // in place.
            break;
        }
    }
    return rc;
}

bool DVRManager::IsBusy() {
    // A critical section lets its owner in again, so the answer means something only on a thread
    // other than the one finishing files. It does not wait: a held lock is answered as busy at
    // once.
    if (!TryEnterCriticalSection(&lock_)) return true;
    LeaveCriticalSection(&lock_);
    return false;
}

int32_t DVRManager::OnEvent(const EventArgs* args) {
    // Timer ids are handed out at run time and cannot be case labels, so they are compared before
    // the switch. An id of 0 means that the timer is not running.
    if (diskCheckTimer_ != 0 && args->id == diskCheckTimer_) {
        OnDiskCheckTimer();
        return 0;
    }
    if (recordTimer_ != 0 && args->id == recordTimer_) {
        OnRecordTimer();
        return 0;
    }
    if (toastTimer_ != 0 && args->id == toastTimer_) {
        OnToastTimer();
        return 0;
    }
    switch (args->id) {
    case DVR_CONFIGCHANGED: OnConfigurationChanged(); break;
    case DVR_EVENT_EXCLUSIVE_FULLSCREEN:
        FollowExclusiveFullScreen();
        ApplyProtectionState();
        OnWmDisplayChanged();
        break;
    case WM_DISPLAYCHANGE_GROUPED: OnWmDisplayChanged(); break;
    case WM_WTSSESSION_CHANGE: OnSessionChange(args->wParam); break;
    case WM_POWERBROADCAST: OnSuspend(args->wParam); break;
    case DVR_EVENT_WTVM_UNAVAILABLE:
        // States 0, 3 and 5 end the capture and other values are ignored. Whether instant replay
        // is then restarted depends on the setting, not on whether it was running.
        if (args->wParam == 0 || args->wParam == 3 || args->wParam == 5) {
            lastCaptureState_ = static_cast<int32_t>(args->wParam);
            StopCapturing();
            if (ServiceLocator::GetConfigurations()->GetInstantReplayEnabled()) {
                StopInstantReplay(true, false);
                StartInstantReplay(true);
            }
        }
        break;
    case DVR_CMD_TOGGLE_IR:
    case DVR_CMD_SAVE_IR:
    case DVR_CMD_TOGGLE_REC:
    case DVR_CMD_TOGGLE_STREAM:
    case DVR_CMD_TOGGLE_MIC:
    // The key commands are translated to toolbar buttons, so a hotkey and a click take the same
    // path.
    case DVR_CMD_TOGGLE_CAMERA: OnToolbarButton(ButtonForCommand(int32_t(args->id))); break;
    case DVR_CMD_TOGGLE_TOOLBAR: ToggleToolbar(); break;
    case DVR_CMD_SHOW_TOOLBAR: ShowToolbar(); break;
    case DVR_CMD_HIDE_TOOLBAR: OnToolbarButton(ButtonForCommand(int32_t(args->id))); break;
    case DVR_EVENT_TOOLBAR_BUTTON_PRESSED: OnToolbarButton(static_cast<int32_t>(args->wParam)); break;
    case DVR_CMD_REC_START:
    case DVR_REGION_CAPTURE_TO_FILE:
        HideToolbarAndInGameUi();
        // Written on every start, so a plain recording request also clears a region mode left from
        // before. StartCapturing reads the mode from the settings, so it must be set first.
        ServiceLocator::GetConfigurations()->SetRegionCaptureMode(args->id == DVR_REGION_CAPTURE_TO_FILE);
        if (args->id == DVR_REGION_CAPTURE_TO_FILE) regionCaptureAsked_ = true;
        StartCapturing();
        break;
    case DVR_CMD_STREAM_START:
    case DVR_REGION_CAPTURE_STREAMING:
        HideToolbarAndInGameUi();
        ServiceLocator::GetConfigurations()->SetRegionCaptureMode(args->id == DVR_REGION_CAPTURE_STREAMING);
        if (args->id == DVR_REGION_CAPTURE_STREAMING) regionCaptureAsked_ = true;
        StartStreaming(false);
        break;
    case DVR_CMD_STOP_STREAMING:
        HideToolbarAndInGameUi();
        OnStopStreamingRequest();
        break;
    case DVR_CMD_REC_STOP:
        HideToolbarAndInGameUi();
        StopCapturing();
        break;
    case DVR_CMD_REGION_CAPTURE_TO_FILE_STOP:
    // These stop whatever capture is running, without the check for a stream that
    // OnStopStreamingRequest makes.
    case DVR_CMD_REGION_CAPTURE_STREAMING_STOP: StopCapturing(); break;
    case DVR_CMD_EXIT: OnExitCommand(); break;
    case DVR_EVENT_GPUS_DIRTY: ProcessEvents::RequestRestart(); break;
    case DVR_EVENT_CAPTURE_PIPELINE_OUTPUT_ERROR: OnPipelineError(); break;
    case DVR_EVENT_DESKTOP_PIPELINE_ERROR:
        OnPipelineError();
        // Nothing is drawn any more: the toolbar and an in-game interface
        // that holds the game's input go before the restart.
        HideToolbarAndInGameUi();
        if (performanceUiState_ != kPerformanceUiHidden) HidePerformanceUi();
        ProcessEvents::RequestRestart();
        break;
    case DVR_EVENT_STREAM_CONNECTION:
        Logger::LogDebug(kComponent, "Streaming client stream key event received");
        // The answer of the helper program that fetches the stream key. With no capture running it
        // starts the stream, with a stream running it just refreshes the toolbar, and during a
        // recording it is ignored.
        if (ServiceLocator::GetConfigurations()->GetOverrideSOption() &&
            (!captureRunning_ || captureKind_ == OutputTarget::Stream)) {
            // True says that the key has been fetched; with false, StartStreaming would launch the
            // helper again and return.
            if (!captureRunning_) StartStreaming(true);
            RefreshToolbar();
        }
        break;
    case DVR_EVENT_CAPTURE_PIPELINE_FILE_SAVED:
        // The event carries a pointer to the path, so the text must stay valid until this handler
        // returns.
        OnInstantReplaySaved(reinterpret_cast<const char16_t*>(args->lParam));
        break;
    case DVR_EVENT_DESKTOP_PIPELINE_SCREENSHOT_DONE:
        OnScreenshotSaved(static_cast<int32_t>(args->wParam), reinterpret_cast<const char16_t*>(args->lParam));
        break;
    case DVR_EVENT_CAPTURE_PIPELINE_STREAM_ENDED:
        // Answers to captures this host has not started.
        break;
    case WM_QUERYENDSESSION: return OnQueryEndSession();
    case WM_CREATE: Preload(); break;
    case DVR_CMD_STILL_CAP: TakeScreenshot(); break;
    case DVR_CMD_TOGGLE_VY_UI: ToggleInGameUi(InGameUiStates::kPlain); break;
    case DVR_CMD_TOGGLE_VY_PERF_UI:
    case DVR_CMD_RELAUNCH_VY_PERF_UI:
        if (!ServiceLocator::GetSystemServices()->IsVYInContentUIAvailable()) {
            Logger::LogError(kComponent, "Can't toggle VY Performance UI. VY UI rendering is not allowed.");
        } else {
            // Taken before anything is hidden, since hiding may change the state. A toggle hides a
            // shown interface and shows a hidden one; a relaunch hides a shown one and then shows
            // it again.
            const bool shown =
                performanceUiState_ == kPerformanceUiComposed || performanceUiState_ == kPerformanceUiOnPip;
            if (shown) HidePerformanceUi();
            if (!shown || args->id == DVR_CMD_RELAUNCH_VY_PERF_UI) ShowPerformanceUi();
        }
        break;
    case DVR_CMD_TOGGLE_VY_PERF_RECORDING: TogglePerformanceLogging(); break;
    case DVR_CMD_REGION_CAPTURE_TO_FILE_START: StartRegionCapture(kRegionKindRecording); break;
    case DVR_CMD_REGION_CAPTURE_STREAMING_START: StartRegionCapture(kRegionKindStream); break;
    case DVR_CMD_TOGGLE_REGION_CAPTURE_RECORDING: ToggleRegionCapture(kRegionKindRecording); break;
    case DVR_CMD_TOGGLE_REGION_CAPTURE_STREAMING: ToggleRegionCapture(kRegionKindStream); break;
    default: break;
    }
    return 0;
}

void DVRManager::Preload() {
    sharedMemory_ = ServiceLocator::GetConfigurations()->GetSharedMemory();
    if (sharedMemory_ && sharedMemory_->View()) {
        // Clears what an earlier run may have left, so that readers of the block do not take an
        // old recording or stream for a running one.
        std::memset(sharedMemory_->View(), 0, kSharedMemorySize);
        SettingsMessages::Post(DVR_MSG_STATE_CHANGED, 0, 0);
    }
    // With lazy preloading the work is put off until EnsurePreloaded is called by the first start
    // that needs it.
    if (!ServiceLocator::GetConfigurations()->GetLazyPreload()) PreloadPipelines();
    ApplyInstantReplaySetting();
    TrimMemory();
}

std::vector<DesktopInfo> DVRManager::SelectPreloadDesktops(const std::vector<DesktopInfo>& desktops,
                                                           const std::function<bool(int32_t gpu)>& canRecord) {
    std::vector<DesktopInfo> kept;
    std::set<int32_t> gpus;
    for (const DesktopInfo& desktop : desktops) {
        // Keeps the first desktop of each GPU that can record, in the given order. Desktops on
        // GPUs 0, 0 and 1, both able to record, give the first and the third. The front of the
        // result matters, because it becomes the capture desktop.
        if (gpus.count(desktop.gpu) != 0 || !canRecord(desktop.gpu)) continue;
        gpus.insert(desktop.gpu);
        kept.push_back(desktop);
    }
    return kept;
}

int32_t DVRManager::PreloadPipelines() {
    SystemServices* system = ServiceLocator::GetSystemServices();
    std::vector<DesktopInfo> kept =
        SelectPreloadDesktops(system->GetDesktops(), [system](int32_t gpu) { return system->GetGPUDVRSupport(gpu); });
    if (kept.empty()) {
        Logger::LogError(kComponent, "No desktop for DVR preloading has been found");
        return -1;
    }
    if (!builder_) return -1; // released at the end of the event loop
    builder_->SetCompositor(perfPip_);
    builder_->PreloadDesktops(kept);
    if (!chatPanel_) chatPanel_ = std::make_unique<DVRChatPanel>();
    // The draw pipeline gets a plain pointer, so the panel must live as long as the pipeline does.
    // A second preload reuses the panel that is already there.
    if (Pipelines::DrawPipeline* draw = builder_->GetDrawPipeline()) draw->SetChatPanel(chatPanel_.get());
    if (!ServiceLocator::GetConfigurations()->GetDvrPipSupportDisabled()) perfPip_->StartThread();
    preloadedDesktops_ = kept;
    preloaded_ = true;
    Logger::LogDebug(kComponent, "The DVR Pipline has been pre-loaded on %d desktops ", static_cast<int>(kept.size()));
    return 0;
}

void DVRManager::ReleasePipelines() {
    if (captureRunning_) StopCapturing();
    if (builder_) builder_->StopDesktopPipeline();
    // The capture and the desktop pipeline are stopped before their builder goes. From here on the
    // pointer is null and PreloadPipelines answers -1, so a late start request cannot bring the
    // pipelines back.
    builder_.reset();
    preloaded_ = false;
}

bool DVRManager::EnsurePreloaded() {
    if (preloaded_) return true;
    // Reached when preloading was put off or failed earlier; a failure here is tried again at the
    // next request.
    if (PreloadPipelines() == 0) return true;
    Logger::LogError(kComponent, "Can't start capturing. DVR is not preloaded.");
    return false;
}

// A caller that has just checked the protection passes its answer in, which saves asking again;
// with null the state is queried. If the pipeline already runs, this returns true at once and
// leaves the capture desktop and the protection as they are.
bool DVRManager::EnsureDesktopPipeline(const int32_t* knownProtection) {
    if (desktopPipelineRunning_) return true;
    if (!builder_ || preloadedDesktops_.empty()) return false;
    captureDesktop_ = preloadedDesktops_.front();
    int32_t state = 0;
    const int32_t started = builder_->StartDesktopPipeline(captureDesktop_, &state);
    if (started != 0) {
        Logger::LogError(kComponent, "The desktop pipeline did not start on desktop %s: %d",
                         ToUtf8(captureDesktop_.name).c_str(), started);
        // A start refused with state 3 or 4 tells the user why; other failures are only logged.
        if (state == 3 || state == 4)
            ShowToastString(kWarningImage, kRecordingTitle, state == 3 ? kProtectedText : kCompositionOffText);
        return false;
    }
    desktopPipelineRunning_ = true;
    if (knownProtection) {
        ApplyProtectionState(*knownProtection);
    } else {
        ApplyProtectionState();
    }
    // Off the desktop texture, the driver waits for each frame to be reported
    // consumed and overlays show through their peer windows.
    if (Pipelines::DrawPipeline* draw = builder_->GetDrawPipeline())
        draw->SetKzrdRendering(gameWindows_->IsFullscreen(&captureDesktop_));
    return true;
}

bool DVRManager::IsDesktopPipelineNeeded() const {
    // Any one of these users keeps the desktop pipeline alive. A pending instant replay does not
    // count, nor does a toast shown through the overlay window. A new user of the pipeline needs a
    // condition here, or the next idle check stops the pipeline under it.
    return captureRunning_ || (instantReplayOn_ && !instantReplayPending_) ||
           (toastTimer_ != 0 && toastThroughTexture_) || (toolbar_ && toolbarInGame_) || pendingScreenshots_ > 0 ||
           (inGameUi_ && inGameUi_->State() == InGameUiStates::kThroughTexture) ||
           performanceUiState_ == kPerformanceUiComposed;
}

void DVRManager::StopDesktopPipelineIfIdle() {
    // Callers clear their own flag or timer before they call this, otherwise they count as a user
    // and the pipeline stays up.
    if (!desktopPipelineRunning_ || IsDesktopPipelineNeeded()) return;
    if (builder_) builder_->StopDesktopPipeline();
    desktopPipelineRunning_ = false;
}

void DVRManager::PublishRecording(bool on) {
    if (sharedMemory_ && sharedMemory_->View()) {
        auto* block = static_cast<SharedBlockLayout*>(sharedMemory_->View());
        block->recordingActive = on ? 1 : 0;
        // Switching off also zeroes the seconds and the bit rate, so nothing from the finished
        // capture stays on display. Streams end through here too.
        if (!on) {
            block->captureSeconds = 0;
            block->streamBitRateKbps = 0;
        }
    }
    SettingsMessages::Post(DVR_MSG_STATE_CHANGED, 0, 0);
}

void DVRManager::StartCapturing() {
    Configurations* settings = ServiceLocator::GetConfigurations();
    // A region capture follows the window stored last: a desktop pipeline
    // that already runs takes it up again from the settings.
    if (settings->IsRegionCaptureMode()) {
        if (HWND window = ServiceLocator::GetEventManager()->GetWindowHandle()) {
            PostMessageW(window, DVR_CONFIGCHANGED, 0, 0);
        }
    }
    if (ServiceLocator::GetSystemServices()->GetDvrMode() != 2) {
        Logger::LogError(kComponent, "Can't start capturing. DVR runs only for rendering.");
        return;
    }
    if (!EnsurePreloaded()) return;
    if (CheckProtectedContent(DVR_CMD_REC_START)) {
        Logger::LogError(kComponent, "Can't start capturing. Protected desktop content");
        return;
    }
    const std::u16string folder = MakeCaptureFolder(settings->GetCaptureFileOutput(), u"");
    // An empty folder name means that the folder could not be made; the disk check and its toast
    // are then skipped.
    if (folder.empty() || CheckDiskSpace(folder)) {
        Logger::LogError(kComponent, "Can't start capturing. Not enough disk space");
        return;
    }
    // The check above found the desktop unprotected: the desktop pipeline's
    // start applies that answer.
    const int32_t unprotected = 0;
    if (!EnsureDesktopPipeline(&unprotected)) return;
    // Can come after the desktop pipeline's start, because a running capture already has that
    // pipeline up and the call above changed nothing.
    if (captureRunning_) {
        Logger::LogError(kComponent, "Ignoring start capturing request. Already in progress");
        return;
    }
    const CaptureProfile profile = settings->GetCaptureProfile(0);
    // A frame rate code of -1 marks a profile that could not be read. The desktop pipeline was
    // started above, so this exit and those below run the idle check.
    if (profile.frameRateCode == -1) {
        Logger::LogError(kComponent, "Can't start capturing. Failed to get capturing profile");
        StopDesktopPipelineIfIdle();
        return;
    }
    EncoderCaps caps;
    // When the encoder's limits cannot be read, null is passed on rather than a structure holding
    // nothing but defaults.
    const bool known = builder_->GetEncoderCaps(captureDesktop_, profile.encoderType, &caps) == 0;
    const EncoderConfig config =
        BuildEncoderConfig(profile, captureDesktop_.width, captureDesktop_.height, known ? &caps : nullptr);
    OutputTarget target;
    target.kind = OutputTarget::File;
    target.serviceId = 8;
    target.filePath = MakeOutputFileName(folder, u"", u"mp4");
    // Remembered for StopCapturing: when instant replay keeps the capture running, just the file
    // output is closed and the path is taken from here.
    recordingPath_ = target.filePath;
    // The microphone's own track goes to an audio file beside the video.
    micPassthroughAtStart_ = settings->GetMicPassthroughEnabled();
    if (micPassthroughAtStart_) target.secondFilePath = MakeOutputFileName(folder, u"", u"m4a");
    // A missing video name, or a missing audio name when the microphone has its own track, counts
    // as a failed start without asking the builder.
    int32_t result = target.filePath.empty() || (micPassthroughAtStart_ && target.secondFilePath.empty())
                         ? -1
                         : builder_->StartCapturingPipeline(config, target);
    if (result != 0) {
        Logger::LogError(kComponent, "Can't start capturing. Failed to start capturing pipline %d", result);
        builder_->StopCapturingPipeline();
        StopDesktopPipelineIfIdle();
        return;
    }
    // Starting the pipeline does not yet write the file; the output is enabled in this second
    // step, and a failure here takes the capture down again.
    result = builder_->SetOutput(target, true);
    if (result != 0) {
        builder_->StopCapturingPipeline();
        Logger::LogError(kComponent, "Failed to enable capturing pipline output %d", result);
        StopDesktopPipelineIfIdle();
        return;
    }
    // Set only when both steps have worked, and before the toast below: showing a toast may run
    // the idle check, which would otherwise find no user of the desktop pipeline.
    captureRunning_ = true;
    captureKind_ = OutputTarget::File;
    captureService_ = target.serviceId;
    StartRecordTimer();
    StartDiskCheckTimer();
    Logger::LogDebug(kComponent, "Capturing has been started on desktop %s", ToUtf8(captureDesktop_.name).c_str());
    if (HWND window = ServiceLocator::GetEventManager()->GetWindowHandle()) {
        PostMessageW(window, DVR_EVENT_TOGGLE_PUSHTOTALK, 0, 0);
    }
    ServiceLocator::GetSystemServices()->SendLedCubeCommand(kRecordingClip, kLedCubePlay, true);
    settingsMessages_->SendUsageEvent(UsageKind::RecordingStarted, 0, &captureDesktop_, gameWindows_.get(),
                                      sharedMemory_.get());
    PublishRecording(true);
    ShowToast(kRecordingImage, 150, u"");
}

void DVRManager::ToggleRecording() {
    Logger::LogDebug(kComponent, "Toggle Recording request received");
    // The recording command leaves a running stream alone; StopCapturing itself would end either
    // kind.
    if (captureRunning_ && captureKind_ == OutputTarget::Stream) return;
    if (captureRunning_) {
        StopCapturing();
    } else {
        StartCapturing();
    }
}

bool DVRManager::CheckProtectedContent(uint32_t commandId) {
    // True means that the capture is refused. With no preloaded desktop there is nothing to ask
    // about, so that is refused as well, without a toast.
    if (preloadedDesktops_.empty()) return true;
    const int32_t state = gameWindows_->IsProtectedDesktop(&preloadedDesktops_.front());
    if (state == 0) return false;
    Logger::LogDebug(kComponent, "%s refused on desktop %s: capture state %d", NameOfEvent(commandId),
                     ToUtf8(preloadedDesktops_.front().name).c_str(), static_cast<int>(state));
    // The command decides whose title the toast carries; commands not named here get title 102.
    const int32_t title = commandId == DVR_CMD_STILL_CAP       ? 108
                          : commandId == DVR_CMD_REC_START     ? kRecordingTitle
                          : commandId == DVR_CMD_TOGGLE_STREAM ? kStreamingTitle
                                                               : 102;
    // States -1, 3 and 4 have a text of their own. Any other state but 0 is refused as well, with
    // just the title.
    const uint32_t text = state == -1  ? kNotAllowedText
                          : state == 3 ? kProtectedText
                          : state == 4 ? kCompositionOffText
                                       : 0;
    ShowToast(kWarningImage, title, text != 0 ? LocalString(text) : std::u16string());
    return true;
}

bool DVRManager::CheckDiskSpace(const std::u16string& folder) {
    // True means too little room: 399 MB is refused and 400 MB is enough.
    if (GetFreeDiskSpaceMB(folder) >= kStartFreeMB) return false;
    // The first two characters of the folder name the drive: \"C:\\Videos\" puts \"C:\" into the
    // text.
    ShowToast(kWarningImage, kRecordingTitle, FillText(LocalString(160), folder.substr(0, 2)));
    return true;
}

void DVRManager::ToggleStreaming() {
    Logger::LogDebug(kComponent, "Toggle Streaming request received");
    // A recording is left alone by stream requests.
    if (!ServiceLocator::GetConfigurations()->GetOverrideSOption()) return;
    if (captureRunning_ && captureKind_ != OutputTarget::Stream) return;
    if (captureRunning_) {
        StopCapturing();
    } else {
        StartStreaming(false);
    }
}

void DVRManager::OnStopStreamingRequest() {
    Logger::LogDebug(kComponent, "Stop Streaming request received");
    // Ends nothing but a stream, so a stop request that arrives during a recording leaves the
    // recording running.
    if (ServiceLocator::GetConfigurations()->GetOverrideSOption() && captureRunning_ &&
        captureKind_ == OutputTarget::Stream) {
        StopCapturing();
    }
    TrimMemory();
}

void DVRManager::StartStreaming(bool connectionFetched) {
    if (!EnsurePreloaded()) return;
    if (ServiceLocator::GetSystemServices()->GetDvrMode() != 2) {
        Logger::LogError(kComponent, "Can't start streaming. DVR runs only for rendering.");
        return;
    }
    if (CheckProtectedContent(DVR_CMD_TOGGLE_STREAM)) {
        Logger::LogError(kComponent, "Can't start streaming. Protected desktop content");
        return;
    }
    Configurations* settings = ServiceLocator::GetConfigurations();
    const int32_t service = settings->GetStreamingService();
    // Checked before the desktop pipeline is started, so this exit has nothing to undo; the same
    // goes for the helper launch and the connection test below.
    if (service == kNoStreamingService) {
        Logger::LogError(kComponent, "Can't start streaming. No streaming service is chosen");
        ShowToastString(kWarningImage, kStreamingTitle, 164);
        return;
    }
    // These services' helper programs fetch the stream key first and answer
    // with DVR_EVENT_STREAM_CONNECTION, which comes back here.
    if (!connectionFetched && (service == 3 || service == 6 || service == 7)) {
        settings->LaunchStreamConnectionClient(service);
        return;
    }
    DWORD flags = 0;
    // Tells whether the machine has a connection at all, not whether the streaming service can be
    // reached; that shows when the pipeline starts.
    if (!InternetGetConnectedState(&flags, 0)) {
        Logger::LogError(kComponent, "Can't start streaming. No Internet connection");
        ShowToastString(kWarningImage, kStreamingTitle, 158);
        return;
    }
    const int32_t unprotected = 0; // as the check above found it
    if (!EnsureDesktopPipeline(&unprotected)) return;
    if (captureRunning_) {
        Logger::LogError(kComponent, "Ignoring start capturing request. Already in progress");
        return;
    }
    if (instantReplayOn_) {
        // The stream takes the capture over: instant replay waits for its end.
        const int32_t stopped = instantReplayPending_ ? 0 : builder_->StopCapturingPipeline();
        if (stopped != 0) {
            Logger::LogError(kComponent, "Failed to stop instant replay pipeline");
        } else {
            // The running flags are cleared but the user's setting is left on, which is what lets
            // StopCapturing bring the replay back afterwards.
            instantReplayOn_ = false;
            instantReplayPending_ = false;
            PublishInstantReplay(false);
        }
    }
    // Streams use profile 2, where recordings use profile 0.
    const CaptureProfile profile = settings->GetCaptureProfile(2);
    if (profile.frameRateCode == -1) {
        Logger::LogError(kComponent, "Can't start capturing. Failed to get capturing profile");
        StopDesktopPipelineIfIdle();
        return;
    }
    EncoderCaps caps;
    const bool known = builder_->GetEncoderCaps(captureDesktop_, profile.encoderType, &caps) == 0;
    EncoderConfig config =
        BuildEncoderConfig(profile, captureDesktop_.width, captureDesktop_.height, known ? &caps : nullptr);
    OutputTarget target;
    target.kind = OutputTarget::Stream;
    target.serviceId = service;
    target.streamAddress = settings->GetStreamingUrl(service);
    if (settings->GetStreamingArchiveEnabled()) {
        const std::u16string folder = MakeCaptureFolder(settings->GetCaptureFileOutput(), u"");
        // Without an archive the file path stays empty and the target has just the stream address.
        // Service 5 archives to mkv, the others to mp4.
        if (!folder.empty()) target.filePath = MakeOutputFileName(folder, u"Stream", service == 5 ? u"mkv" : u"mp4");
        StartDiskCheckTimer();
    }
    archivePath_ = target.filePath;
    if (service == 5) {
        // Set after the configuration is built, so these values replace what the profile gave for
        // the audio.
        config.ftlStream = 1;
        config.audioCodecId = 86077;
        config.audioSampleRate = 48000;
    }
    // Video and audio together, in bits per second, widened before the sum. 6000000 and 128000
    // give 6128000, published below as 6128 kbps and compared with the measured rate by the record
    // timer.
    streamBitRate_ = int64_t(config.bitRate) + config.audioBitRate;
    // An empty address counts as a failed start and takes the same cleanup path.
    int32_t result = target.streamAddress.empty() ? -1 : builder_->StartCapturingPipeline(config, target);
    if (result == 0) result = builder_->SetOutput(target, true);
    if (result != 0) {
        Logger::LogError(kComponent, "Can't start capturing. Failed to start capturing pipline %d", result);
        builder_->StopCapturingPipeline();
        StopDiskCheckTimer();
        // A failed start uses the cleanup of a finished stream: it ends the chat, removes the LED
        // clip and clears the active flag. OnStreamStopped must therefore cope with parts that
        // were never started.
        OnStreamStopped(service);
        StopDesktopPipelineIfIdle();
        return;
    }
    captureRunning_ = true;
    captureKind_ = OutputTarget::Stream;
    captureService_ = service;
    // Holds instant replay off while the stream has the capture; StopCapturing lifts it.
    instantReplayBlocked_ = true;
    Logger::LogDebug(kComponent, "Capturing has been started on desktop %s", ToUtf8(captureDesktop_.name).c_str());
    if (HWND window = ServiceLocator::GetEventManager()->GetWindowHandle()) {
        PostMessageW(window, DVR_EVENT_TOGGLE_PUSHTOTALK, 0, 0);
    }
    StartRecordTimer();
    ApplyChatSetting(service);
    ServiceLocator::GetSystemServices()->SendLedCubeCommand(kStreamClip, kLedCubePlay, true);
    settingsMessages_->SendUsageEvent(UsageKind::StreamStarted, 0, &captureDesktop_, gameWindows_.get(),
                                      sharedMemory_.get());
    if (sharedMemory_ && sharedMemory_->View()) {
        SharedBlockLayout* block = sharedMemory_->Block();
        block->streamingService = service;
        block->streamingActive = 1;
        block->streamBitRateKbps = static_cast<int32_t>(streamBitRate_ / 1000);
    }
    SettingsMessages::Post(DVR_MSG_STATE_CHANGED, 0, 0);
    if (const StreamingServiceCard* card = CardOfService(service)) ShowToast(card->image, 153, card->name);
}

void DVRManager::OnStreamStopped(int32_t service) {
    StopChat();
    Configurations* settings = ServiceLocator::GetConfigurations();
    // Service 6 has a second helper call for the end of a stream, the counterpart of fetching its
    // key at the start.
    if (service == 6) settings->LaunchStreamConnectionDelete();
    ServiceLocator::GetSystemServices()->SendLedCubeCommand(kStreamClip, kLedCubeRemove, false);
    if (sharedMemory_ && sharedMemory_->View()) sharedMemory_->Block()->streamingActive = 0;
    SettingsMessages::Post(DVR_MSG_STATE_CHANGED, 0, 0);
    if (const StreamingServiceCard* card = CardOfService(service)) ShowToast(card->image, 152, u"");
    SettingsMessages::Post(WMQK_DVR_GALLERY_SCAN, 0, 0);
    TrimMemory();
}

void DVRManager::ShowToast(int32_t image, int32_t title, const std::u16string& text) {
    ShowToastFor(image, title, text, ServiceLocator::GetConfigurations()->GetInt(Configurations::kToastDuration));
}

void DVRManager::ShowToastString(int32_t image, int32_t title, uint32_t textId) {
    ShowToast(image, title, LocalString(textId));
}

void DVRManager::ShowToastFor(int32_t image, int32_t title, const std::u16string& text, int32_t seconds) {
    // Once the exit command has come, no toast may start a desktop pipeline again.
    if (stopping_) return;
    Pipelines::DrawPipeline* draw = builder_ ? builder_->GetDrawPipeline() : nullptr;
    if (!draw || (!desktopPipelineRunning_ && preloadedDesktops_.empty())) {
        Logger::LogError(kComponent, "Failed to get desktop to display toast");
        return;
    }
    const DesktopInfo desktop = desktopPipelineRunning_ ? captureDesktop_ : preloadedDesktops_.front();
    // The full-screen question gets a copy, and IsCapturable is then asked of that copy; the
    // desktop chosen for the toast stays as it was.
    DesktopInfo probe = desktop;
    bool throughTexture = false;
    // Over a full-screen desktop that can be captured, the toast is drawn into the desktop's
    // texture, which needs the desktop pipeline running. In other cases it goes to the overlay
    // window.
    if (gameWindows_->IsFullscreen(&probe) && probe.IsCapturable()) throughTexture = EnsureDesktopPipeline();
    // A desktop pipeline that could not start leaves the card to the
    // overlay program's window rather than dropping it.
    if (!throughTexture) draw->SetKzrdRendering(false);
    // One 64-bit number carries the title in its upper half and the picture in its lower: title
    // 150 and picture 107 give 644245094507. The casts through uint32_t keep a negative picture id
    // from filling the upper half with ones.
    draw->ShowToast(throughTexture ? captureDesktop_ : desktop, uint64_t(uint32_t(title)) << 32 | uint32_t(image),
                    text);
    toastThroughTexture_ = throughTexture;
    // A new toast replaces the one on show, so its time starts afresh.
    StopTimer(&toastTimer_);
    // At least one second, even when the setting is 0 or negative.
    toastTimer_ = StartTimer(static_cast<UINT>(std::max(seconds, 1)) * 1000, "toast");
    // The toast just replaced may have been the last one to need the texture.
    if (!throughTexture) StopDesktopPipelineIfIdle();
}

void DVRManager::OnToastTimer() {
    if (Pipelines::DrawPipeline* draw = builder_ ? builder_->GetDrawPipeline() : nullptr) draw->HideToast();
    // The timer and the texture flag count as a user of the desktop pipeline, so both are cleared
    // before the idle check.
    StopTimer(&toastTimer_);
    toastThroughTexture_ = false;
    StopDesktopPipelineIfIdle();
}

uint32_t DVRManager::StartTimer(UINT periodMs, const char* name) {
    EventManager* events = ServiceLocator::GetEventManager();
    uint32_t id = 0;
    // 0 is the answer for a timer that could not be made, the same value that means not running,
    // so callers store the result without a check.
    if (events->CreateTimerEvent(periodMs, &id) != 0 || id == 0) {
        Logger::LogError(kComponent, "Failed to create the %s timer", name);
        return 0;
    }
    events->RegisterForEvent(kComponent, id, this);
    return id;
}

void DVRManager::StopTimer(uint32_t* id) {
    if (*id == 0) return;
    EventManager* events = ServiceLocator::GetEventManager();
    events->UnregisterForEvent(kComponent, *id, this);
    // The subscription goes first, then the timer. The id is set to 0 afterwards, so a second stop
    // does nothing and OnEvent no longer matches it.
    events->KillTimerEvent(*id);
    *id = 0;
}

void DVRManager::StartDiskCheckTimer() {
    // One timer serves recordings, stream archives and instant replay, so a second start keeps the
    // one that is running.
    if (diskCheckTimer_ != 0) return;
    const int32_t period = ServiceLocator::GetConfigurations()->GetCheckDiskSpaceInterval();
    // The setting is handed on as milliseconds and raised to at least 1.
    diskCheckTimer_ = StartTimer(static_cast<UINT>(std::max(period, 1)), "disk check");
}

void DVRManager::StopDiskCheckTimer() { StopTimer(&diskCheckTimer_); }

void DVRManager::StartRecordTimer() {
    if (recordTimer_ == 0) recordTimer_ = StartTimer(1000, "record");
    // The start time is set anew even if the timer was already running.
    captureStart_ = GetTickCount64();
    // Counting the start as the last toast keeps the bandwidth warning back for the first 30
    // seconds of a stream.
    lastBandwidthToast_ = captureStart_ / 1000;
    ServiceLocator::GetPipelineStatistics()->SetValue(PipelineStatistics::kRecordSeconds, 0);
}

bool DVRManager::IsStreamBandwidthLow(double queueFill, int64_t streamBitRate, int64_t queueBytesPerSecond) {
    // Low means that the queue is more than 80% full and less than 80% of the needed rate gets
    // out. For 6000000 bits per second the limit is 4800000: 500000 bytes are 4000000 bits, which
    // is low once the queue passes 0.8. A fill of exactly 0.8 is not.
    return queueFill > 0.8 && static_cast<double>(streamBitRate) * 0.8 > static_cast<double>(queueBytesPerSecond * 8);
}

bool DVRManager::IsBandwidthToastDue(uint64_t nowSeconds, uint64_t lastToastSeconds) {
    // A toast at second 100 allows the next from second 130 on.
    return nowSeconds >= lastToastSeconds + 30;
}

void DVRManager::StopRecordTimer() {
    ServiceLocator::GetPipelineStatistics()->SetValue(PipelineStatistics::kRecordSeconds, 0);
    StopTimer(&recordTimer_);
}

void DVRManager::OnRecordTimer() {
    const int32_t elapsed = static_cast<int32_t>((GetTickCount64() - captureStart_) / 1000);
    PipelineStatistics* statistics = ServiceLocator::GetPipelineStatistics();
    statistics->SetValue(PipelineStatistics::kRecordSeconds, elapsed);
    if (HWND window = ServiceLocator::GetEventManager()->GetWindowHandle()) {
        PostMessageW(window, DVR_EVENT_RECORD_TIMER_UPDATE, 0, 0);
    }
    // Bytes per second, hence the factor 8 wherever it is compared or shown as bits.
    const int64_t carried = static_cast<int64_t>(statistics->GetValue9());
    if (captureKind_ == OutputTarget::Stream &&
        IsStreamBandwidthLow(statistics->GetDouble(), streamBitRate_, carried)) {
        Logger::LogDebug(kComponent, "Low streaming bandwidth, required %d actual %d",
                         static_cast<int>(streamBitRate_ / 1000), static_cast<int>(carried * 8 / 1000));
        const uint64_t now = GetTickCount64() / 1000;
        if (IsBandwidthToastDue(now, lastBandwidthToast_)) {
            ShowToast(108, 169, u"");
            lastBandwidthToast_ = now;
        }
    }
    if (sharedMemory_ && sharedMemory_->View()) {
        auto* block = static_cast<SharedBlockLayout*>(sharedMemory_->View());
        block->captureSeconds = elapsed;
        // The measured rate takes the place of the configured one that StartStreaming published:
        // 500000 bytes per second show as 4000 kbps.
        block->streamBitRateKbps = static_cast<int32_t>(static_cast<int64_t>(statistics->GetValue9()) * 8 / 1000);
        SettingsMessages::Post(DVR_MSG_STATE_CHANGED, 0, 0);
    }
}

void DVRManager::OnDiskCheckTimer() {
    Configurations* settings = ServiceLocator::GetConfigurations();
    const std::u16string folder = MakeCaptureFolder(settings->GetCaptureFileOutput(), u"");
    // A negative setting is raised to 0 first; turned into an unsigned number as it is, it would
    // become a huge limit that no drive could meet.
    if (GetFreeDiskSpaceMB(folder) >= static_cast<uint32_t>(std::max(0, settings->GetMinFreeMB()))) return;
    if (instantReplayOn_ && !instantReplayPending_) {
        StopInstantReplay(true, true);
        // Must happen before StopCapturing below, which applies the replay setting again and would
        // otherwise restart the replay on the full drive.
        settings->SetInstantReplayEnabled(false);
    }
    if (!captureRunning_) return;
    if (captureKind_ != OutputTarget::Stream) {
        StopCapturing(true);
        return;
    }
    // A stream goes on; only its archive ends.
    Logger::LogDebug(kComponent, "Stream archiving stop request received");
    // Held while the archive is closed, so that IsBusy reports work in progress to another thread.
    EnterCriticalSection(&lock_);
    if (builder_) builder_->StopFileOutputs();
    LeaveCriticalSection(&lock_);
    settings->ClearStreamingArchiveEnabled();
    // Replay was stopped above and the archive is closed, so nothing is left that fills the drive.
    StopDiskCheckTimer();
    Logger::LogDebug(kComponent, "Stream archiving stopped. Low disk.");
    ShowToast(kWarningImage, 167, archivePath_);
}

void DVRManager::StopCapturing(bool lowDisk) {
    ScopeTimer timer(kComponent, "Capturing stop request received");
    // Without a running capture only this part is skipped; the idle check, the reset of the region
    // mode and the memory trim at the end still run.
    if (!captureRunning_) {
        Logger::LogError(kComponent, "Ignoring stop capturing request. Capturing is not in progress.");
    } else {
        OutputTarget last;
        // Held while the file is finished: the heartbeat sees a busy host,
        // not a hung one. Instant replay running beside a recording keeps
        // the capture: only the file ends.
        EnterCriticalSection(&lock_);
        // Worked out before any flag changes. A stream does not qualify, because it has the
        // capture to itself.
        const bool keepCapture = instantReplayOn_ && !instantReplayPending_ && captureKind_ == OutputTarget::File;
        int32_t result = 0;
        if (builder_ && keepCapture) {
            last.filePath = recordingPath_;
            OutputTarget file;
            file.kind = OutputTarget::File;
            // Turns off the file output and leaves the capture pipeline running for the replay.
            // This call reports no path, so the one remembered at the start was put into the
            // result above.
            result = builder_->SetOutput(file, false);
        } else if (builder_) {
            result = builder_->StopCapturingPipeline(&last);
        }
        LeaveCriticalSection(&lock_);
        // Cleared as soon as the files are done, so that the toasts and idle checks further down
        // no longer count this capture as a user.
        captureRunning_ = false;
        const auto elapsed = static_cast<int32_t>((GetTickCount64() - captureStart_) / 1000);
        StopRecordTimer();
        StopDiskCheckTimer();
        Logger::LogDebug(kComponent, "Capturing stopped for desktop %s%s", ToUtf8(captureDesktop_.name).c_str(),
                         lowDisk ? ": not enough disk space" : "");
        // Saved before the kind is reset in the next line; the rest of the cleanup still has to
        // know which kind has ended.
        const bool stream = captureKind_ == OutputTarget::Stream;
        captureKind_ = OutputTarget::None;
        instantReplayBlocked_ = false;
        // Only a finished file is announced as saved.
        if (result != 0) {
            Logger::LogError(kComponent, "Failed to stop capturing pipline %d", result);
        } else if (!stream) {
            Logger::LogDebug(kComponent, "Recording saved %s", ToUtf8(last.filePath).c_str());
            SettingsMessages::Post(WMQK_DVR_GALLERY_SCAN, 0, 0);
            // Text 165 says the recording ended for lack of room, 151 that it ended normally; both
            // carry the file's path.
            ShowToast(kRecordingImage, lowDisk ? 165 : 151, last.filePath);
        }
        if (stream) OnStreamStopped(captureService_);
        settingsMessages_->SendUsageEvent(stream ? UsageKind::StreamStopped : UsageKind::RecordingStopped, elapsed,
                                          &captureDesktop_, gameWindows_.get(), sharedMemory_.get());
        if (!stream) ServiceLocator::GetSystemServices()->SendLedCubeCommand(kRecordingClip, kLedCubeRemove, false);
        if (HWND window = ServiceLocator::GetEventManager()->GetWindowHandle()) {
            PostMessageW(window, DVR_EVENT_TOGGLE_PUSHTOTALK, 0, 0);
            PostMessageW(window, DVR_EVENT_RECORD_TIMER_UPDATE, 0, 0);
        }
        PublishRecording(false);
        // Instant replay comes back after a stream that blocked it.
        if (!stopping_) ApplyInstantReplaySetting();
        // The disk check was stopped with the capture above, but a running replay still writes to
        // the drive and needs it.
        if (instantReplayOn_ && !instantReplayPending_) StartDiskCheckTimer();
    }
    StopDesktopPipelineIfIdle();
    // Whatever stopped, the next capture is a whole desktop unless a region
    // is asked for again.
    Configurations* settings = ServiceLocator::GetConfigurations();
    if (settings->IsRegionCaptureMode()) settings->SetRegionCaptureMode(false);
    regionCaptureAsked_ = false;
    TrimMemory();
}

void DVRManager::OnExitCommand() {
    // Set first: it keeps StopCapturing from starting instant replay again and suppresses the
    // toasts of the stops below.
    stopping_ = true;
    if (toolbar_) HideToolbar(false);
    // The game gets its input back before the host goes.
    if (inGameUi_->State() == InGameUiStates::kThroughTexture) inGameUi_->HideWithKzrd(false);
    if (performanceUiState_ != kPerformanceUiHidden) HidePerformanceUi();
    StopPerformanceLoggingIfAsked();
    if (captureRunning_) StopCapturing();
    if (instantReplayOn_ && !instantReplayPending_) StopInstantReplay(true, false);
    // Just the flag is cleared; ReleasePipelines stops the desktop pipeline without looking at it.
    desktopPipelineRunning_ = false;
}

void DVRManager::OnPipelineError() {
    Logger::LogError(kComponent, "Pipeline reported critical error, stop all recording");
    StopCapturing();
    // Comes second, because StopCapturing keeps a running replay alive and may even start one
    // again from the setting.
    StopInstantReplay(true, false);
}

int32_t DVRManager::OnQueryEndSession() {
    ScopeTimer timer(kComponent, "OnQueryEndSession");
    if (captureRunning_) {
        // The files are finished here, not by the stop posted below: on a
        // restart the main thread may never get to it.
        EnterCriticalSection(&lock_);
        const int32_t closed = builder_ ? builder_->StopFileOutputs() : 0;
        LeaveCriticalSection(&lock_);
        if (closed != 0) Logger::LogError(kComponent, "Failed to close the file outputs %d", closed);
        if (HWND window = ServiceLocator::GetEventManager()->GetWindowHandle()) {
            // The running flag is still set, so the posted command goes through the whole of
            // StopCapturing if the main thread gets to it.
            PostMessageW(window, DVR_CMD_REC_STOP, 0, 0);
        }
    }
    // A nonzero answer to this message lets the session end go ahead.
    return 1;
}

void DVRManager::TrimMemory() {
    if (ServiceLocator::GetConfigurations()->GetTrimMemory()) {
        // Passing -1 for both sizes asks Windows to take as many pages as it can out of the
        // working set. They come back as they are touched, so this fits the end of an operation
        // better than the middle of a capture.
        SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
    }
}

} // namespace Core
