#pragma once
// The draw chain's hand-off to the capturing pipeline: output 1 gives the
// capturing pipeline every desktop frame, output 0 continues the draw chain,
// holding it back until the capture copy has taken the frame, so overlays
// meant only for the screen stay out of recordings. Every frame's picture is
// the one desktop image, which the chain's next frame fills anew: a frame
// the capture has not asked for within 100 ms is withdrawn (the recording
// repeats its last picture), and one it has asked for is waited for until
// the copy reports it (at most a second), since a copy enqueued after the
// next frame's fill would record that picture before its overlays.
#include <windows.h>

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

    // captureDone is the draw pipeline's manual-reset event, set by the
    // capture copy; not owned.
    void Init(HANDLE captureDone, DeviceOpenCL* openCL, const Core::DesktopInfo& desktop);
    void SetDesktop(const Core::DesktopInfo& desktop);
    // Cleared by the builder right before the capturing pipeline starts, set
    // again when it stops: output 1 then ends and output 0 does not wait.
    void SetCaptureIdle(bool idle);
    // The draw pipeline's stop.
    void SetStopped();

    int32_t GetInputSlotCount() override { return 1; }
    int32_t GetOutputSlotCount() override { return 2; }
    MediaResultCode SubmitInput(const nqs::NQSDataPtr& item) override;
    MediaResultCode QueryOutput(nqs::NQSDataPtr* item, int32_t slot) override;
    MediaResultCode StopInput(int32_t slot) override;

    static constexpr DWORD kCaptureWaitMs = 100;
    // How long the chain waits on for a frame the capture took and has not
    // reported; a capturing pipeline that stops meanwhile ends it early.
    static constexpr DWORD kTakenWaitMs = 1000;
    static constexpr DWORD kNewFrameWaitMs = 1000;

private:
    // Output 0's wait for the capture copy; answers whether it reported.
    bool WaitForCaptureCopy(HANDLE captureDone);

    Core::RecursiveLock lock_;
    bool stopped_ = false;
    bool captureIdle_ = true;
    KZRDSurface* frame_ = nullptr;
    // Where frame_ stands with the capture: offered through output 1, taken
    // by it (its copy reports through captureDone_), or neither (handed on,
    // or withdrawn from a capture that did not ask in time).
    enum class Hand { None, Offered, Taken };
    Hand hand_ = Hand::None;
    HANDLE newFrame_;
    HANDLE captureDone_ = nullptr;
    Core::DesktopInfo desktop_;
    DeviceOpenCL* openCL_ = nullptr;
};

} // namespace Pipelines
