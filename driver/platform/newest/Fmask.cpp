/*
 * Lays out the two masks that go with a multisampled colour surface and gives each a place in the
 * surface's memory. Both ask the address library for a layout, take an aligned spot at the running
 * offset and move that offset on. Fmask::Init has to run before Cmask::Init, because the colour
 * mask reads its element size and tile swizzle from the fragment mask it refers to.
 */
#include "newest/Fmask.h"

namespace Ardo4 {

int32_t Fmask::Init(const MetaSurface& surface, void* library, uint64_t* runningOffset) {
    if (library == nullptr) {
        return -1;
    }
    const SurfaceAddrCalls::FmaskQuery query{FmaskSwizzleMode,  surface.width,   surface.height,
                                             surface.arraySize, surface.samples, surface.fragments};
    SurfaceAddrCalls::FmaskLayout layout{};
    if (!SurfaceAddrCalls::Fmask(library, query, &layout)) {
        return -1;
    }
    alignment_ = layout.alignment == 0 ? 1 : layout.alignment;
    size_ = layout.size;
    bitsPerElement_ = layout.bitsPerElement;
    pitch_ = layout.pitch;
    tileSwizzleXor_ = surface.fmaskTileSwizzleXor;
    // The aligned start is kept and the running offset moves to the mask's end, so whatever is
    // placed next cannot overlap it.
    gpuOffset_ = AlignOffset(*runningOffset, alignment_);
    *runningOffset = gpuOffset_ + size_;
    return 0;
}

uint32_t Fmask::GetViewFormatWord(uint32_t samples, uint32_t fragments, uint32_t bitsPerElement, bool useElementSize) {
    uint32_t d = 45;
    uint32_t n = 0;
    if (useElementSize) {
        d = bitsPerElement == 16 ? 2 : bitsPerElement == 32 ? 4 : bitsPerElement == 64 ? 11 : 1;
        n = 4;
    } else {
        // Rows 2, 4, 8, 16 samples; columns 1, 2, 4, 8 fragments.
        static constexpr uint8_t kNumber[4][4] = {{0, 3, 0, 0}, {1, 4, 5, 0}, {2, 7, 9, 10}, {6, 8, 11, 12}};
        // Counts between the steps round up to the next one. With 8 samples and 4 fragments, row 2
        // and column 2 give number 9, and the word becomes 0x26D00000.
        const uint32_t row = samples <= 2 ? 0 : samples <= 4 ? 1 : samples <= 8 ? 2 : 3;
        const uint32_t column = fragments <= 1 ? 0 : fragments <= 2 ? 1 : fragments <= 4 ? 2 : 3;
        n = kNumber[row][column];
    }
    return (d & 0x3Fu) << 20 | (n & 0xFu) << 26;
}

uint32_t Cmask::GetLog2ElementBytes(const MetaSurface&) const {
    // Whole bytes per fragment-mask element as a power of two: 32 bits are 4 bytes and answer 2.
    // Before Fmask::Init the size is 0 and the answer 0.
    const uint32_t bytes = fmask_.BitsPerElement() / 8;
    return bytes >= 8 ? 3 : bytes >= 4 ? 2 : bytes >= 2 ? 1 : 0;
}

int32_t Cmask::Init(const MetaSurface& surface, const Settings& settings, void* library, uint64_t* runningOffset,
                    bool reserveEquation) {
    if (library == nullptr) {
        return -3;
    }
    SurfaceAddrCalls::MetaQuery query = Query(surface, fmask_.SwizzleMode(), surface.arraySize, 1, 1, false);
    query.bitsPerElement = 0;
    query.dataSize = 0;
    SurfaceAddrCalls::MetaLayout layout{};
    if (!SurfaceAddrCalls::ColorMaskMeta(library, query, &layout)) {
        return -3;
    }
    Take(layout, false);
    Place(runningOffset);
    BuildEquation(surface, settings);
    ReserveEquation(surface, reserveEquation, runningOffset);
    return 0;
}

} // namespace Ardo4
