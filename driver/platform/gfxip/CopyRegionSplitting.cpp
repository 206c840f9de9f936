#include "gfxip/CopyRegionSplitting.h"

namespace GfxIp {

Result SplitMemoryCopyRegions(const ::Platform::AllocCallbacks& callbacks, uint64_t windowSize, uint64_t dstBase,
                              uint32_t regionCount, const MemoryCopyRegion* regions,
                              SplitOutput<MemoryCopyRegion> out) {
    if (windowSize == 0) {
        return ::Platform::ErrorInvalidValue;
    }
    RangeDeque pieces(&callbacks);
    uint64_t previous = 0;
    for (uint32_t i = 0; i < regionCount; ++i) {
        const MemoryCopyRegion& r = regions[i];
        if (r.size > windowSize) {
            // Pieces of a split region open their own windows and leave the
            // shared window of small regions as it was.
            for (uint64_t done = 0; done < r.size; done += windowSize) {
                const uint64_t size = r.size - done < windowSize ? r.size - done : windowSize;
                const CopyPiece p = {{r.srcOffset + done, r.dstOffset + done, size}, dstBase + r.dstOffset + done};
                if (pieces.PushBack(p) != ::Platform::Success) {
                    return ::Platform::ErrorOutOfMemory;
                }
            }
            continue;
        }
        const uint64_t start = dstBase + r.dstOffset;
        // A region that lies in the window already open keeps it.
        const uint64_t base = start >= previous && start + r.size <= previous + windowSize ? previous : start;
        if (pieces.PushBack({r, base}) != ::Platform::Success) {
            return ::Platform::ErrorOutOfMemory;
        }
        previous = base;
    }
    DrainPieces(&pieces, out);
    return ::Platform::Success;
}

} // namespace GfxIp
