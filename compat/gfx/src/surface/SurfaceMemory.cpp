#include "SurfaceMemory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace gfx {
namespace {

// The open OpenCL implementation works in place on host memory aligned at
// least this much; less aligned memory it would copy, and the sharing
// would be lost.
constexpr size_t kAlignment = 128;

uint8_t* Allocate(size_t bytes) {
    const size_t rounded = (std::max<size_t>(bytes, 1) + kAlignment - 1) / kAlignment * kAlignment;
    auto* p = static_cast<uint8_t*>(std::aligned_alloc(kAlignment, rounded));
    if (p) std::memset(p, 0, rounded);
    return p;
}

} // namespace

void SurfaceMemory::Free::operator()(uint8_t* p) const { std::free(p); }

SurfaceMemory::SurfaceMemory(UINT width, UINT height, bool nv12)
    : width_(width), height_(height),
      nv12_(nv12), pitch_{nv12 ? width : width * 4, nv12 ? width / 2 * 4 : 0}, rows_{height, nv12 ? height / 2 : 0} {
    for (UINT p = 0; p < PlaneCount(); ++p) planes_[p].reset(Allocate(size_t(pitch_[p]) * rows_[p]));
}

uint8_t* SurfaceMemory::Row(UINT plane, UINT row) const { return planes_[plane].get() + size_t(row) * pitch_[plane]; }

bool SurfaceMemory::Plane(UINT index, SharedSurfacePlane* out) const {
    if (index >= PlaneCount() || !out) return false;
    const bool chroma = index == 1;
    *out = SharedSurfacePlane{planes_[index].get(), chroma ? width_ / 2 : width_, rows_[index], pitch_[index],
                              nv12_ && !chroma ? 1u : 4u};
    return true;
}

void SurfaceMemory::Pack(uint8_t* out, UINT pitch) const {
    for (UINT row = 0; row < height_; ++row) std::memcpy(out + size_t(row) * pitch, Row(0, row), PackedPitch());
    if (!nv12_) return;
    for (UINT row = 0; row < rows_[1]; ++row) {
        uint8_t* to = out + size_t(height_ + row) * pitch;
        const uint8_t* from = Row(1, row);
        for (UINT i = 0; i < width_ / 2; ++i) {
            to[i * 2] = from[i * 4];
            to[i * 2 + 1] = from[i * 4 + 1];
        }
    }
}

void SurfaceMemory::Unpack(const uint8_t* in, UINT pitch) {
    for (UINT row = 0; row < height_; ++row) std::memcpy(Row(0, row), in + size_t(row) * pitch, PackedPitch());
    if (!nv12_) return;
    for (UINT row = 0; row < rows_[1]; ++row) {
        const uint8_t* from = in + size_t(height_ + row) * pitch;
        uint8_t* to = Row(1, row);
        for (UINT i = 0; i < width_ / 2; ++i) {
            to[i * 4] = from[i * 2];
            to[i * 4 + 1] = from[i * 2 + 1];
        }
    }
}

void SurfaceMemory::CopyRegion(const SurfaceMemory& from, UINT left, UINT top, UINT right, UINT bottom, UINT x,
                               UINT y) {
    if (from.nv12_ != nv12_ || right > from.width_ || bottom > from.height_ || left >= right || top >= bottom ||
        x >= width_ || y >= height_)
        return;
    const UINT width = std::min(right - left, width_ - x);
    const UINT height = std::min(bottom - top, height_ - y);
    const UINT bytes = nv12_ ? 1 : 4;
    for (UINT row = 0; row < height; ++row)
        std::memcpy(Row(0, y + row) + size_t(x) * bytes, from.Row(0, top + row) + size_t(left) * bytes,
                    size_t(width) * bytes);
    if (!nv12_) return;
    // The chroma texels of the same region: each covers two by two pixels.
    for (UINT row = 0; row < height / 2; ++row)
        std::memcpy(Row(1, y / 2 + row) + size_t(x / 2) * 4, from.Row(1, top / 2 + row) + size_t(left / 2) * 4,
                    size_t(width / 2) * 4);
}

} // namespace gfx
