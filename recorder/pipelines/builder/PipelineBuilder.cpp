#include "builder/PipelineBuilder.h"
#include "devices/AudioDeviceNotification.h"

#include "capture/KZRDCaptureBuffer.h"
#include "overlays/CameraInVideoOverlay.h"
#include "overlays/PerfMonUiInVideoOverlay.h"
#include "overlays/UICompositor.h"
#include "overlays/GameCursorOverlay.h"
#include "capture/KZRDCaptureCopy.h"
#include "capture/audio/AudioMixer.h"
#include "capture/audio/MicExclusiveOutputCapture.h"
#include "capture/encoder/EncoderElement.h"
#include "pipelines/audio/AudioCapturePipeline.h"
#include "pipelines/audio/AudioEncodePipeline.h"
#include "pipelines/base/Splitter.h"
#include "pipelines/output/InstantReplayOutputPipeline.h"
#include "pipelines/output/MicFileOutputPipeline.h"
#include "pipelines/output/MicInstantReplayOutputPipeline.h"
#include "pipelines/output/OutputPipeline.h"
#include "pipelines/output/FtlOutputPipeline.h"
#include "pipelines/output/StreamOutputPipeline.h"

#include "control/base/PipelineStatistics.h"
#include "core/Configurations.h"
#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/SystemServices.h"
#include "core/base/DisplayLibrary.h"
#include "core/base/EventIds.h"
#include "core/base/Logger.h"
#include "core/base/ScopeTimer.h"
#include "core/base/WideText.h"
#include "devices/DeviceDX11.h"
#include "devices/CameraCapture.h"
#include "devices/DeviceDX9.h"
#include "devices/DeviceOpenCL.h"
#include "devices/DeviceOpenGL.h"
#include "pipelines/base/NQSFactoryHelper.h"

namespace Pipelines {
namespace {

constexpr int kPipelineComponent = 7;
constexpr uint32_t kDisplayChange = 0x7E;
constexpr int kDesktopTextureOn = 10;
constexpr int32_t kWindows7Sp1 = 1;

} // namespace

PipelineBuilder::PipelineBuilder()
    : capture_(std::make_unique<Pipeline>()), copy_(std::make_shared<KZRDCaptureCopy>()),
      buffer_(std::make_shared<KZRDCaptureBuffer>()), cursor_(std::make_shared<GameCursorOverlay>()),
      encoder_(std::make_shared<EncoderElement>()), mixer_(std::make_shared<AudioMixer>()),
      micExclusive_(std::make_shared<MicExclusiveOutputCapture>()),
      desktopAudio_(std::make_unique<AudioCapturePipeline>()),
      microphoneAudio_(std::make_unique<AudioCapturePipeline>()), audioEncode_(std::make_unique<AudioEncodePipeline>()),
      microphoneEncode_(std::make_unique<AudioEncodePipeline>()), fileOutput_(std::make_unique<FileOutputPipeline>()),
      micFileOutput_(std::make_unique<MicFileOutputPipeline>()),
      instantReplayOutput_(std::make_unique<InstantReplayOutputPipeline>()),
      micInstantReplayOutput_(std::make_unique<MicInstantReplayOutputPipeline>()),
      streamOutput_(std::make_unique<StreamOutputPipeline>()), ftlOutput_(std::make_unique<FtlOutputPipeline>()),
      camera_(CameraCapture::Create()) {
    draw_ = std::make_unique<DrawPipeline>(camera_, std::make_shared<UICompositor>(camera_));
    cameraInVideo_ = std::make_shared<CameraInVideoOverlay>(camera_);
    perfUiInVideo_ = std::make_shared<PerfMonUiInVideoOverlay>();
    // A runtime that cannot be loaded shows as unsupported encoders.
    NQSFactoryHelper::Instance().Init();
}

PipelineBuilder::~PipelineBuilder() {
    StopCapturingPipeline();
    if (audioNotification_) audioNotification_->Release();
    draw_.reset();
    deviceSets_.clear();
    devices_.clear();
}

bool PipelineBuilder::HasDeviceSet(int32_t gpu) {
    Core::ScopedLock guard(&lock_);
    return deviceSets_.count(gpu) != 0;
}

void PipelineBuilder::KMD_EnableDesktopTexture(int32_t gpuId) {
    Core::SystemServices* system = Core::ServiceLocator::GetSystemServices();
    const Core::GPUInfo gpu = system->GetGPU(gpuId);
    if (gpu.familyClass < 2 || gpu.familyClass > 4) return;
    const Core::DesktopInfo desktop = system->GetDesktop(gpu.adapterIndex);
    if (!desktop.device) return;
    using StateFn = int (*)(void*, int, int, int*);
    using SetIntFn = int (*)(void*, int, int, const char*, const char*, int);
    auto getState =
        reinterpret_cast<StateFn>(Core::DisplayLibrary::GetEntryPoint(Core::DisplayLibrary::kTextureStateGet));
    auto setInt =
        reinterpret_cast<SetIntFn>(Core::DisplayLibrary::GetEntryPoint(Core::DisplayLibrary::kRegValueIntSet));
    if (!getState || !setInt) return;
    int state = 0;
    if (getState(Core::DisplayLibrary::GetContext(), desktop.adapterIndex, gpu.adapterIndex, &state) != 0) {
        Core::Logger::LogError(kPipelineComponent, "Failed to get state of desktop texture for GPU %d.", int(gpuId));
        return;
    }
    if (state == kDesktopTextureOn) return;
    if (setInt(Core::DisplayLibrary::GetContext(), gpu.adapterIndex, 0, nullptr, "KMD_EnableDesktopTexture", 0) != 0)
        Core::Logger::LogError(kPipelineComponent, "Failed to create KMD_EnableDesktopTexture for GPU %d.", int(gpuId));
}

bool PipelineBuilder::GetDeviceSet(int32_t gpu, OverlayParameters* parameters) {
    Core::ScopedLock guard(&lock_);
    auto it = deviceSets_.find(gpu);
    if (it == deviceSets_.end()) return false;
    if (parameters) *parameters = it->second;
    return true;
}

int32_t PipelineBuilder::InitDevices(Core::DesktopInfo desktop) {
    KMD_EnableDesktopTexture(desktop.gpu);
    OverlayParameters parameters;
    parameters.desktop = desktop;
    DeviceSet set;
    set.openGL = std::make_unique<DeviceOpenGL>();
    set.openGL->SetAdapterIndex(desktop.adapterIndex);
    int32_t result = set.openGL->Init(desktop.x, desktop.y, desktop.vidPnSource);
    if (result != 0) {
        Core::Logger::LogError(kPipelineComponent, "Failed to init OpenGL device Error: %d", int(result));
        return result;
    }
    set.dx9 = std::make_unique<DeviceDX9>();
    result = set.dx9->Init(desktop.name);
    if (result != 0) {
        Core::Logger::LogError(kPipelineComponent, "Failed to init DX9 device Error: %d", int(result));
        return result;
    }
    // Direct3D 11 only where the settings ask for it and the system has it;
    // otherwise the object stays without a device and captures use 9Ex.
    set.dx11 = std::make_unique<DeviceDX11>();
    if (Core::ServiceLocator::GetSystemServices()->GetOSType() != kWindows7Sp1 &&
        !Core::ServiceLocator::GetConfigurations()->GetForceDX9()) {
        result = set.dx11->Init(desktop.name);
        if (result != 0) {
            Core::Logger::LogError(kPipelineComponent, "Failed to init DX11 device Error: %d", int(result));
            return result;
        }
    }
    std::u16string cache = Core::ServiceLocator::GetConfigurations()->GetLocalAppDataFolder();
    set.openCL = std::make_unique<DeviceOpenCL>(std::filesystem::path(Core::ToUtf8(cache)));
    // Its result is not looked at: a desktop image that cannot be made is
    // reported per frame.
    IDirect3DDevice9* dx9 = set.dx9->GetDevice();
    ID3D11Device* dx11 = set.dx11->GetDevice();
    set.openCL->Init(dx9, dx11, set.openGL.get());
    if (dx11) dx11->Release();
    if (dx9) dx9->Release();
    parameters.deviceDX9 = set.dx9.get();
    parameters.deviceDX11 = set.dx11.get();
    parameters.deviceOpenGL = set.openGL.get();
    parameters.deviceOpenCL = set.openCL.get();
    parameters.avcCaps = QueryAvcEncoderCaps(parameters);
    parameters.hevcCaps = QueryHevcEncoderCaps(parameters);
    devices_.push_back(std::move(set));
    deviceSets_[desktop.gpu] = parameters;
    return 0;
}

int32_t PipelineBuilder::PreloadDesktops(std::vector<Core::DesktopInfo> desktops) {
    Core::ScopedLock guard(&lock_);
    for (const Core::DesktopInfo& desktop : desktops) InitDevices(desktop);
    StoreEncoderCaps();
    draw_->LaunchOverlayProgram();
    draw_->GetInGameUiOverlay()->StartThread();
    draw_->StartPerfMonUiThreads();
    // While no capture runs, a dispatch now and then keeps the GPU's OpenCL
    // queues from going cold.
    const int32_t interval = Core::ServiceLocator::GetConfigurations()->GetOclDJInterval();
    Core::EventManager* events = Core::ServiceLocator::GetEventManager();
    if (keepAliveTimer_ == 0 && interval > 0 && events &&
        events->CreateTimerEvent(UINT(interval) * 1000u, &keepAliveTimer_) == 0 && keepAliveTimer_ != 0) {
        events->RegisterForEvent(kPipelineComponent, keepAliveTimer_, this);
    }
    return 0;
}

int32_t PipelineBuilder::StartDesktopPipeline(Core::DesktopInfo desktop, int32_t* state) {
    Core::ScopeTimer timer(kPipelineComponent, "StartDesktopPipeline");
    Core::ScopedLock guard(&lock_);
    using StateFn = int (*)(void*, int, int, int*);
    auto get = reinterpret_cast<StateFn>(Core::DisplayLibrary::GetEntryPoint(Core::DisplayLibrary::kWtvmStateGet));
    int wtvm = 0;
    const int answer =
        get ? get(Core::DisplayLibrary::GetContext(), desktop.adapterIndex, desktop.vidPnSource, &wtvm) : -1;
    if (answer != 0) {
        Core::Logger::LogError(kPipelineComponent, "OXL2_Desktop_WTVMState_Get failed %d", answer);
        return answer;
    }
    if (wtvm == 0) Core::Logger::LogDebug(kPipelineComponent, "WTVM state is KZRD_WTVM_STATE_UNINITIALIZED");
    if ((wtvm >= 3 && wtvm <= 5) || (wtvm >= 7 && wtvm <= 13)) {
        if (state) *state = wtvm;
        return -1;
    }
    if (Core::EventManager* events = Core::ServiceLocator::GetEventManager(); events && !subscribed_) {
        events->RegisterForEvent(DrawPipeline::kComponentId, kDisplayChange, this);
        events->RegisterForEvent(DrawPipeline::kComponentId, Core::DVR_CONFIGCHANGED, this);
        subscribed_ = true;
    }
    Core::ServiceLocator::GetPipelineStatistics()->ResetAll();
    currentDesktop_ = desktop;
    if (deviceSets_.count(desktop.gpu) == 0) {
        Core::Logger::LogDebug(kPipelineComponent, "Pipeline is not preloaded on desktop. %s",
                               Core::ToUtf8(desktop.name).c_str());
        if (InitDevices(desktop) != 0) {
            if (Core::EventManager* events = Core::ServiceLocator::GetEventManager())
                if (HWND window = events->GetWindowHandle())
                    PostMessageW(window, Core::DVR_EVENT_DESKTOP_PIPELINE_ERROR, 0, 0);
            return -1;
        }
    }
    current_ = deviceSets_[desktop.gpu];
    current_.desktop = desktop;
    draw_->StartDrawing(current_);
    return 0;
}

int32_t PipelineBuilder::StopDesktopPipeline() {
    Core::ScopeTimer timer(kPipelineComponent, "StopDesktopPipeline");
    Core::ScopedLock guard(&lock_);
    if (Core::EventManager* events = Core::ServiceLocator::GetEventManager(); events && subscribed_) {
        events->UnregisterForEvent(DrawPipeline::kComponentId, kDisplayChange, this);
        events->UnregisterForEvent(DrawPipeline::kComponentId, Core::DVR_CONFIGCHANGED, this);
        subscribed_ = false;
    }
    cameraName_.clear();
    draw_->Stop();
    Core::ServiceLocator::GetPipelineStatistics()->Reset(PipelineStatistics::kOverlayTime);
    return 0;
}

int32_t PipelineBuilder::OnEvent(const Core::EventArgs* args) {
    if (!args) return 0;
    if (keepAliveTimer_ != 0 && args->id == keepAliveTimer_) {
        if (draw_ && draw_->GetState() != PipelineState::Running)
            for (auto& [gpu, set] : deviceSets_)
                if (set.deviceOpenCL) set.deviceOpenCL->CopyImage();
        return 0;
    }
    if (args->id == Core::DVR_EVENT_AUDIO_DEVICE_CHANGE_GROUPED) {
        RestartAudioCapture();
        return 0;
    }
    if (OnCameraEvent(args)) return 0;
    if (args->id == Core::DVR_CONFIGCHANGED) {
        RefreshSettings();
        return 0;
    }
    if (args->id != kDisplayChange) return 0;
    Core::Logger::LogDebug(kPipelineComponent, "PipelineBuilder WM_DISPLAYCHANGE");
    for (const Core::DesktopInfo& desktop : Core::ServiceLocator::GetSystemServices()->GetDesktops()) {
        if (desktop.name == currentDesktop_.name) {
            currentDesktop_ = desktop;
            break;
        }
    }
    draw_->SetDesktop(currentDesktop_);
    return 0;
}

} // namespace Pipelines
