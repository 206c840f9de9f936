#pragma once
// The memory behind a Direct3D 11 texture or a Direct3D 9Ex surface, as the
// maker's OpenCL platform shares it: its images lie over the same bytes, so
// what a kernel writes is what the encoder reads, with no copy. The layout
// is the GPU's own: a four-byte format is one plane of width x 4 bytes a
// row; NV12 is a luma plane of one byte a pixel and a chroma plane of one
// four-byte texel per pair of pixels (U, V, then two bytes nobody reads),
// since the open OpenCL implementation has no two-channel images. The CPU
// sees the packed NV12 it expects through Map and LockRect.
#include <windows.h>

#include <cstdint>

struct SharedSurfacePlane {
    void* data;
    UINT width;
    UINT height;
    UINT rowPitch;
    // 1 for the luma plane, 4 for chroma texels and four-byte formats.
    UINT texelBytes;
};

struct ISharedSurfaceMemory : IUnknown {
    // 1 for a four-byte format, 2 for NV12.
    virtual UINT WINAPI GetPlaneCount() = 0;
    virtual BOOL WINAPI IsNv12() = 0;
    // E_INVALIDARG for a plane the surface does not have.
    virtual HRESULT WINAPI GetPlane(UINT plane, SharedSurfacePlane* out) = 0;
    // The handle a Direct3D 9Ex surface was shared under; null otherwise.
    virtual HANDLE WINAPI GetSharedHandle() = 0;
};

inline const IID IID_ISharedSurfaceMemory = {
    0x5E0C31A4, 0x8D27, 0x4F3B, {0x9A, 0x61, 0x2C, 0x7E, 0x40, 0xB5, 0x13, 0xD8}};
