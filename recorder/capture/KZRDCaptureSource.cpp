#include "capture/KZRDCaptureSource.h"

#include <utility>

#include "capture/KZRDSurface.h"
#include "core/Configurations.h"
#include "core/ServiceLocator.h"
#include "core/base/Logger.h"

namespace Pipelines {
namespace {
constexpr int kPipelineComponent = 7;
} // namespace

KZRDCaptureSource::KZRDCaptureSource() : newFrame_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

KZRDCaptureSource::~KZRDCaptureSource() {
    if (frame_) frame_->Release();
    CloseHandle(newFrame_);
}

void KZRDCaptureSource::Init(HANDLE captureDone, DeviceOpenCL* openCL, const Core::DesktopInfo& desktop) {
    Core::ScopedLock guard(&lock_);
    captureDone_ = captureDone;
    openCL_ = openCL;
    SetDesktop(desktop);
    if (frame_) std::exchange(frame_, nullptr)->Release();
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
}

void KZRDCaptureSource::SetStopped() {
    Core::ScopedLock guard(&lock_);
    stopped_ = true;
    captureIdle_ = true;
}

MediaResultCode KZRDCaptureSource::SubmitInput(const nqs::NQSDataPtr& item) {
    {
        Core::ScopedLock guard(&lock_);
        if (stopped_) return MediaResult::Ok;
        if (frame_) std::exchange(frame_, nullptr)->Release();
        hand_ = Hand::None;
        if (auto* surface = dynamic_cast<KZRDSurface*>(item.Get())) {
            surface->Acquire();
            frame_ = surface;
            hand_ = Hand::Offered;
        }
        if (frame_) {
            if (captureDone_) ResetEvent(captureDone_);
            SetEvent(newFrame_);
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

MediaResultCode KZRDCaptureSource::QueryOutput(nqs::NQSDataPtr* item, int32_t slot) {
    if (slot == 1) {
        {
            Core::ScopedLock guard(&lock_);
            if (captureIdle_) return MediaResult::EndOfStream;
        }
        const bool signalled = WaitForSingleObject(newFrame_, kNewFrameWaitMs) == WAIT_OBJECT_0;
        Core::ScopedLock guard(&lock_);
        if (!signalled) return MediaResult::Ok;
        if (!frame_) return MediaResult::Abort;
        if (hand_ != Hand::Offered) return MediaResult::Ok;
        hand_ = Hand::Taken;
        *item = nqs::NQSDataPtr(frame_);
        return MediaResult::Ok;
    }
    if (slot == 0) {
        bool idle;
        HANDLE captureDone;
        {
            Core::ScopedLock guard(&lock_);
            if (stopped_) return MediaResult::EndOfStream;
            if (!frame_) return MediaResult::Abort;
            idle = captureIdle_;
            captureDone = captureDone_;
        }
        if (!idle && captureDone && !WaitForCaptureCopy(captureDone))
            Core::Logger::LogWarning(kPipelineComponent, "WTVM Capture time out");
        Core::ScopedLock guard(&lock_);
        if (!frame_) return MediaResult::Abort;
        hand_ = Hand::None;
        *item = nqs::NQSDataPtr::Attach(std::exchange(frame_, nullptr));
        return MediaResult::Ok;
    }
    return MediaResult::Ok;
}

bool KZRDCaptureSource::WaitForCaptureCopy(HANDLE captureDone) {
    if (WaitForSingleObject(captureDone, kCaptureWaitMs) == WAIT_OBJECT_0) return true;
    {
        // Not taken yet: withdrawn under the lock output 1 takes it under, so
        // the capture cannot take it while the chain goes on.
        Core::ScopedLock guard(&lock_);
        if (hand_ != Hand::Taken) {
            hand_ = Hand::None;
            return false;
        }
    }
    constexpr DWORD kSliceMs = 20;
    for (DWORD waited = 0; waited < kTakenWaitMs; waited += kSliceMs) {
        if (WaitForSingleObject(captureDone, kSliceMs) == WAIT_OBJECT_0) return true;
        Core::ScopedLock guard(&lock_);
        if (captureIdle_ || stopped_) return false;
    }
    return false;
}

MediaResultCode KZRDCaptureSource::StopInput(int32_t) {
    Core::ScopedLock guard(&lock_);
    openCL_ = nullptr;
    if (frame_) std::exchange(frame_, nullptr)->Release();
    return MediaResult::Ok;
}

} // namespace Pipelines
