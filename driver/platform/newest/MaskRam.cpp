/*
 * Holds the sizing and placement steps that the kinds of compression metadata share. A derived
 * class builds a Query, passes the library's answer to Take, then calls Place and ReserveEquation,
 * each of which moves the same running offset forward.
 */
#include "newest/MaskRam.h"

#include <algorithm>

namespace Ardo4 {

uint32_t SwizzleBlockBytes(uint32_t mode) {
    if (mode >= 1 && mode <= 3) {
        return 256;
    }
    if ((mode >= 4 && mode <= 7) || (mode >= 20 && mode <= 23)) {
        return 4096;
    }
    if (mode >= 12 && mode <= 15) {
        return 0;
    }
    // The earlier tests cut pieces out of this range, so 65536 remains for modes 8-11, 16-19 and
    // 24-27.
    return mode >= 8 && mode <= 27 ? 65536 : 0;
}

uint32_t MaskRam::GetLog2ElementBytes(const MetaSurface& surface) const {
    return surface.bitsPerElement <= 8 ? 0 : Log2Of(surface.bitsPerElement / 8);
}

uint32_t MaskRam::GetMetaTileSwizzleXor(const MetaSurface& surface) const {
    const uint32_t block = SwizzleBlockBytes(GetSwizzleMode(surface));
    const uint32_t interleave = AddrInterleave(surface.addrConfig);
    // A block too small for any pipe bit (or none at all) keeps none.
    const int32_t k = block == 0 ? 0 : int32_t(Log2Of(block)) - int32_t(interleave) - 8;
    const uint32_t m = AddrPipes(surface.addrConfig) + AddrShaderEngines(surface.addrConfig);
    // A 65536-byte block with interleave 0 gives k = 8; with m = 5, five bits are kept and v = 5
    // yields 1280.
    const uint32_t bits = k <= 0 ? 0 : std::min(uint32_t(k), m);
    const uint32_t v = GetTileSwizzleXor(surface) & ((1u << bits) - 1);
    return (v << (interleave + 9)) >> 1;
}

uint32_t MaskRam::EquationEntries(uint64_t size) {
    if (size == 0) {
        return 0;
    }
    // ceil(log2(2 x size)) = floor(log2(size - 1)) + 2 for sizes above 1.
    const uint32_t entries = size == 1 ? 1 : Log2Of(size - 1) + 2;
    return std::min(entries, 32u);
}

SurfaceAddrCalls::MetaQuery MaskRam::Query(const MetaSurface& surface, uint32_t mode, uint32_t depth,
                                           uint32_t fragments, uint32_t mipLevels, bool withLevels) {
    // The query points at this object's own mip array, so the object must outlive its use.
    return {MetaFlagsOf(surface.addrConfig),
            surface.surfaceFlags,
            surface.resourceType,
            mode,
            surface.bitsPerElement,
            surface.width,
            surface.height,
            depth,
            fragments,
            mipLevels,
            surface.planeSize,
            withLevels ? mipInfo_ : nullptr};
}

void MaskRam::Take(const SurfaceAddrCalls::MetaLayout& layout, bool withSliceSize) {
    layout_ = layout;
    // An alignment of 0 becomes 1, so Place never aligns to zero.
    alignment_ = layout.alignment == 0 ? 1 : layout.alignment;
    size_ = layout.size;
    sliceSize_ = withSliceSize ? layout.sliceSize : 0;
}

void MaskRam::Place(uint64_t* runningOffset) {
    gpuOffset_ = AlignOffset(*runningOffset, alignment_);
    *runningOffset = gpuOffset_ + size_;
}

void MaskRam::ReserveEquation(const MetaSurface& surface, bool reserve, uint64_t* runningOffset) {
    if (!reserve || surface.gfxLevel != EquationGfxLevel) {
        return;
    }
    equationGpuOffset_ = AlignOffset(*runningOffset, 4);
    // Needs size_ from Take: 4096 bytes of metadata reserve 13 x 20 = 260 bytes.
    equationSize_ = uint64_t{EquationEntries(size_)} * EquationEntryBytes;
    *runningOffset = equationGpuOffset_ + equationSize_;
}

} // namespace Ardo4
