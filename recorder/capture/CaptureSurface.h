#pragma once
// The NV12 frame the capture buffer hands to the encoder: a surface over one
// capture buffer's Direct3D 11 texture or Direct3D 9Ex surface, holding a
// reference to it. Its observer is told when the last reference goes, which
// gives the buffer back to the pool. In host memory it is the native
// object's packed NV12 (through a staging copy or a read-only lock) with two
// planes over the crop.
#include <atomic>
#include <memory>
#include <vector>

#include "capture/CaptureFrameBuffer.h"
#include "capture/KZRDPlane.h"
#include "pipelines/base/NQSSurface.h"

class CaptureSurface final : public nqs::NQSSurface {
public:
    // From a texture: `device` makes the staging copy the CPU reads.
    CaptureSurface(ID3D11Texture2D* texture, ID3D11Device* device, nqs::NQSSurfaceObserver* observer);
    CaptureSurface(IDirect3DSurface9* surface, nqs::NQSSurfaceObserver* observer);

    int32_t Acquire() override;
    int32_t Release() override;
    int32_t GetMemoryType() override;
    MediaResultCode Convert(int32_t memoryType) override;
    int32_t GetDataType() override { return nqs::DataType::Surface; }
    void SetPts(int64_t pts) override { pts_ = pts; }
    int64_t GetPts() override { return pts_; }
    void SetDuration(int64_t duration) override { duration_ = duration; }
    int64_t GetDuration() override { return duration_; }
    int32_t GetFormat() override { return nqs::PixelFormat::NV12; }
    int32_t GetPlanesCount() override { return host_.empty() ? 0 : 2; }
    nqs::NQSPlane* GetPlaneAt(int32_t index) override;
    int32_t GetFrameType() override { return -1; }
    MediaResultCode SetCrop(int32_t x, int32_t y, int32_t width, int32_t height) override;

    // The native object's size (16-aligned).
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    // The native object's packed NV12: width x height luma bytes, then
    // height / 2 rows of width interleaved U, V bytes.
    bool ReadNv12(std::vector<uint8_t>& nv12) const;
    // The crop as set: x, y, width, height.
    void GetCrop(int32_t crop[4]) const;

private:
    ~CaptureSurface();

    std::atomic<int32_t> references_{0};
    ID3D11Texture2D* texture_ = nullptr;
    ID3D11Device* device_ = nullptr;
    IDirect3DSurface9* surface_ = nullptr;
    nqs::NQSSurfaceObserver* observer_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int64_t pts_ = 0;
    int64_t duration_ = 0;
    int32_t crop_[4] = {0, 0, 0, 0};
    std::vector<uint8_t> host_;
    std::unique_ptr<KZRDPlane> planes_[2];
};
