// Copies into peer memory: on adapters whose copy engine reaches another
// GPU's memory only through a window, the device cuts each copy into
// pieces, and the queue opens the window at each piece's location before
// the piece runs.
#include "core/DmaCmdBuffer.h"

#include "core/Device.h"
#include "core/GfxDevice.h"
#include "core/GpuMemory.h"

namespace Platform {

namespace {

constexpr uint32_t InlinePieces = 32;

bool IsPeerDestination(const GpuMemory& dst) {
    return (dst.KindFlags() & GpuMemory::KindPeer) != 0 || (dst.PropertyFlags() & GpuMemory::PropRemappedPeer) != 0;
}

} // namespace

bool DmaCmdBuffer::CopyMemoryToPeer(const GpuMemory& src, const GpuMemory& dst, uint32_t regionCount,
                                    const MemoryCopyRegion* regions) {
    GfxDevice* gfx = GetDevice()->GetGfxDevice();
    if (gfx == nullptr || !gfx->SplitsPeerCopies() || !IsPeerDestination(dst)) {
        return false;
    }
    uint32_t count = 0;
    if (gfx->SplitPeerCopyRegions(dst, regionCount, regions, &count, nullptr, nullptr) != Success || count == 0) {
        return false;
    }
    MemoryCopyRegion inlineRegions[InlinePieces];
    uint64_t inlineValues[InlinePieces];
    MemoryCopyRegion* pieces = inlineRegions;
    uint64_t* values = inlineValues;
    const AllocCallbacks& cb = GetDevice()->GetAllocCallbacks();
    if (count > InlinePieces) {
        pieces = static_cast<MemoryCopyRegion*>(
            cb.alloc(cb.userData, sizeof(MemoryCopyRegion) * uint64_t{count}, alignof(MemoryCopyRegion), AllocTemp));
        values = static_cast<uint64_t*>(cb.alloc(cb.userData, sizeof(uint64_t) * uint64_t{count}, 8, AllocTemp));
    }
    auto release = [&] {
        if (pieces != inlineRegions && pieces != nullptr) {
            cb.free(cb.userData, pieces);
        }
        if (values != inlineValues && values != nullptr) {
            cb.free(cb.userData, values);
        }
    };
    if (pieces == nullptr || values == nullptr) {
        release();
        SetRecordingError(ErrorOutOfMemory);
        return false;
    }
    // The second call must fill as many pieces as the first counted.
    uint32_t filled = count;
    if (gfx->SplitPeerCopyRegions(dst, regionCount, regions, &filled, pieces, values) != Success || filled != count) {
        release();
        return false;
    }
    AddMemoryReference(const_cast<GpuMemory*>(&dst), count, values);
    for (uint32_t i = 0; i < count; ++i) {
        AddMemoryLocation(values[i]);
        if (!CopyRegion(src, dst, pieces[i], nullptr)) {
            break;
        }
    }
    EndMemoryReferences(values);
    release();
    return true;
}

} // namespace Platform
