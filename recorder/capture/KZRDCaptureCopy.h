#pragma once
// Converts each desktop frame into NV12, scaled and letterboxed to the
// capture size, into one of two working buffers, and emits at exactly the
// capture frame rate a fresh pool buffer holding the latest conversion (a
// black frame while the frame is private), so a static desktop still yields
// a steady stream.
#include <CL/cl.h>
#include <windows.h>

#include <deque>
#include <map>

#include "core/base/RecursiveLock.h"
#include "pipelines/base/NQSPreciseWaiter.h"
#include "pipelines/base/PipelineElement.h"

class DeviceOpenCL;
class KZRDSurface;
struct CaptureFrameBuffer;

namespace Pipelines {

class KZRDCaptureBuffer;

// Where the picture goes in the output frame.
struct DestinationRect {
    int32_t left, top, width, height;
    bool operator==(const DestinationRect&) const = default;
};

class KZRDCaptureCopy final : public PipelineElement {
public:
    KZRDCaptureCopy();
    ~KZRDCaptureCopy() override;
    KZRDCaptureCopy(const KZRDCaptureCopy&) = delete;
    KZRDCaptureCopy& operator=(const KZRDCaptureCopy&) = delete;

    void Init(DeviceOpenCL* openCL, int32_t outputWidth, int32_t outputHeight, double frameRate,
              KZRDCaptureBuffer* captureBuffer);

    int32_t GetInputSlotCount() override { return 1; }
    int32_t GetOutputSlotCount() override { return 1; }
    MediaResultCode SubmitInput(const nqs::NQSDataPtr& item) override;
    MediaResultCode QueryOutput(nqs::NQSDataPtr* item) override;
    MediaResultCode StopInput(int32_t slot) override;

    // A source of the given aspect in an output of W x H: full width with
    // bars above and below, full height with bars left and right, or the
    // whole frame when the aspects agree within 0.001.
    static DestinationRect Letterbox(double aspect, int32_t width, int32_t height);

private:
    int64_t MinimumConversionGap() const;
    // Enqueues the conversion of one frame into the back working buffer,
    // which then becomes the front; a frame of an old format is dropped.
    // source: the picture to convert when it is not the frame's own image
    // (a kept frame's copy). The answer is the queue to finish before the
    // picture may change, or null when nothing needs to wait.
    cl_command_queue Convert(KZRDSurface* frame, cl_mem source = nullptr);
    void SampleConversionTime(KZRDSurface* frame);
    void ConvertPending();
    // Copies the frame's picture into the kept image as it is now, before
    // the draw chain goes on: false when it cannot.
    bool KeepPicture(KZRDSurface* frame);
    // The queue of a conversion whose end is waited for, or null.
    cl_command_queue CopyFrame(cl_mem source);
    void ReleaseResources();
    void ForgetCopies();

    Core::RecursiveLock lock_;
    nqs::NQSPreciseWaiter waiter_;
    bool stopped_ = false;
    DeviceOpenCL* openCL_ = nullptr;
    KZRDCaptureBuffer* captureBuffer_ = nullptr;
    int32_t outputWidth_ = 0;
    int32_t outputHeight_ = 0;
    double frameRate_ = 0;
    // Front: the latest conversion; back: the one the next conversion writes.
    std::deque<CaptureFrameBuffer*> working_;
    // The last copy out of each working buffer to an output, on the first
    // queue: a conversion into that buffer (on the second) waits for it.
    std::map<CaptureFrameBuffer*, cl_event> lastCopy_;
    KZRDSurface* held_ = nullptr;
    // The newest frame that came too soon after a conversion, and its
    // picture as it was when it came. The capture source hands each frame
    // over a picture of its pool, which the frame held here pins; the copy
    // is for a frame over an image others go on drawing into (the desktop
    // image every frame shares, which the draw chain's later overlays, the
    // screen-only ones, draw into and the next desktop frame replaces): the
    // element takes any frame, and its tests give it such frames.
    KZRDSurface* pending_ = nullptr;
    cl_mem keptImage_ = nullptr;
    // When the latest conversion began.
    int64_t lastConversion_ = -1;
    // The front working buffer was already copied to an output.
    bool frontShown_ = false;
    // Set by every conversion (manual reset).
    HANDLE converted_;
    int64_t lastOutputTimestamp_ = -1;
    cl_kernel capturePlain_ = nullptr;
    cl_kernel captureSwap_ = nullptr;
    cl_kernel blackFrame_ = nullptr;
    cl_mem colourMatrix_ = nullptr;
    // The latest conversion enqueued, waited for before the working buffers
    // go.
    cl_event lastConversionEvent_ = nullptr;
};

} // namespace Pipelines
