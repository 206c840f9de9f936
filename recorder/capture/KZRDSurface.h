#pragma once
// One desktop frame on its way through the draw pipeline and into the
// capture path. It refers to the OpenCL image of the driver's desktop
// texture without copying it and carries what downstream elements need to
// treat that frame.
#include <CL/cl.h>

#include <atomic>
#include <memory>

#include "capture/KZRDPlane.h"
#include "capture/OverlayStateFlags.h"
#include "core/Configurations.h"
#include "core/DesktopInfo.h"

struct CaptureFrameBuffer;

class KZRDSurface final : public nqs::NQSSurface {
public:
    // Desktop form: the whole desktop placed in the texture.
    KZRDSurface(cl_mem image, int32_t textureWidth, int32_t textureHeight, int32_t rotation, int32_t desktopWidth,
                int32_t desktopHeight, int32_t scalingType, int32_t renderMode, const OverlayStateFlags& flags,
                bool privacy);
    // Region form: a rectangle of the desktop (desktop coordinates).
    KZRDSurface(cl_mem image, int32_t textureWidth, int32_t textureHeight, int32_t rotation,
                const Core::RegionRect& region, const Core::DesktopInfo& desktop, int32_t regionWidth,
                int32_t regionHeight, int32_t scalingType, int32_t renderMode, const OverlayStateFlags& flags,
                bool privacy);
    // Copy: the frame's state and plane geometry without its image.
    explicit KZRDSurface(KZRDSurface& other);
    // The same frame over another picture (its time, region and desktop
    // too), which the surface owns a reference of.
    KZRDSurface(KZRDSurface& other, cl_mem picture);
    // The picture of the first plane with its format and size: false where
    // the surface has none or the runtime cannot describe it.
    bool DescribePicture(cl_mem& image, cl_image_format& format, size_t& width, size_t& height);
    KZRDSurface(const KZRDSurface&) = delete;
    KZRDSurface& operator=(const KZRDSurface&) = delete;

    // The count starts at 1, which stands for no holder; a release that
    // leaves 1 or less destroys the surface.
    int32_t Acquire() override;
    int32_t Release() override;
    // The holders the surface has now.
    int32_t Holders() const { return references_.load() - 1; }

    int32_t GetMemoryType() override { return memoryType_; }
    MediaResultCode Convert(int32_t memoryType) override;
    int32_t GetDataType() override { return nqs::DataType::Surface; }
    void SetPts(int64_t pts) override { pts_ = pts; }
    int64_t GetPts() override { return pts_; }
    void SetDuration(int64_t) override {}
    int64_t GetDuration() override { return 0; }
    int32_t GetFormat() override { return nqs::PixelFormat::BGRA; }
    int32_t GetPlanesCount() override { return 2; }
    nqs::NQSPlane* GetPlaneAt(int32_t index) override;
    int32_t GetFrameType() override { return -1; }
    MediaResultCode SetCrop(int32_t, int32_t, int32_t, int32_t) override { return MediaResult::NotSupported; }

    int32_t GetRenderMode() const { return renderMode_; }
    const OverlayStateFlags& GetFlags() const { return flags_; }
    bool GetPrivacy() const { return privacy_; }
    int32_t GetRotation() const { return rotation_; }
    uint32_t GetFormatGeneration() const { return formatGeneration_; }
    const Core::RegionRect& GetRegion() const { return region_; }
    const Core::DesktopInfo* GetDesktop() const { return desktop_.get(); }

    // Set by the capture copy under its own lock while it holds the surface.
    CaptureFrameBuffer* GetCaptureBuffer() const { return captureBuffer_; }
    void SetCaptureBuffer(CaptureFrameBuffer* buffer) { captureBuffer_ = buffer; }
    // The surface owns the event it is given and gives up the one taken.
    void SetConversionEvent(cl_event event);
    cl_event TakeConversionEvent();

private:
    ~KZRDSurface();
    void PlaceDesktop(int32_t a, int32_t b, int32_t desktopWidth, int32_t desktopHeight, int32_t scalingType);
    void PlaceRegion(int32_t a, int32_t b, int32_t regionWidth, int32_t regionHeight, int32_t scalingType);

    std::atomic<int32_t> references_{1};
    int64_t pts_ = 0;
    std::unique_ptr<KZRDPlane> plane0_;
    std::unique_ptr<KZRDPlane> plane1_;
    cl_event conversionEvent_ = nullptr;
    int32_t renderMode_ = 0;
    OverlayStateFlags flags_;
    bool privacy_ = false;
    CaptureFrameBuffer* captureBuffer_ = nullptr;
    int32_t rotation_ = 0;
    uint32_t formatGeneration_ = 0;
    Core::RegionRect region_{};
    std::unique_ptr<Core::DesktopInfo> desktop_;
    int32_t memoryType_ = nqs::MemoryType::OpenCL;
};
