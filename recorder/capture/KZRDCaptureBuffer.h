#pragma once
// The last stage before the encoder: owns the pool of NV12 capture buffers
// (at most 7, 16-pixel aligned), waits until the GPU has finished a buffer,
// drops stale frames, and wraps the newest buffer in a surface whose release
// gives the buffer back to the pool.
#include <deque>
#include <unordered_set>

#include "capture/CaptureFrameBuffer.h"
#include "core/base/RecursiveLock.h"
#include "pipelines/base/PipelineElement.h"

class DeviceOpenCL;

namespace Pipelines {

class KZRDCaptureBuffer final : public PipelineElement {
public:
    static constexpr int32_t kMaxBuffers = 7;

    ~KZRDCaptureBuffer() override;

    // Buffers are Direct3D 11 textures on d3d11 or, without it, Direct3D 9Ex
    // surfaces on d3d9; the element keeps a reference to each device given.
    void Init(DeviceOpenCL* openCL, ID3D11Device* d3d11, IDirect3DDevice9* d3d9, int32_t outputWidth,
              int32_t outputHeight, double frameRate);
    // A free buffer, taken out of the pool; none when all 7 are busy or a new
    // one cannot be made.
    CaptureFrameBuffer* AcquireBuffer();
    // Releases a buffer's images and native object and frees it; a buffer
    // this element no longer owns (gone at its StopInput) is left alone.
    void DestroyBuffer(CaptureFrameBuffer* buffer);

    int32_t GetInputSlotCount() override { return 1; }
    int32_t GetOutputSlotCount() override { return 1; }
    MediaResultCode SubmitInput(const nqs::NQSDataPtr& item) override;
    MediaResultCode QueryOutput(nqs::NQSDataPtr* item) override;
    MediaResultCode StopInput(int32_t slot) override;

private:
    bool AllocateBuffer(CaptureFrameBuffer* buffer, int32_t width, int32_t height);
    cl_int ImportBuffer(CaptureFrameBuffer* buffer);
    void DestroyAll();
    void ForgetDevices();

    Core::RecursiveLock lock_;
    std::deque<CaptureFrameBuffer*> pool_;
    std::deque<CaptureFrameBuffer*> ready_;
    // Every buffer made and not yet destroyed, wherever it is: pool, ready,
    // the copy's working pair or a frame on its way, so none outlives a stop.
    std::unordered_set<CaptureFrameBuffer*> owned_;
    int32_t allocated_ = 0;
    bool stopped_ = false;
    int64_t lastOutputTimestamp_ = -1;
    int64_t lastSeenTimestamp_ = -1;
    DeviceOpenCL* openCL_ = nullptr;
    ID3D11Device* d3d11_ = nullptr;
    IDirect3DDevice9* d3d9_ = nullptr;
    int32_t outputWidth_ = 0;
    int32_t outputHeight_ = 0;
    double frameRate_ = 0;
};

} // namespace Pipelines
