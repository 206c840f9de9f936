#pragma once
// The recorder controller: every hotkey, command, toolbar button, pipeline
// notice and system event reaches it as an event on the main thread, and it
// turns them into actions on the pipelines. Pipeline threads never call it;
// they post or send events to the event window. A command it cannot carry
// out is refused with its log line, never reported as done.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <windows.h>

#include "core/Configurations.h"
#include "core/DesktopInfo.h"
#include "core/EventManagerClient.h"
#include "control/InGameUiStates.h"
#include "control/RegionCaptureRequests.h"

namespace Pipelines {
class PerfMonUiPip;
class PipelineBuilder;
} // namespace Pipelines

namespace Core {

class DVRChatPanel;
class DVRSharedMemory;
class DVRToolBar;
class FullScreenWindow;
struct ToolbarButtonDesc;
class GameWindowServices;
class SettingsMessages;

class DVRManager final : public EventManagerClient {
public:
    DVRManager();
    ~DVRManager();

    // 0 on success, -1 when recording is off or impossible here, else the
    // event manager's subscription error.
    int32_t Initialize();
    // 1 for WM_QUERYENDSESSION (the session may end), 0 for every other event.
    int32_t OnEvent(const EventArgs* args) override;
    // Closes the files of a running capture; also called from the watchdog's
    // restart on a thread of its own. Returns 1.
    int32_t OnQueryEndSession();

    // Non-blocking probe of the controller's lock, leaving it as found: true
    // while another thread holds it (finishing a file).
    bool IsBusy();
    // Ends the draw pipeline and frees the device sets; the entry calls it on
    // the main thread once the event loop is over, while the OpenCL
    // implementation is still whole.
    void ReleasePipelines();
    CRITICAL_SECTION* Lock() { return &lock_; }

    // The capture flags the hotkey manager reads for push-to-talk.
    bool IsCaptureInProgress() const { return captureRunning_.load(); }
    bool IsInstantReplayRunning() const { return instantReplayOn_.load(); }
    bool IsInstantReplayStarting() const { return instantReplayPending_.load(); }
    bool IsPreloaded() const { return preloaded_; }

    // The toolbar's two pages as the host's state and settings now make them.
    std::vector<ToolbarButtonDesc> BuildMainButtons();
    std::vector<ToolbarButtonDesc> BuildSettingsButtons();
    int32_t LastRecorderMode() const { return lastRecorderMode_; }

    // The desktops preloading keeps: the first of each GPU that can record,
    // in topology order.
    static std::vector<DesktopInfo> SelectPreloadDesktops(const std::vector<DesktopInfo>& desktops,
                                                          const std::function<bool(int32_t gpu)>& canRecord);
    // The event ids the controller subscribes to, in dispatch order.
    static const std::vector<uint32_t>& SubscribedEvents();
    // Log name of a desktop's capture state.
    static const char* CaptureStateName(int32_t state);
    // A stream falls behind when its output queue is more than 80 % full and
    // carries less than 80 % of the stream's bit rate (bytes a second).
    static bool IsStreamBandwidthLow(double queueFill, int64_t streamBitRate, int64_t queueBytesPerSecond);
    // The low-bandwidth toast shows at most once in 30 s, counted from the
    // capture's start.
    static bool IsBandwidthToastDue(uint64_t nowSeconds, uint64_t lastToastSeconds);

private:
    void Preload();
    int32_t PreloadPipelines();
    bool EnsurePreloaded();
    void StartCapturing();
    // The recording hotkey and the toolbar's record button: stop what
    // records, else start.
    void ToggleRecording();
    // lowDisk: the disk-check timer found the capture folder's drive full.
    void StopCapturing(bool lowDisk = false);
    // One timer for every capture that writes a file; a start does nothing
    // while it runs.
    void StartDiskCheckTimer();
    void StopDiskCheckTimer();
    void OnDiskCheckTimer();
    // A one-second tick while a capture runs: the elapsed time for the
    // settings application (shared block) and for the toolbar.
    void StartRecordTimer();
    // A timer of the event manager dispatched to the controller: its id, 0
    // when it could not be made.
    uint32_t StartTimer(UINT periodMs, const char* name);
    void StopTimer(uint32_t* id);
    void StopRecordTimer();
    void OnRecordTimer();
    // A toast of a picture id, a title's string id and an optional text for
    // ToastDuration seconds.
    void ShowToast(int32_t image, int32_t title, const std::u16string& text);
    // The same for the given seconds. Over a capturable full-screen game the
    // card is drawn into the desktop texture (the desktop pipeline starts
    // for it); elsewhere it goes to the overlay program's window, so no
    // pipeline needs to run for it.
    void ShowToastFor(int32_t image, int32_t title, const std::u16string& text, int32_t seconds);
    void OnToastTimer();
    // A toast whose text is a localised string.
    void ShowToastString(int32_t image, int32_t title, uint32_t textId);
    // The desktop pipeline on the first recording desktop, started when it
    // does not run yet: true when it runs. A caller that has just asked the
    // desktop's protection state passes its answer, which the start then
    // applies without asking the display library again.
    bool EnsureDesktopPipeline(const int32_t* knownProtection = nullptr);
    // Whether a capture or a toast drawn into the desktop texture still uses
    // the desktop pipeline.
    bool IsDesktopPipelineNeeded() const;
    void StopDesktopPipelineIfIdle();
    // True (refused, with its toast) when the capture folder's drive has
    // less room than a recording needs to start.
    bool CheckDiskSpace(const std::u16string& folder);
    // The recording byte of the shared block, and the settings application told.
    void PublishRecording(bool on);
    // True (refused) when the capture desktop may not be recorded: protected
    // content, or desktop recording off with no full-screen game.
    bool CheckProtectedContent(uint32_t commandId);
    // Private pictures and muted desktop sound while the current desktop
    // shows protected content (or its state cannot be read), else neither.
    // Returns the protection state asked (0 with no desktop or no builder).
    int32_t ApplyProtectionState();
    // The same for a protection state already asked.
    void ApplyProtectionState(int32_t protection);
    // A display topology, mode or exclusive full-screen change: the current
    // desktop's record refreshed, the interfaces that cannot follow closed,
    // captures of a desktop that went stopped, instant replay restarted
    // when its desktop can no longer be captured the same way, and the
    // desktop texture rendering set to the full-screen state.
    void OnWmDisplayChanged();
    // DVR_CMD_TOGGLE_VY_PERF_RECORDING: the settings application toggles its
    // performance logging of the full-screen game on the current desktop.
    void TogglePerformanceLogging();
    // The settings application's performance panel over the game on the
    // current desktop: composed through the desktop texture, or on the
    // display's picture-in-picture plane where it has one; nothing over a
    // plain desktop.
    void ShowPerformanceUi();
    void ShowPerformanceUiWithKzrd(const DesktopInfo& desktop);
    void ShowPerformanceUiOnPip(const DesktopInfo& desktop);
    void HidePerformanceUi();
    // The desktop the performance panel goes on: the capture's, else the
    // first preloaded one; null without either.
    const DesktopInfo* PerformanceUiDesktop();
    // Once logging was asked for, every exit, suspend, session end and
    // display change that closes the interfaces tells the settings
    // application to stop it (the host cannot know whether it still runs).
    void StopPerformanceLoggingIfAsked();
    // A stream start; the flag says the service's helper program already
    // delivered the stream key.
    void StartStreaming(bool connectionFetched);
    void ToggleStreaming();
    void OnStopStreamingRequest();
    void OnStreamStopped(int32_t service);
    // The running stream's chat: started when the chat or the viewer count
    // is asked for, stopped otherwise; the interface tick runs while either
    // the chat or the toolbar needs it.
    void ApplyChatSetting(int32_t service);
    void StopChat();
    bool EnsureInterfaceTimer();
    void ReleaseInterfaceTimerIfUnused();
    // Instant replay: pending (wanted, waiting for a capturable desktop) or
    // running beside a recording on the same capture. tell: with a toast.
    void StartInstantReplay(bool tell);
    void StopInstantReplay(bool tell, bool lowDisk);
    void SaveInstantReplay();
    void OnInstantReplaySaved(const char16_t* path);
    // A still image of the recording desktop: from the desktop texture over
    // an exclusive full-screen game, else copied from the screen.
    void TakeScreenshot();
    // The screenshot element's answer: 0 or the system error code, and the
    // file's path (valid during the call).
    void OnScreenshotSaved(int32_t result, const char16_t* path);
    // Starts, stops or restarts instant replay as InstantReplayEnabled, the
    // block by a stream and its capture profile now say.
    void ApplyInstantReplaySetting();
    void PublishInstantReplay(bool on);
    void OnExitCommand();
    // The system suspends (PBT_APMSUSPEND), the session leaves (disconnect,
    // lock) or comes back (connect, unlock).
    void OnSuspend(WPARAM event);
    // DVR_CONFIGCHANGED: a new recorder mode ends the process (0) or every
    // capture (1); an unchanged one applies the instant-replay settings.
    void OnConfigurationChanged();
    void OnSessionChange(WPARAM event);
    // The toolbar, an in-game interface holding the game's input, a toast
    // and a running capture end.
    void EndInterfacesAndCapture();
    void StopDesktopPipeline();
    void OnPipelineError();
    // The in-game toolbar: drawn into a capturable full-screen game through
    // the desktop texture, else shown by the overlay program over the
    // desktop. keepDesktop: a capture operation follows at once.
    void ShowToolbar();
    void HideToolbar(bool keepDesktop);
    void ToggleToolbar();
    void RefreshToolbar();
    void OnToolbarButton(int32_t action);
    // The settings application's in-game interface (mode: InGameUiStates'
    // plain or region selection).
    void ToggleInGameUi(int32_t mode);
    // The table's hide before capture commands and after a desktop pipeline
    // error: the toolbar and the in-game interface close, when either shows.
    void HideToolbarAndInGameUi();
    // Whether the desktop in use (the capture's, else the first preloaded)
    // shows an exclusive full-screen game.
    bool IsExclusiveFullScreen();
    // The region picker's commands (kind: 1 recording, 2 stream).
    void StartRegionCapture(int32_t kind);
    void ToggleRegionCapture(int32_t kind);
    RegionCaptureFacts RegionFacts(int32_t kind);
    void OpenRegionPicker(int32_t kind);
    // Region-capture mode follows a game entering or leaving exclusive full
    // screen.
    void FollowExclusiveFullScreen();
    void CreateInGameUi();
    void TrimMemory();

    bool preloaded_ = false;
    std::atomic<bool> desktopPipelineRunning_{false};
    std::atomic<bool> captureRunning_{false};
    std::atomic<bool> instantReplayOn_{false};
    std::atomic<bool> instantReplayPending_{false};
    bool instantReplayBlocked_ = false;
    // Whether the running recording writes the microphone to a file of its
    // own: a later change of the setting applies to the next recording.
    bool micPassthroughAtStart_ = false;
    // What running instant replay was started with: a change restarts it.
    CaptureProfile instantReplayProfile_{-1, -1, -1, -1, 1, -1};
    bool instantReplayMicAtStart_ = false;
    // The running stream's video and audio bit rate, and when the
    // low-bandwidth toast last showed (seconds of the tick count).
    int64_t streamBitRate_ = 0;
    uint64_t lastBandwidthToast_ = 0;
    // The running recording's file, named again when it ends beside
    // instant replay (the capture and its target stay).
    std::u16string recordingPath_;
    // What the running capture is: a recording (0) or a stream (2), and the
    // stream's service.
    int32_t captureKind_ = -1;
    int32_t captureService_ = 8;
    int32_t lastCaptureState_ = 0;
    CRITICAL_SECTION lock_;
    // What the in-game interface's states ask of the controller.
    class InGameUiHost;
    std::unique_ptr<InGameUiHost> inGameUiHost_;
    std::unique_ptr<InGameUiStates> inGameUi_;
    // The desktop the in-game interface was opened on, held from its show
    // until a hide releases it.
    DesktopInfo uiDesktop_;
    bool uiDesktopHeld_ = false;
    // Performance panel states: hidden, composed through the desktop
    // texture, on the picture-in-picture plane.
    static constexpr int32_t kPerformanceUiHidden = 1;
    static constexpr int32_t kPerformanceUiComposed = 2;
    static constexpr int32_t kPerformanceUiOnPip = 3;
    int32_t performanceUiState_ = kPerformanceUiHidden;
    // The desktop the shown performance panel is on.
    DesktopInfo performanceUiDesktop_;
    // Made with the controller; the builder's draw pipeline and the preload
    // share it.
    std::shared_ptr<Pipelines::PerfMonUiPip> perfPip_;
    bool performanceLoggingAsked_ = false;
    int32_t lastRecorderMode_ = 0;
    std::shared_ptr<DVRSharedMemory> sharedMemory_;
    // Made by the first preload and attached to the draw pipeline; declared
    // before the builder so that it outlives it.
    std::unique_ptr<DVRChatPanel> chatPanel_;
    // Made once with the controller; its device sets and draw pipeline live
    // until the controller goes.
    std::unique_ptr<Pipelines::PipelineBuilder> builder_;
    std::unique_ptr<GameWindowServices> gameWindows_;
    std::unique_ptr<SettingsMessages> settingsMessages_;
    bool regionCaptureAsked_ = false;
    std::vector<DesktopInfo> preloadedDesktops_;
    DesktopInfo captureDesktop_;
    uint64_t captureStart_ = 0;
    uint32_t diskCheckTimer_ = 0;
    uint32_t recordTimer_ = 0;
    uint32_t toastTimer_ = 0;
    // The shown toast is drawn into the desktop texture and so keeps the
    // desktop pipeline running until it times out.
    bool toastThroughTexture_ = false;
    // Screenshot jobs handed to the pipeline builder and not answered yet:
    // they keep the desktop pipeline that serves them.
    int32_t pendingScreenshots_ = 0;
    // Set by the exit command: the captures it ends show no toasts.
    bool stopping_ = false;
    // The running stream's archive file, named in its low-disk toast.
    std::u16string archivePath_;
    std::unique_ptr<DVRToolBar> toolbar_;
    // The toolbar is drawn into the desktop texture (and so needs the
    // desktop pipeline), not shown by the overlay program's window.
    bool toolbarInGame_ = false;
    std::unique_ptr<FullScreenWindow> fullScreenWindow_;
    // The toolbar's and the chat panel's animation tick.
    uint32_t interfaceTimer_ = 0;
};

} // namespace Core
