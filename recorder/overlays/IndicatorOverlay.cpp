#include "overlays/IndicatorOverlay.h"

#include "capture/KZRDSurface.h"
#include "core/Configurations.h"
#include "core/DVRSharedMemory.h"
#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/SystemServices.h"
#include "core/base/EventIds.h"
#include "devices/AudioDevice.h"
#include "overlays/RecordTimeText.h"

namespace Pipelines {
namespace {

constexpr int32_t kPipelineComponent = 7;
constexpr uint32_t kEvents[] = {Core::DVR_CONFIGCHANGED, Core::DVR_EVENT_AUDIO_DEVICE_CHANGE_GROUPED,
                                Core::DVR_EVENT_RECORD_TIMER_UPDATE, Core::DVR_EVENT_PUSHTOTALK_UNMUTE,
                                Core::DVR_EVENT_PUSHTOTALK_MUTE};

} // namespace

IndicatorOverlay::IndicatorOverlay() : redraw_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    // Until the pipeline says otherwise nothing is on but the camera's
    // desktop path (so no camera is taken to be in the video).
    region_.indicatorEnabled = false;
    region_.cameraActive = false;
    region_.gameCursorEnabled = false;
    region_.cameraOnScreen = true;
    CreatePeerMapping();
}

IndicatorOverlay::~IndicatorOverlay() {
    Subscribe(false);
    EndThread();
    if (redraw_) CloseHandle(redraw_);
}

void IndicatorOverlay::Subscribe(bool on) {
    if (subscribed_ == on) return;
    Core::EventManager* events = Core::ServiceLocator::GetEventManager();
    if (!events) return;
    for (uint32_t id : kEvents) {
        if (on)
            events->RegisterForEvent(kPipelineComponent, id, this);
        else
            events->UnregisterForEvent(kPipelineComponent, id, this);
    }
    subscribed_ = on;
}

void IndicatorOverlay::EndThread() {
    quit_ = true;
    if (redraw_) SetEvent(redraw_);
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void IndicatorOverlay::Configure(const OverlayParameters& parameters) {
    // A second start replaces the first thread.
    EndThread();
    Core::ScopedLock guard(&elementLock_);
    Init(parameters, kStage);
    peerMode_ = false;
    refreshMicrophone_ = true;
    microphonePresent_ = false;
    pushToTalkMuted_ = true;
    blurEnabled_ = true;
    SetDesktop(parameters.desktop);
    if (!shared_)
        if (Core::Configurations* settings = Core::ServiceLocator::GetConfigurations())
            shared_ = settings->GetSharedMemory();
    Subscribe(true);
    configured_ = true;
    quit_ = false;
    ResetEvent(redraw_);
    thread_ = std::thread([this] { DrawThread(); });
}

void IndicatorOverlay::SetDesktop(const Core::DesktopInfo& desktop) {
    AlphaBlendElement::SetDesktop(desktop);
    if (redraw_) SetEvent(redraw_);
}

void IndicatorOverlay::SetRegion(const OverlayStateFlags& flags, bool privacy) {
    Core::ScopedLock guard(&elementLock_);
    region_ = flags;
    privacy_ = privacy;
}

int32_t IndicatorOverlay::OnEvent(const Core::EventArgs* args) {
    if (!args) return 0;
    switch (args->id) {
    case Core::DVR_CONFIGCHANGED:
    case Core::DVR_EVENT_AUDIO_DEVICE_CHANGE_GROUPED: refreshMicrophone_ = true; break;
    case Core::DVR_EVENT_PUSHTOTALK_MUTE: pushToTalkMuted_ = true; break;
    case Core::DVR_EVENT_PUSHTOTALK_UNMUTE: pushToTalkMuted_ = false; break;
    case Core::DVR_EVENT_RECORD_TIMER_UPDATE: break;
    default: return 0;
    }
    SetEvent(redraw_);
    return 0;
}

MediaResultCode IndicatorOverlay::StopInput(int32_t slot) {
    Subscribe(false);
    ShowPeer(0);
    EndThread();
    Core::ScopedLock guard(&elementLock_);
    return AlphaBlendElement::StopInput(slot);
}

MediaResultCode IndicatorOverlay::SubmitInput(const nqs::NQSDataPtr& item) {
    {
        Core::ScopedLock guard(&elementLock_);
        auto* surface = dynamic_cast<KZRDSurface*>(item.Get());
        const bool wasPeer = peerMode_;
        if (surface && surface->GetFlags().indicatorEnabled && CaptureActive()) {
            peerMode_ = surface->GetFlags().kzrdRenderingOff;
            SetHidden(peerMode_);
            if (peerMode_ != wasPeer) SetEvent(redraw_);
        } else {
            peerMode_ = false;
            SetHidden(true);
        }
        if (peerMode_ != wasPeer) ShowPeer(peerMode_ ? 5 : 0);
    }
    return AlphaBlendElement::SubmitInput(item);
}

bool IndicatorOverlay::CaptureActive() {
    const Core::SharedBlockLayout* block = shared_ ? shared_->Block() : nullptr;
    return block && (block->recordingActive || block->streamingActive || block->instantReplayActive);
}

bool IndicatorOverlay::MicrophoneShown(bool present, bool captureEnabled, bool pushToTalk, bool pushToTalkMuted) {
    return present && captureEnabled && !(pushToTalk && pushToTalkMuted);
}

IndicatorBadge::Inputs IndicatorOverlay::LastInputs() {
    Core::ScopedLock guard(&elementLock_);
    return last_;
}

void IndicatorOverlay::DrawThread() {
    for (;;) {
        WaitForSingleObject(redraw_, INFINITE);
        ResetEvent(redraw_);
        if (quit_) return;
        if (!configured_) continue;
        DrawBadge();
        ++drawCount_;
    }
}

void IndicatorOverlay::DrawBadge() {
    Core::Configurations* settings = Core::ServiceLocator::GetConfigurations();
    Core::SystemServices* system = Core::ServiceLocator::GetSystemServices();
    IndicatorBadge::Inputs in;
    OverlayStateFlags region;
    {
        Core::ScopedLock guard(&elementLock_);
        in.desktopWidth = desktop_.width;
        in.desktopHeight = desktop_.height;
        region = region_;
    }
    in.packageVersion = system ? system->GetOmnipakVersion() : 0;
    if (const Core::SharedBlockLayout* block = shared_ ? shared_->Block() : nullptr) {
        in.haveState = true;
        in.recording = block->recordingActive != 0;
        in.streaming = block->streamingActive != 0;
        in.instantReplay = block->instantReplayActive != 0;
        in.service = block->streamingService;
    }
    in.recordTime = CurrentRecordTimeText();
    if (refreshMicrophone_.exchange(false)) microphonePresent_ = Devices::GetConfiguredInputAudioDevice() != nullptr;
    in.microphone = settings && MicrophoneShown(microphonePresent_, settings->GetAudioInputCaptureEnabled(),
                                                settings->GetMicPushToTalkEnabled(), pushToTalkMuted_);
    in.camera = region.cameraActive && !region.cameraOnScreen;
    in.cameraAnchor = settings ? settings->GetCameraAnchor() : 0;
    in.overrideS = settings && settings->GetOverrideSOption();
    in.position = settings ? settings->GetIndicatorPosition() : 0;

    IndicatorBadge badge;
    if (!badge.Draw(in)) return;
    {
        Core::ScopedLock guard(&elementLock_);
        last_ = in;
    }
    Gdiplus::BitmapData bits{};
    const Gdiplus::Rect area(0, 0, badge.Width(), badge.Height());
    const bool locked = badge.GetBitmap()->LockBits(&area, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat32bppARGB,
                                                    &bits) == Gdiplus::Ok;
    SetPlacement(badge.Width(), badge.Height(), badge.X(), badge.Y(), kOpacity);
    if (locked && CaptureActive()) {
        if (peerMode_)
            SendFrameToPeer(badge.Width(), badge.Height(), bits.Stride, bits.Scan0);
        else
            UploadImage(bits.Scan0, bits.Width, bits.Height, uint32_t(bits.Stride));
    }
    if (locked) badge.GetBitmap()->UnlockBits(&bits);
}

} // namespace Pipelines
