#include "d3d9/StretchCopy.h"

#include <cstring>

namespace gfx::d3d9 {
namespace {

uint8_t Clamp(int value) { return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value); }

// Studio range, fixed point with 8 fraction bits: the inverse of what
// cameras encode.
void YuvToBgra(int y, int u, int v, uint8_t* out) {
    const int c = 298 * (y - 16), d = u - 128, e = v - 128;
    out[0] = Clamp((c + 516 * d + 128) >> 8);
    out[1] = Clamp((c - 100 * d - 208 * e + 128) >> 8);
    out[2] = Clamp((c + 409 * e + 128) >> 8);
    out[3] = 255;
}

void ReadPixel(const PackedImage& from, uint32_t x, uint32_t y, uint8_t* out) {
    const uint8_t* row = from.bits + size_t(from.pitch) * y;
    switch (from.format) {
    case D3DFMT_YUY2: {
        const uint8_t* pair = row + 4 * (x / 2);
        YuvToBgra(pair[2 * (x & 1)], pair[1], pair[3], out);
        break;
    }
    case D3DFMT_UYVY: {
        const uint8_t* pair = row + 4 * (x / 2);
        YuvToBgra(pair[1 + 2 * (x & 1)], pair[0], pair[2], out);
        break;
    }
    case D3DFMT_NV12: {
        const uint8_t* chroma = from.bits + size_t(from.pitch) * (from.height + y / 2) + (x & ~1u);
        YuvToBgra(row[x], chroma[0], chroma[1], out);
        break;
    }
    default: std::memcpy(out, row + 4 * size_t(x), 4); break;
    }
}

} // namespace

bool StretchReads(D3DFORMAT format) {
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 || format == D3DFMT_YUY2 || format == D3DFMT_UYVY ||
           format == D3DFMT_NV12;
}

void StretchToArgb(const PackedImage& from, const RECT& fromRect, uint8_t* to, uint32_t toPitch, const RECT& toRect) {
    const uint64_t fromWidth = uint64_t(fromRect.right - fromRect.left),
                   fromHeight = uint64_t(fromRect.bottom - fromRect.top);
    const uint64_t toWidth = uint64_t(toRect.right - toRect.left), toHeight = uint64_t(toRect.bottom - toRect.top);
    for (uint64_t y = 0; y < toHeight; ++y) {
        const uint32_t sourceY = uint32_t(fromRect.top + (y * fromHeight + fromHeight / 2) / toHeight);
        uint8_t* out = to + size_t(toPitch) * (uint64_t(toRect.top) + y) + 4 * size_t(toRect.left);
        for (uint64_t x = 0; x < toWidth; ++x) {
            const uint32_t sourceX = uint32_t(fromRect.left + (x * fromWidth + fromWidth / 2) / toWidth);
            ReadPixel(from, sourceX, sourceY, out + 4 * x);
        }
    }
}

} // namespace gfx::d3d9
