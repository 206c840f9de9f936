/*
 * Lays out the colour compression metadata of a surface and derives its control word. Init gets
 * the layout from the address library, takes it over, builds the equation and places the metadata
 * at the running offset before it packs the control word. GetCompressedBlockDims stands apart from
 * that: it looks the block size up by element size, image type and swizzle mode.
 */
#include "newest/Dcc.h"

#include "newest/Settings.h"

namespace Ardo4 {

namespace {

// Pixels of 256 bytes by log2 of the element bytes, per layout of the
// block: 2D, thick 3D in Z order, thick 3D in standard order.
constexpr Dims3 kBlocks2d[5] = {{16, 16, 1}, {16, 8, 1}, {8, 8, 1}, {8, 4, 1}, {4, 4, 1}};
constexpr Dims3 kBlocks3dZ[5] = {{8, 4, 8}, {4, 4, 8}, {4, 4, 4}, {4, 2, 4}, {2, 2, 4}};
constexpr Dims3 kBlocks3dS[5] = {{16, 4, 4}, {8, 4, 4}, {4, 4, 4}, {2, 4, 4}, {1, 4, 4}};

} // namespace

uint32_t Dcc::GetLog2Samples(const MetaSurface& surface) const { return Log2Of(surface.fragments); }

bool Dcc::GetCompressedBlockDims(const MetaSurface& surface, const Settings& settings, Dims3* out) const {
    const uint32_t l = GetLog2ElementBytes(surface);
    if (l > 4) {
        return false;
    }
    const uint32_t type = surface.imageType == 0 && settings.h648332656 ? 1 : surface.imageType;
    const uint32_t mode = GetSwizzleMode(surface);
    // Modes with a remainder of 2 use flat blocks even for a 3D image. A 3D image in mode 0, or in
    // a mode with a remainder of 3, finds no block at all.
    if (type == 1 || mode % 4 == 2) {
        *out = kBlocks2d[l];
        return true;
    }
    if (type == 2 && mode % 4 == 0 && mode >= 4 && mode <= 28) {
        *out = kBlocks3dZ[l];
        return true;
    }
    if (type == 2 && mode % 4 == 1) {
        *out = kBlocks3dS[l];
        return true;
    }
    return false;
}

int32_t Dcc::Init(const MetaSurface& surface, const Settings& settings, void* library, uint64_t* runningOffset,
                  bool reserveEquation) {
    if (library == nullptr) {
        return -3;
    }
    const uint32_t depth = surface.imageType == 2 ? surface.depth : surface.arraySize;
    const SurfaceAddrCalls::MetaQuery query =
        Query(surface, surface.swizzleMode, depth, surface.fragments, surface.mipLevels, true);
    SurfaceAddrCalls::MetaLayout layout{};
    // Up to here just locals have changed, so a refusal leaves the running offset and the control
    // word as they were.
    if (!SurfaceAddrCalls::CompressionMeta(library, query, &layout)) {
        return -3;
    }
    Take(layout, false);
    BuildEquation(surface, settings);
    Place(runningOffset);

    // Bits 2-3 hold the largest uncompressed block: 256 bytes (2) but for
    // multisampled 8- and 16-bit targets on the equation level.
    uint32_t c = (control_ & ~(3u << 1)) | (1u << 3);
    if (surface.gfxLevel == EquationGfxLevel && surface.samples >= 2) {
        if (surface.bitsPerElement == 8) {
            c &= ~(3u << 2);
        } else if (surface.bitsPerElement == 16) {
            c = (c & ~(3u << 2)) | (1u << 2);
        }
    }
    c = (c & ~(1u << 4)) | (surface.firstHardwareVariant ? 1u << 4 : 0);
    c &= ~((3u << 7) | (0xFFu << 10));
    // Bits 5 and 6 can repeat the block size in bits 2 and 3, so that field must be final by now:
    // a 32-bit target without the hardware variant ends as 0x48, or as 0x208 with
    // firstSubresourceDcc.
    if (surface.firstSubresourceDcc) {
        c = (c & ~(3u << 5)) | (1u << 9);
    } else {
        c = (c & ~((1u << 9) | (3u << 5))) | ((c >> 2) & 3u) << 5;
    }
    control_ = c;
    ReserveEquation(surface, reserveEquation, runningOffset);
    return 0;
}

} // namespace Ardo4
