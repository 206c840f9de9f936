#pragma once
// The draw chain's hand-off to the capturing pipeline: output 1 gives the
// capturing pipeline every desktop frame over a copy of its picture, made as
// the frame comes and before the overlays meant only for the screen draw
// into the desktop image; output 0 continues the draw chain with the frame
// itself at once, never waiting on the capture.
#include <windows.h>

#include <cstdint>

#include "capture/CapturePicturePool.h"
#include "core/DesktopInfo.h"
#include "core/base/RecursiveLock.h"
#include "pipelines/base/PipelineElement.h"

class DeviceOpenCL;
class KZRDSurface;

namespace Pipelines {

class KZRDCaptureSource final : public PipelineElement {
public:
    KZRDCaptureSource();
    ~KZRDCaptureSource() override;
    KZRDCaptureSource(const KZRDCaptureSource&) = delete;
    KZRDCaptureSource& operator=(const KZRDCaptureSource&) = delete;

    void Init(DeviceOpenCL* openCL, const Core::DesktopInfo& desktop);
    void SetDesktop(const Core::DesktopInfo& desktop);
    // Cleared by the builder right before the capturing pipeline starts, set
    // again when it stops: output 1 then ends and frames are not copied.
    void SetCaptureIdle(bool idle);
    // The draw pipeline's stop.
    void SetStopped();

    int32_t GetInputSlotCount() override { return 1; }
    int32_t GetOutputSlotCount() override { return 2; }
    MediaResultCode SubmitInput(const nqs::NQSDataPtr& item) override;
    MediaResultCode QueryOutput(nqs::NQSDataPtr* item, int32_t slot) override;
    MediaResultCode StopInput(int32_t slot) override;

    static constexpr DWORD kNewFrameWaitMs = 1000;
    // Frames left unrecorded for want of a free picture are logged at most
    // this often.
    static constexpr uint64_t kDropLogGapMs = 5000;

private:
    void OfferToCapture(KZRDSurface& frame);

    Core::RecursiveLock lock_;
    bool stopped_ = false;
    bool captureIdle_ = true;
    // The frame the chain goes on with, and the one offered to the capture
    // (over the capture's own picture) until it takes it or a newer comes.
    KZRDSurface* frame_ = nullptr;
    KZRDSurface* offered_ = nullptr;
    CapturePicturePool pictures_;
    uint64_t dropped_ = 0;
    uint64_t lastDropLog_ = 0;
    HANDLE newFrame_;
    Core::DesktopInfo desktop_;
    DeviceOpenCL* openCL_ = nullptr;
};

} // namespace Pipelines
