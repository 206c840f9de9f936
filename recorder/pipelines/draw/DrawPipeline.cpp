#include "draw/DrawPipeline.h"

#include "draw/OverlayProgram.h"

#include "core/Configurations.h"
#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"
#include "core/base/Logger.h"
#include "core/base/PreciseTime.h"

namespace Pipelines {
namespace {

constexpr int kPipelineComponent = 7;
constexpr uint32_t kDisplayChange = 0x7E;

// The period the system granted, kept for every later start and for
// timeEndPeriod.
UINT g_timerPeriod = 1;

BOOL CALLBACK FindPeer(HWND window, LPARAM found) {
    if (!GetPropW(window, DrawPipeline::kPeerProperty)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

} // namespace

DrawPipeline::DrawPipeline(std::shared_ptr<CameraCapture> camera, std::shared_ptr<UICompositor> compositor)
    : renderSource_(std::make_shared<KZRDRenderSource>()), captureSource_(std::make_shared<KZRDCaptureSource>()),
      indicator_(std::make_shared<IndicatorOverlay>()),
      camera_(std::make_shared<CameraOverlay>(std::move(camera), compositor)),
      chat_(std::make_shared<ChatOverlay>(std::move(compositor))), inGameUi_(std::make_shared<InGameUiOverlay>()),
      perfUiRecorded_(std::make_shared<PerfMonUiOverlay>()), perfUiScreen_(std::make_shared<PerfMonUiOverlay>()),
      toast_(std::make_shared<ToastOverlay>()), toolbar_(std::make_shared<ToolbarOverlay>()),
      toolbarCursor_(std::make_shared<ToolbarCursorOverlay>()), frameEnd_(std::make_shared<FrameEndElement>()),
      screenshot_(std::make_shared<KZRDCaptureScreenshot>()) {}

DrawPipeline::~DrawPipeline() {
    OverlayProgram::CloseWindows();
    Stop();
}

void DrawPipeline::LaunchOverlayProgram() { OverlayProgram::Launch(); }

int32_t DrawPipeline::ChooseRenderMode(const OverlayStateFlags& flags) {
    if (flags.toolbarShown || flags.inGameUiShown) return 10;
    if (flags.toastShown) return 7;
    if (flags.perfUiNotRecorded) return 6;
    if (flags.perfUiRecorded) return 4;
    if (flags.chatShown) return 3;
    if (flags.cameraActive && flags.cameraOnScreen) return 2;
    return 1;
}

OverlayStateFlags DrawPipeline::GetFlags() {
    nqs::NQSScopeLock guard(&lock_);
    return flags_;
}

void DrawPipeline::ApplyOverlayState(const OverlayStateFlags& flags) {
    nqs::NQSScopeLock guard(&lock_);
    flags_ = flags;
    HWND peer = nullptr;
    EnumWindows(FindPeer, reinterpret_cast<LPARAM>(&peer));
    if (peer) {
        const bool show =
            flags_.kzrdRenderingOff && Core::ServiceLocator::GetConfigurations()->IsAnyCaptureActiveInSharedMemory();
        PostMessageW(peer, kShowPeerMessage, show ? 5 : 0, 0);
    }
    renderSource_->SetRenderState(flags_, ChooseRenderMode(flags_), privacy_);
    indicator_->SetRegion(flags_, privacy_);
}

void DrawPipeline::RefreshOverlayFlags() {
    Core::Configurations* settings = Core::ServiceLocator::GetConfigurations();
    if (settings->IsRegionCaptureMode()) renderSource_->ResetRegionCapture();
    OverlayStateFlags flags = GetFlags();
    flags.cameraOnScreen = settings->GetCameraShownOnScreen() && !settings->IsRegionCaptureMode();
    flags.indicatorEnabled = settings->GetIndicatorPosition() < 4;
    flags.customOverlayEnabled = settings->GetCustomOverlayEnabled();
    flags.chatShown = settings->GetChatOverlayEnabled() || settings->GetChatShowViewer();
    ApplyOverlayState(flags);
}

void DrawPipeline::SetKzrdRendering(bool on) {
    nqs::NQSScopeLock guard(&lock_);
    OverlayStateFlags flags = flags_;
    if (flags.kzrdRenderingOff != !on) Core::Logger::LogDebug(kPipelineComponent, "SetKzrdRendering %d", on ? 1 : 0);
    flags.kzrdRenderingOff = !on;
    ApplyOverlayState(flags);
}

bool DrawPipeline::IsKzrdRendering() {
    nqs::NQSScopeLock guard(&lock_);
    return !flags_.kzrdRenderingOff;
}

void DrawPipeline::SetPrivacy(bool privacy) {
    nqs::NQSScopeLock guard(&lock_);
    privacy_ = privacy;
    ApplyOverlayState(flags_);
}

void DrawPipeline::SetDesktop(const Core::DesktopInfo& desktop) {
    renderSource_->SetDesktop(desktop);
    captureSource_->SetDesktop(desktop);
    indicator_->SetDesktop(desktop);
    toast_->SetDesktop(desktop);
    toolbarCursor_->SetDesktop(desktop);
    camera_->SetDesktop(desktop);
    chat_->SetDesktop(desktop);
    inGameUi_->SetDesktop(desktop);
    toolbar_->SetDesktop(desktop);
}

void DrawPipeline::SetChatPanel(Core::DVRChatPanel* panel) {
    nqs::NQSScopeLock guard(&lock_);
    chat_->SetChatPanel(panel);
}

void DrawPipeline::SetToolbar(Core::DVRToolBar* toolbar) {
    nqs::NQSScopeLock guard(&lock_);
    toolbar_->SetToolbar(toolbar);
}

void DrawPipeline::SetDesktopRegion(const Core::DesktopInfo& desktop, bool show, bool overDesktop) {
    if (show && overDesktop) {
        inGameUi_->SetDesktop(desktop);
        inGameUi_->SetPeerRequested(true, true);
        return;
    }
    inGameUi_->SetPeerRequested(false, false);
    OverlayStateFlags flags = GetFlags();
    flags.inGameUiShown = show;
    ApplyOverlayState(flags);
}

void DrawPipeline::SetPerfUiRecorded(const Core::DesktopInfo& desktop, bool on) {
    perfUiRecorded_->SetDesktop(desktop);
    OverlayStateFlags flags = GetFlags();
    flags.perfUiRecorded = on;
    ApplyOverlayState(flags);
}

void DrawPipeline::SetPerfUiUnrecorded(const Core::DesktopInfo& desktop, bool on) {
    perfUiScreen_->SetDesktop(desktop);
    OverlayStateFlags flags = GetFlags();
    flags.perfUiNotRecorded = on;
    ApplyOverlayState(flags);
}

void DrawPipeline::SetPerfUiPip(const Core::DesktopInfo&, bool on) {
    OverlayStateFlags flags = GetFlags();
    flags.perfUiOnPip = on;
    ApplyOverlayState(flags);
}

void DrawPipeline::ApplyRecordPerfUi(bool record) {
    nqs::NQSScopeLock guard(&lock_);
    OverlayStateFlags flags = flags_;
    if (flags.recordPerfUi != record && (flags.perfUiRecorded || flags.perfUiNotRecorded)) {
        flags.perfUiRecorded = record;
        flags.perfUiNotRecorded = !record;
    }
    flags.recordPerfUi = record;
    ApplyOverlayState(flags);
}

void DrawPipeline::SetPerfMonUiPip(std::shared_ptr<PerfMonUiPip> pip) {
    nqs::NQSScopeLock guard(&lock_);
    perfPip_ = std::move(pip);
}

void DrawPipeline::StartPerfMonUiThreads() {
    perfUiRecorded_->StartThread();
    perfUiScreen_->StartThread();
}

void DrawPipeline::ShowToast(const Core::DesktopInfo& desktop, uint64_t identity, const std::u16string& text) {
    OverlayStateFlags flags = GetFlags();
    toast_->Show(desktop, identity, text, flags.kzrdRenderingOff);
    flags.toastShown = true;
    ApplyOverlayState(flags);
}

void DrawPipeline::TakeScreenshot(const Core::DesktopInfo& desktop, const std::u16string& fileType,
                                  const std::u16string& path, bool useGdi) {
    screenshot_->SaveImage(fileType, path, desktop.x, desktop.y, desktop.width, desktop.height, useGdi);
}

void DrawPipeline::HideToast() {
    OverlayStateFlags flags = GetFlags();
    flags.toastShown = false;
    ApplyOverlayState(flags);
    toast_->ShowPeer(0);
}

void DrawPipeline::RaiseTimerResolution() {
    while (timeBeginPeriod(g_timerPeriod) == TIMERR_NOCANDO && g_timerPeriod < 1000) ++g_timerPeriod;
}

MediaResultCode DrawPipeline::StartDrawing(const OverlayParameters& parameters) {
    RefreshOverlayFlags();
    HANDLE process = GetCurrentProcess();
    savedPriorityClass_ = GetPriorityClass(process);
    if (SetPriorityClass(process, HIGH_PRIORITY_CLASS)) {
        Core::Logger::LogDebug(kPipelineComponent, "Set priority to HIGH. New value: 0x%x",
                               unsigned(GetPriorityClass(process)));
    } else {
        Core::Logger::LogError(kPipelineComponent, "Error code %d setting priority class to HIGH. Current value: 0x%x",
                               int(GetLastError()), unsigned(GetPriorityClass(process)));
    }
    renderSource_->Init(parameters);
    frameEnd_->Init(parameters.deviceOpenCL);
    frameEnd_->SetOverlayModes({IndicatorOverlay::kStage, CameraOverlay::kStage, ChatOverlay::kStage,
                                PerfMonUiOverlay::kRecordedStage, PerfMonUiOverlay::kScreenOnlyStage,
                                ToastOverlay::kStage, ToolbarOverlay::kStage, InGameUiOverlay::kStage,
                                ToolbarCursorOverlay::kStage});
    captureSource_->Init(parameters.deviceOpenCL, parameters.desktop);
    indicator_->Configure(parameters);
    toast_->Configure(parameters);
    toolbar_->Configure(parameters);
    toolbarCursor_->Configure(parameters);
    camera_->Configure(parameters);
    chat_->Configure(parameters);
    inGameUi_->Configure(parameters);
    std::shared_ptr<PerfMonUiPip> pip;
    {
        nqs::NQSScopeLock guard(&lock_);
        pip = perfPip_;
    }
    perfUiRecorded_->Configure(parameters, inGameUi_, true);
    perfUiScreen_->Configure(parameters, inGameUi_, false);
    if (pip) pip->SetNeighbour(inGameUi_);
    screenshot_->Init(parameters);
    // Every link is direct with a queue of 1: one frame travels the whole
    // chain on the render source's thread. Without CaptureAll the recording
    // is taken before the screen-only overlays, with it after all of them.
    const bool captureAll = Core::ServiceLocator::GetConfigurations()->GetCaptureAll();
    Connect(renderSource_, 1, ConnectionMode::Direct);
    Connect(indicator_, 1, ConnectionMode::Direct);
    Connect(camera_, 1, ConnectionMode::Direct);
    Connect(chat_, 1, ConnectionMode::Direct);
    Connect(perfUiRecorded_, 1, ConnectionMode::Direct);
    if (!captureAll) Connect(captureSource_, 1, ConnectionMode::Direct);
    Connect(screenshot_, 1, ConnectionMode::Direct);
    Connect(perfUiScreen_, 1, ConnectionMode::Direct);
    Connect(inGameUi_, 1, ConnectionMode::Direct);
    Connect(toolbar_, 1, ConnectionMode::Direct);
    Connect(toast_, 1, ConnectionMode::Direct);
    Connect(toolbarCursor_, 1, ConnectionMode::Direct);
    Connect(frameEnd_, 1, ConnectionMode::Direct);
    if (captureAll) Connect(captureSource_, 1, ConnectionMode::Direct);
    if (Core::EventManager* events = Core::ServiceLocator::GetEventManager()) {
        events->RegisterForEvent(kComponentId, kDisplayChange, this);
        events->RegisterForEvent(kComponentId, Core::DVR_CONFIGCHANGED, this);
        registered_ = true;
    }
    RaiseTimerResolution();
    Core::GetPreciseTime100ns(true);
    return Pipeline::Start();
}

MediaResultCode DrawPipeline::Stop() {
    renderSource_->Terminate();
    captureSource_->SetStopped();
    captureSource_->SetCaptureIdle(true);
    const MediaResultCode result = Pipeline::Stop();
    if (registered_) {
        timeEndPeriod(g_timerPeriod);
        if (Core::EventManager* events = Core::ServiceLocator::GetEventManager()) {
            events->UnregisterForEvent(kComponentId, kDisplayChange, this);
            events->UnregisterForEvent(kComponentId, Core::DVR_CONFIGCHANGED, this);
        }
        registered_ = false;
        const DWORD restore = savedPriorityClass_ ? savedPriorityClass_ : NORMAL_PRIORITY_CLASS;
        HANDLE process = GetCurrentProcess();
        if (SetPriorityClass(process, restore)) {
            Core::Logger::LogDebug(kPipelineComponent, "Set priority to NORMAL. Current value: 0x%x",
                                   unsigned(GetPriorityClass(process)));
        } else {
            Core::Logger::LogError(kPipelineComponent,
                                   "Error code %d setting priority class to NORMAL. Current value: 0x%x",
                                   int(GetLastError()), unsigned(GetPriorityClass(process)));
        }
    }
    return result;
}

int32_t DrawPipeline::OnEvent(const Core::EventArgs* args) {
    if (args && args->id == Core::DVR_CONFIGCHANGED) RefreshOverlayFlags();
    return 0;
}

} // namespace Pipelines
