#pragma once
// The NV12 frame the capture buffer hands to the encoder: a surface over one
// capture buffer's native texture. Its observer is told when the last
// reference goes, which gives the buffer back to the pool. This stands where
// the runtime's surface over a Direct3D texture will.
#include <atomic>
#include <memory>
#include <vector>

#include "capture/CaptureFrameBuffer.h"
#include "capture/KZRDPlane.h"
#include "pipelines/base/NQSSurface.h"

class CaptureSurface final : public nqs::NQSSurface {
public:
    // `queue` reads the texture when the surface is converted to host memory.
    CaptureSurface(std::shared_ptr<Nv12Texture> texture, nqs::NQSSurfaceObserver* observer,
                   cl_command_queue queue = nullptr);

    int32_t Acquire() override;
    int32_t Release() override;
    int32_t GetMemoryType() override { return host_.empty() ? nqs::MemoryType::OpenCL : nqs::MemoryType::Host; }
    MediaResultCode Convert(int32_t memoryType) override;
    int32_t GetDataType() override { return nqs::DataType::Surface; }
    void SetPts(int64_t pts) override { pts_ = pts; }
    int64_t GetPts() override { return pts_; }
    void SetDuration(int64_t duration) override { duration_ = duration; }
    int64_t GetDuration() override { return duration_; }
    // In OpenCL memory the texture says what it holds; in host memory the
    // surface is NV12 with its two planes over the crop.
    int32_t GetFormat() override { return host_.empty() ? 0 : nqs::PixelFormat::NV12; }
    int32_t GetPlanesCount() override { return host_.empty() ? 0 : 2; }
    nqs::NQSPlane* GetPlaneAt(int32_t index) override;
    int32_t GetFrameType() override { return -1; }
    MediaResultCode SetCrop(int32_t x, int32_t y, int32_t width, int32_t height) override;

    const Nv12Texture& Texture() const { return *texture_; }
    // The crop as set: x, y, width, height.
    void GetCrop(int32_t crop[4]) const;

private:
    ~CaptureSurface();

    std::atomic<int32_t> references_{0};
    std::shared_ptr<Nv12Texture> texture_;
    nqs::NQSSurfaceObserver* observer_;
    int64_t pts_ = 0;
    int64_t duration_ = 0;
    int32_t crop_[4] = {0, 0, 0, 0};
    cl_command_queue queue_;
    std::vector<uint8_t> host_;
    std::unique_ptr<KZRDPlane> planes_[2];
};
