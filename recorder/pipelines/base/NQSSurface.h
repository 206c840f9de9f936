#pragma once
// A picture of the media framework runtime: counted, with planes that
// describe where its pixels lie, and a presentation time in 100-ns units.
// The recording host makes its own surfaces for desktop frames; surfaces
// over Direct3D objects come from the runtime's context.
#include <cstdint>

#include "pipelines/base/NQSData.h"

namespace nqs {

// One plane of a surface. Planes belong to their surface: acquire and
// release count nothing.
class NQSPlane {
public:
    virtual int32_t Acquire() = 0;
    virtual int32_t Release() = 0;
    virtual void* GetNative() = 0;
    virtual int32_t GetOffsetX() = 0;
    virtual int32_t GetOffsetY() = 0;
    virtual int32_t GetWidth() = 0;
    virtual int32_t GetHeight() = 0;
    virtual int32_t GetWidthPitch() = 0;
    virtual int32_t GetHeightPitch() = 0;

protected:
    ~NQSPlane() = default;
};

class NQSSurface;

// Told once when the runtime lets go of the data of a surface it made.
class NQSSurfaceObserver {
public:
    virtual void OnSurfaceDataRelease(NQSSurface* surface) = 0;

protected:
    ~NQSSurfaceObserver() = default;
};

// The memory type, data type and pixel format of the host's own surfaces.
namespace MemoryType {
constexpr int32_t OpenCL = 4;
} // namespace MemoryType
namespace DataType {
constexpr int32_t Surface = 1;
} // namespace DataType
namespace PixelFormat {
constexpr int32_t BGRA = 3;
} // namespace PixelFormat

class NQSSurface : public NQSData {
public:
    virtual int32_t GetMemoryType() = 0;
    virtual MediaResultCode Convert(int32_t memoryType) = 0;
    virtual int32_t GetDataType() = 0;
    virtual void SetPts(int64_t pts) = 0;
    virtual int64_t GetPts() = 0;
    virtual void SetDuration(int64_t duration) = 0;
    virtual int64_t GetDuration() = 0;
    virtual int32_t GetFormat() = 0;
    virtual int32_t GetPlanesCount() = 0;
    virtual NQSPlane* GetPlaneAt(int32_t index) = 0;
    virtual int32_t GetFrameType() = 0;
    virtual MediaResultCode SetCrop(int32_t x, int32_t y, int32_t width, int32_t height) = 0;

protected:
    ~NQSSurface() = default;
};

} // namespace nqs
