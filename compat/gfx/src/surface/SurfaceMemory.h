#pragma once
// The bytes of one texture or surface in the GPU's layout (gfx/SharedSurface.h),
// with the packing to and from the layout the CPU reads and writes.
#include <cstdint>
#include <memory>

#include "d3d11/ComObject.h"
#include "gfx/SharedSurface.h"

namespace gfx {

class SurfaceMemory {
public:
    // bytesPerPixel 4 for a four-byte format; nv12 for NV12 (even sizes).
    SurfaceMemory(UINT width, UINT height, bool nv12);
    SurfaceMemory(const SurfaceMemory&) = delete;
    SurfaceMemory& operator=(const SurfaceMemory&) = delete;

    bool Nv12() const { return nv12_; }
    UINT Width() const { return width_; }
    UINT Height() const { return height_; }
    UINT PlaneCount() const { return nv12_ ? 2 : 1; }
    bool Plane(UINT index, SharedSurfacePlane* out) const;

    // The CPU's layout: rows of PackedPitch bytes, PackedRows of them (NV12:
    // the luma rows, then half as many rows of interleaved U, V).
    UINT PackedPitch() const { return nv12_ ? width_ : width_ * 4; }
    UINT PackedRows() const { return nv12_ ? height_ + height_ / 2 : height_; }
    void Pack(uint8_t* out, UINT pitch) const;
    void Unpack(const uint8_t* in, UINT pitch);
    // Copies the box [left, right) x [top, bottom) of `from` (same format)
    // to (x, y), clipped to this surface.
    void CopyRegion(const SurfaceMemory& from, UINT left, UINT top, UINT right, UINT bottom, UINT x, UINT y);

private:
    struct Free {
        void operator()(uint8_t* p) const;
    };
    uint8_t* Row(UINT plane, UINT row) const;

    UINT width_;
    UINT height_;
    bool nv12_;
    UINT pitch_[2];
    UINT rows_[2];
    std::unique_ptr<uint8_t, Free> planes_[2];
};

// How the OpenCL platform reaches the memory of a texture or surface.
class SharedMemoryFacet final : public Facet<ISharedSurfaceMemory> {
public:
    SharedMemoryFacet(IUnknown* outer, const SurfaceMemory* memory, HANDLE shared = nullptr)
        : Facet(outer), memory_(memory), shared_(shared) {}
    UINT WINAPI GetPlaneCount() override { return memory_->PlaneCount(); }
    BOOL WINAPI IsNv12() override { return memory_->Nv12() ? TRUE : FALSE; }
    HRESULT WINAPI GetPlane(UINT plane, SharedSurfacePlane* out) override {
        return memory_->Plane(plane, out) ? S_OK : E_INVALIDARG;
    }
    HANDLE WINAPI GetSharedHandle() override { return shared_; }

private:
    const SurfaceMemory* memory_;
    HANDLE shared_;
};

} // namespace gfx
