#include "capture/KZRDRenderSource.h"

#include <cstring>

#include "capture/FormatGeneration.h"
#include "capture/KZRDSurface.h"
#include "capture/WtvmStateName.h"
#include "control/base/PipelineStatistics.h"
#include "core/Configurations.h"
#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/SystemServices.h"
#include "core/base/DisplayLibrary.h"
#include "core/base/EventIds.h"
#include "core/base/Logger.h"
#include "core/base/PreciseTime.h"
#include "devices/DeviceOpenCL.h"
#include "devices/DeviceOpenGL.h"

namespace Pipelines {
namespace {

constexpr int kPipelineComponent = 7;
constexpr int32_t kWtvmActive = 1;

template <typename F> F Entry(Core::DisplayLibrary::EntryPoint which) {
    return reinterpret_cast<F>(Core::DisplayLibrary::GetEntryPoint(which));
}

void RegisterEvent(Core::DisplayLibrary::EntryPoint which, int adapterIndex, int eventId, HANDLE event) {
    if (auto call = Entry<Core::DisplayLibrary::EventFn>(which))
        call(Core::DisplayLibrary::GetContext(), adapterIndex, KZRDRenderSource::kClientId, eventId, event);
}

bool IsSet(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

} // namespace

KZRDRenderSource::KZRDRenderSource()
    : frameEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      formatEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      stateEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      modeEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    for (const Core::DesktopInfo& desktop : Core::ServiceLocator::GetSystemServices()->GetDVRCapableDesktops()) {
        RegisterEvent(Core::DisplayLibrary::kUnregisterEvent, desktop.adapterIndex, kStateEventId, stateEvent_);
        RegisterEvent(Core::DisplayLibrary::kRegisterEvent, desktop.adapterIndex, kStateEventId, stateEvent_);
    }
    stateThread_ = std::thread([this] { WtvmStateThread(); });
    regionTarget_ = std::make_unique<Core::RegionCaptureTarget>();
}

KZRDRenderSource::~KZRDRenderSource() {
    destroying_ = true;
    SetEvent(stateEvent_);
    stateThread_.join();
    UnregisterAllDriverEvents();
    for (HANDLE event : {frameEvent_, formatEvent_, stateEvent_, modeEvent_}) CloseHandle(event);
}

void KZRDRenderSource::Init(const OverlayParameters& parameters) {
    Core::ScopedLock guard(&lock_);
    SetDesktop(parameters.desktop);
    openCL_ = parameters.deviceOpenCL;
    openGL_ = parameters.deviceOpenGL;
    stopped_ = false;
    textureReady_ = false;
    priorityRaised_ = false;
    primaryInfo_ = {};
    frameCount_ = 0;
    renderMode_ = 1;
    FormatGeneration::Reset();
    desktopRecordingEnabled_ = Core::ServiceLocator::GetConfigurations()->GetDesktopRecordingEnabled();
    privacy_ = !desktopRecordingEnabled_;
}

void KZRDRenderSource::SetDesktop(const Core::DesktopInfo& desktop) {
    Core::ScopedLock guard(&lock_);
    desktop_ = desktop;
    RegisterDriverEvents();
}

void KZRDRenderSource::UnregisterAllDriverEvents() {
    std::vector<int32_t> indices{desktop_.adapterIndex};
    for (const Core::DesktopInfo& desktop : Core::ServiceLocator::GetSystemServices()->GetDVRCapableDesktops())
        indices.push_back(desktop.adapterIndex);
    for (int32_t index : indices) {
        RegisterEvent(Core::DisplayLibrary::kUnregisterEvent, index, kFrameEventId, frameEvent_);
        RegisterEvent(Core::DisplayLibrary::kUnregisterEvent, index, kFormatEventId, formatEvent_);
        RegisterEvent(Core::DisplayLibrary::kUnregisterEvent, index, kStateEventId, stateEvent_);
    }
}

void KZRDRenderSource::RegisterDriverEvents() {
    UnregisterAllDriverEvents();
    // A frame event therefore only comes from the desktop being drawn.
    RegisterEvent(Core::DisplayLibrary::kRegisterEvent, desktop_.adapterIndex, kFrameEventId, frameEvent_);
    RegisterEvent(Core::DisplayLibrary::kRegisterEvent, desktop_.adapterIndex, kFormatEventId, formatEvent_);
    RegisterEvent(Core::DisplayLibrary::kRegisterEvent, desktop_.adapterIndex, kStateEventId, stateEvent_);
}

void KZRDRenderSource::SetRenderState(const OverlayStateFlags& flags, int32_t renderMode, bool privacy) {
    Core::ScopedLock guard(&lock_);
    if (privacy != privacy_) {
        privacy_ = privacy;
        Core::Logger::LogDebug(kPipelineComponent, "PrivacyMode %d", privacy ? 1 : 0);
    }
    const bool enabled = Core::ServiceLocator::GetConfigurations()->GetDesktopRecordingEnabled();
    const bool changed = enabled != desktopRecordingEnabled_;
    desktopRecordingEnabled_ = enabled;
    flags_ = flags;
    renderMode_ = renderMode;
    if (changed && textureReady_ && openGL_) {
        openGL_->DisableKzrd();
        textureReady_ = false;
    }
}

void KZRDRenderSource::ResetRegionCapture() {
    Core::ScopedLock guard(&lock_);
    regionTarget_->Reset();
}

void KZRDRenderSource::RequestModeChange() {
    Core::ScopedLock guard(&lock_);
    if (!desktopRecordingEnabled_) {
        privacy_ = true;
        FormatGeneration::Increment();
    }
    SetEvent(modeEvent_);
}

void KZRDRenderSource::Terminate() {
    Core::ScopedLock guard(&lock_);
    if (openCL_) openCL_->ReleaseDesktopImage();
    if (openGL_) openGL_->DisableKzrd();
    stopped_ = true;
    openCL_ = nullptr;
    openGL_ = nullptr;
    // A later start tracks its region from the settings again.
    Core::ServiceLocator::GetConfigurations()->SetRegionCaptureRect({0, 0, 0, 0});
    regionTarget_ = std::make_unique<Core::RegionCaptureTarget>();
    Core::Logger::LogDebug(kPipelineComponent, "Frame processed %d", frameCount_);
}

void KZRDRenderSource::Post(uint32_t id, WPARAM wParam) {
    if (Core::EventManager* events = Core::ServiceLocator::GetEventManager())
        if (HWND window = events->GetWindowHandle()) PostMessageW(window, id, wParam, 0);
}

int KZRDRenderSource::QueryWtvmState(int32_t* state) {
    using StateFn = int (*)(void*, int, int, int*);
    auto get = Entry<StateFn>(Core::DisplayLibrary::kWtvmStateGet);
    *state = 0;
    return get ? get(Core::DisplayLibrary::GetContext(), desktop_.adapterIndex, desktop_.adapterIndex, state) : -1;
}

void KZRDRenderSource::InitKZRDTexture() {
    PrimaryInfo info{};
    using PrimaryFn = int (*)(void*, int, int, void*);
    if (auto get = Entry<PrimaryFn>(Core::DisplayLibrary::kDesktopPrimaryInfo))
        get(Core::DisplayLibrary::GetContext(), desktop_.adapterIndex, desktop_.adapterIndex, info.data());
    if (textureReady_ && info == primaryInfo_) {
        Core::Logger::LogDebug(kPipelineComponent, "InitKZRDTexture skipped");
    } else if (openGL_ && openGL_->InitDesktopTexture(desktop_.adapterIndex, desktop_.name, desktop_.vidPnSource,
                                                      !desktopRecordingEnabled_)) {
        if (openCL_) openCL_->MarkDesktopImageStale();
        primaryInfo_ = info;
        int32_t fields[3];
        std::memcpy(fields, info.data(), sizeof fields);
        Core::Logger::LogDebug(kPipelineComponent, "InitKZRDTexture PixelFormat %dx%d %d", fields[0], fields[1],
                               fields[2]);
        Core::Logger::LogDebug(kPipelineComponent, "Desktop %dx%d %d", desktop_.width, desktop_.height,
                               desktop_.rotation);
    }
    ResetEvent(modeEvent_);
    ResetEvent(formatEvent_);
}

void KZRDRenderSource::HandleModeEvent() {
    Core::Logger::LogDebug(kPipelineComponent, "Mode Event");
    RegisterDriverEvents();
    InitKZRDTexture();
    if (openGL_) openGL_->EnableKzrd(!desktopRecordingEnabled_);
    ResetEvent(modeEvent_);
    ResetEvent(formatEvent_);
    if (openCL_) openCL_->MarkDesktopImageStale();
    if (!textureReady_) Post(Core::DVR_EVENT_DESKTOP_PIPELINE_STARTED, 0);
    int32_t state = 0;
    if (QueryWtvmState(&state) == 0) {
        Core::ServiceLocator::GetPipelineStatistics()->SetValue(PipelineStatistics::kCaptureState, state);
        if (state != kWtvmActive)
            Core::Logger::LogDebug(kPipelineComponent, "WTVM failed to enable (%s).", WtvmStateName(state));
    }
    textureReady_ = true;
}

MediaResultCode KZRDRenderSource::QueryOutput(nqs::NQSDataPtr* item) {
    if (!priorityRaised_) {
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
        priorityRaised_ = true;
    }
    for (;;) {
        Core::ScopedLock guard(&lock_);
        if (stopped_) {
            Post(Core::DVR_EVENT_DESKTOP_PIPELINE_STOPPED, 0);
            return MediaResult::EndOfStream;
        }
        if (openCL_) {
            if (cl_command_queue queue = openCL_->GetQueue2()) clFlush(queue);
        }
        const HANDLE waited[2] = {frameEvent_, modeEvent_};
        const DWORD wait = WaitForMultipleObjects(2, waited, FALSE, kFrameWaitMs);
        const bool mode = !textureReady_ || IsSet(modeEvent_);
        if (textureReady_ && wait == WAIT_TIMEOUT) return MediaResult::Abort;
        if (mode) HandleModeEvent();
        if (!IsSet(frameEvent_)) continue;
        ResetEvent(frameEvent_);
        ++frameCount_;
        Core::ServiceLocator::GetPipelineStatistics()->SetValue(PipelineStatistics::kCaptureFrames, frameCount_);
        if (textureReady_ && IsSet(formatEvent_)) {
            Core::Logger::LogDebug(kPipelineComponent, "Format Event");
            ResetEvent(formatEvent_);
            FormatGeneration::Increment();
            InitKZRDTexture();
        }
        nqs::NQSData* surface = BuildSurface();
        if (!surface) continue;
        surface->Acquire();
        *item = nqs::NQSDataPtr::Attach(surface);
        return MediaResult::Ok;
    }
}

nqs::NQSData* KZRDRenderSource::BuildSurface() {
    cl_mem image = openCL_ ? openCL_->GetDesktopImage() : nullptr;
    if (!image) return nullptr;
    const int32_t width = openGL_ ? openGL_->GetTextureWidth() : 0;
    const int32_t height = openGL_ ? openGL_->GetTextureHeight() : 0;
    KZRDSurface* surface;
    Core::Configurations* settings = Core::ServiceLocator::GetConfigurations();
    if (settings->IsRegionCaptureMode()) {
        const bool privacy = regionTarget_->Track(privacy_, desktop_);
        const Core::RegionRect rect = regionTarget_->GetCaptureRect(desktop_);
        surface = new KZRDSurface(image, width, height, desktop_.rotation, rect, desktop_, rect.right - rect.left,
                                  rect.bottom - rect.top, desktop_.scaling, renderMode_, flags_, privacy);
    } else {
        surface = new KZRDSurface(image, width, height, desktop_.rotation, desktop_.width, desktop_.height,
                                  desktop_.scaling, renderMode_, flags_, privacy_);
    }
    surface->SetPts(Core::GetPreciseTime100ns(false));
    return surface;
}

void KZRDRenderSource::WtvmStateThread() {
    for (;;) {
        WaitForSingleObject(stateEvent_, INFINITE);
        ResetEvent(stateEvent_);
        if (destroying_) return;
        Post(Core::DVR_EVENT_EXCLUSIVE_FULLSCREEN, 0);
        Core::ScopedLock guard(&lock_);
        if (desktop_.adapterIndex == -1) continue;
        Core::Logger::LogDebug(kPipelineComponent, "WTVM state change event received");
        int32_t state = 0;
        const int answer = QueryWtvmState(&state);
        Core::Logger::LogDebug(kPipelineComponent, "Get WTVM state (adapter %d ret %d) state %s", desktop_.adapterIndex,
                               answer, WtvmStateName(state));
        if (answer != 0) continue;
        Core::ServiceLocator::GetPipelineStatistics()->SetValue(PipelineStatistics::kCaptureState, state);
        if (state == 0 || state == 3 || state == 5 || (state >= 8 && state <= 13)) {
            if (!stopped_) Post(Core::DVR_EVENT_WTVM_UNAVAILABLE, WPARAM(state));
        } else if (state == 2 || state == 6) {
            RequestModeChange();
        }
    }
}

} // namespace Pipelines
