#pragma once
// The capture path as a pipeline under test: a desktop source that makes one
// desktop surface per frame of the generated test picture, the capture copy,
// the capture buffer and a sink that reads every NV12 frame back.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "capture/CaptureSurface.h"
#include "capture/KZRDCaptureBuffer.h"
#include "capture/KZRDCaptureCopy.h"
#include "capture/KZRDSurface.h"
#include "capture/OverlayStateFlags.h"
#include "devices/DeviceOpenCL.h"
#include "gfx/VirtualDesktop.h"
#include "pipelines/base/NQSPreciseWaiter.h"
#include "pipelines/base/Pipeline.h"

namespace capturetest {

struct SourceOptions {
    // The X display to capture (its own size); empty for the generated
    // picture of width x height.
    std::string xDisplay;
    int width = 320;
    int height = 180;
    double frameRate = 60;
    int64_t duration = 100000000; // 100-ns units
    // After this many frames the desktop stands still (no new frames).
    int staticAfter = -1;
    bool privacy = false;
    // The frames ask for the game cursor.
    bool gameCursor = false;
    // Raise the format generation once this many frames were made.
    int formatChangeAt = -1;
    // The sink keeps every frame's NV12 bytes; without, it still reads each
    // frame back (into one buffer) and keeps the rest of what it received,
    // as a benchmark of the path needs.
    bool keepNv12 = true;
};

// The Direct3D devices the capture buffers of the tests are made on: one
// each per process, never released.
ID3D11Device* TestD3D11Device();
IDirect3DDevice9* TestD3D9Device();

// A desktop surface over an image of the given BGRA pixels, with a
// reference for the caller and the present time as its time stamp.
KZRDSurface* MakeDesktopSurface(DeviceOpenCL* device, std::vector<uint8_t>& bgra, int width, int height,
                                bool privacy = false, bool gameCursor = false);

class DesktopSource final : public PipelineElement {
public:
    DesktopSource(DeviceOpenCL* device, const SourceOptions& options);
    int32_t GetInputSlotCount() override { return 0; }
    int32_t GetOutputSlotCount() override { return 1; }
    MediaResultCode QueryOutput(nqs::NQSDataPtr* item) override;

    int Made() const { return made_; }
    // The number of the first frame made after the format change.
    int FirstAfterChange() const { return firstAfterChange_; }

private:
    DeviceOpenCL* device_;
    SourceOptions options_;
    std::unique_ptr<gfx::VirtualDesktop> desktop_;
    nqs::NQSPreciseWaiter waiter_;
    int64_t start_ = -1;
    int64_t next_ = 0;
    std::atomic<int> made_{0};
    std::atomic<int> firstAfterChange_{-1};
    std::vector<uint8_t> pixels_;
};

struct ReceivedFrame {
    int64_t pts = 0;
    int64_t duration = 0;
    int32_t crop[4] = {};
    // The texture's size (16-aligned) and its packed NV12 bytes.
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> nv12;
};

ReceivedFrame ReadFrame(DeviceOpenCL* device, CaptureSurface& surface);

class FrameSink final : public PipelineElement {
public:
    explicit FrameSink(DeviceOpenCL* device, bool keepNv12 = true) : device_(device), keepNv12_(keepNv12) {}
    int32_t GetInputSlotCount() override { return 1; }
    int32_t GetOutputSlotCount() override { return 0; }
    MediaResultCode SubmitInput(const nqs::NQSDataPtr& item) override;
    MediaResultCode StopInput(int32_t) override { return MediaResult::Ok; }
    std::vector<ReceivedFrame> Frames();
    // Moves the frames received so far out of the sink.
    std::vector<ReceivedFrame> TakeFrames();

private:
    DeviceOpenCL* device_;
    bool keepNv12_;
    std::vector<uint8_t> scratch_;
    std::mutex mutex_;
    std::vector<ReceivedFrame> frames_;
};

// Runs source -> copy -> buffer -> sink until the source ends, at most
// timeoutMs, and answers what the sink received. The capture buffers are
// Direct3D 11 textures, or Direct3D 9Ex surfaces when asked.
struct HarnessResult {
    bool ended = false;
    int made = 0;
    int firstAfterChange = -1;
    std::vector<ReceivedFrame> frames;
};
// overlays: elements between the capture copy and the capture buffer, as the
// capture chain has them.
HarnessResult RunCapture(DeviceOpenCL* device, const SourceOptions& source, int outputWidth, int outputHeight,
                         int timeoutMs, bool direct3D9 = false,
                         const std::vector<std::shared_ptr<PipelineElement>>& overlays = {});

} // namespace capturetest
