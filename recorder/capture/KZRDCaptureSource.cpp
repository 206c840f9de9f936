#include "capture/KZRDCaptureSource.h"

#include <utility>

#include "capture/KZRDSurface.h"
#include "core/Configurations.h"
#include "core/ServiceLocator.h"
#include "core/base/Logger.h"
#include "devices/DeviceOpenCL.h"

namespace Pipelines {
namespace {
constexpr int kPipelineComponent = 7;

void Forget(KZRDSurface*& frame) {
    if (frame) std::exchange(frame, nullptr)->Release();
}
} // namespace

KZRDCaptureSource::KZRDCaptureSource() : newFrame_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

KZRDCaptureSource::~KZRDCaptureSource() {
    Forget(frame_);
    Forget(offered_);
    CloseHandle(newFrame_);
}

void KZRDCaptureSource::Init(DeviceOpenCL* openCL, const Core::DesktopInfo& desktop) {
    Core::ScopedLock guard(&lock_);
    openCL_ = openCL;
    SetDesktop(desktop);
    Forget(frame_);
    Forget(offered_);
    pictures_.Clear();
    stopped_ = false;
    captureIdle_ = true;
}

void KZRDCaptureSource::SetDesktop(const Core::DesktopInfo& desktop) {
    Core::ScopedLock guard(&lock_);
    desktop_ = desktop;
}

void KZRDCaptureSource::SetCaptureIdle(bool idle) {
    Core::ScopedLock guard(&lock_);
    captureIdle_ = idle;
    if (idle) Forget(offered_);
}

void KZRDCaptureSource::SetStopped() {
    Core::ScopedLock guard(&lock_);
    stopped_ = true;
    captureIdle_ = true;
    Forget(offered_);
}

MediaResultCode KZRDCaptureSource::SubmitInput(const nqs::NQSDataPtr& item) {
    {
        Core::ScopedLock guard(&lock_);
        if (stopped_) return MediaResult::Ok;
        Forget(frame_);
        // Released first: a frame the capture never took frees its picture
        // for this one.
        Forget(offered_);
        if (auto* surface = dynamic_cast<KZRDSurface*>(item.Get())) {
            surface->Acquire();
            frame_ = surface;
            if (!captureIdle_) OfferToCapture(*surface);
        }
    }
    // With everything captured, this element ends the draw chain and drains
    // its own screen output.
    if (Core::ServiceLocator::GetConfigurations()->GetCaptureAll()) {
        nqs::NQSDataPtr drained;
        QueryOutput(&drained, 0);
    }
    return MediaResult::Ok;
}

void KZRDCaptureSource::OfferToCapture(KZRDSurface& frame) {
    cl_context context = openCL_ ? openCL_->GetContext() : nullptr;
    cl_command_queue queue = openCL_ ? openCL_->GetQueue2() : nullptr;
    offered_ = pictures_.Copy(frame, context, queue);
    if (offered_) {
        SetEvent(newFrame_);
        return;
    }
    ++dropped_;
    const uint64_t now = GetTickCount64();
    if (dropped_ == 1 || now - lastDropLog_ >= kDropLogGapMs) {
        Core::Logger::LogWarning(kPipelineComponent, "WTVM Capture has no free picture: %llu frames unrecorded",
                                 static_cast<unsigned long long>(dropped_));
        lastDropLog_ = now;
    }
}

MediaResultCode KZRDCaptureSource::QueryOutput(nqs::NQSDataPtr* item, int32_t slot) {
    if (slot == 1) {
        {
            Core::ScopedLock guard(&lock_);
            if (captureIdle_) return MediaResult::EndOfStream;
        }
        const bool signalled = WaitForSingleObject(newFrame_, kNewFrameWaitMs) == WAIT_OBJECT_0;
        Core::ScopedLock guard(&lock_);
        if (!signalled) return MediaResult::Ok;
        if (!offered_) return MediaResult::Abort;
        *item = nqs::NQSDataPtr::Attach(std::exchange(offered_, nullptr));
        return MediaResult::Ok;
    }
    if (slot == 0) {
        Core::ScopedLock guard(&lock_);
        if (stopped_) return MediaResult::EndOfStream;
        if (!frame_) return MediaResult::Abort;
        *item = nqs::NQSDataPtr::Attach(std::exchange(frame_, nullptr));
        return MediaResult::Ok;
    }
    return MediaResult::Ok;
}

MediaResultCode KZRDCaptureSource::StopInput(int32_t) {
    Core::ScopedLock guard(&lock_);
    Forget(frame_);
    Forget(offered_);
    pictures_.Clear();
    openCL_ = nullptr;
    return MediaResult::Ok;
}

} // namespace Pipelines
