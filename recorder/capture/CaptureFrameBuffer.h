#pragma once
// One NV12 capture buffer, shared between the conversion kernels and the
// encoder: a Direct3D 11 texture or, where no Direct3D 11 device is used, a
// Direct3D 9Ex surface, whose two planes OpenCL writes in place. A buffer is
// free while nobody but the pool (and its own plane images) holds a reference
// to its native object.
#include <CL/cl.h>

#include <cstdint>

#include "gfx/d3d11.h"
#include "gfx/d3d9.h"

struct CaptureFrameBuffer {
    // The rectangle of the output frame that holds the picture.
    int32_t width = 0;
    int32_t height = 0;
    int32_t left = 0;
    int32_t top = 0;
    // Exactly one of the two native objects, each with one reference.
    ID3D11Texture2D* texture = nullptr;
    IDirect3DSurface9* surface = nullptr;
    HANDLE sharedHandle = nullptr;
    // The texture's whole image (Direct3D 11 only) and the two plane images.
    cl_mem image = nullptr;
    cl_mem yImage = nullptr;
    cl_mem uvImage = nullptr;
    bool imported = false;
    int64_t timestamp = 0;
    long referenceBaseline = 0;
    uint64_t lastUse = 0;

    CaptureFrameBuffer() = default;
    CaptureFrameBuffer(const CaptureFrameBuffer&) = delete;
    CaptureFrameBuffer& operator=(const CaptureFrameBuffer&) = delete;
    ~CaptureFrameBuffer();

    IUnknown* Native() const;
    // Read by adding and releasing one reference.
    long NativeReferences() const;
    bool IsFree() const { return NativeReferences() == referenceBaseline; }
};
