// Copies into peer memory: on adapters whose copy engine reaches another
// GPU's memory only through a window, the device cuts each copy into
// pieces, and the queue opens the window at each piece's location before
// the piece runs.
#include "core/DmaCmdBuffer.h"

#include "core/Device.h"
#include "core/GfxDevice.h"
#include "core/GpuMemory.h"
#include "core/Image.h"

namespace Platform {

namespace {

constexpr uint32_t InlinePieces = 32;

bool IsPeerDestination(const GpuMemory* dst) {
    return dst != nullptr &&
           ((dst->KindFlags() & GpuMemory::KindPeer) != 0 || (dst->PropertyFlags() & GpuMemory::PropRemappedPeer) != 0);
}

} // namespace

template <typename Region, typename Split, typename Copy>
bool DmaCmdBuffer::CopyCutForPeer(const GpuMemory& dst, Split split, Copy copy) {
    uint32_t count = 0;
    if (split(&count, static_cast<Region*>(nullptr), static_cast<uint64_t*>(nullptr)) != Success || count == 0) {
        return false;
    }
    Region inlineRegions[InlinePieces];
    uint64_t inlineValues[InlinePieces];
    Region* pieces = inlineRegions;
    uint64_t* values = inlineValues;
    const AllocCallbacks& cb = GetDevice()->GetAllocCallbacks();
    if (count > InlinePieces) {
        pieces =
            static_cast<Region*>(cb.alloc(cb.userData, sizeof(Region) * uint64_t{count}, alignof(Region), AllocTemp));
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
    if (split(&filled, pieces, values) != Success || filled != count) {
        release();
        return false;
    }
    AddMemoryReference(const_cast<GpuMemory*>(&dst), count, values);
    for (uint32_t i = 0; i < count; ++i) {
        AddMemoryLocation(values[i]);
        if (!copy(pieces[i])) {
            break;
        }
    }
    EndMemoryReferences(values);
    release();
    return true;
}

bool DmaCmdBuffer::CopyMemoryToPeer(const GpuMemory& src, const GpuMemory& dst, uint32_t regionCount,
                                    const MemoryCopyRegion* regions) {
    GfxDevice* gfx = GetDevice()->GetGfxDevice();
    if (gfx == nullptr || !gfx->SplitsPeerCopies() || !IsPeerDestination(&dst)) {
        return false;
    }
    return CopyCutForPeer<MemoryCopyRegion>(
        dst,
        [&](uint32_t* count, MemoryCopyRegion* pieces, uint64_t* values) {
            return gfx->SplitPeerCopyRegions(dst, regionCount, regions, count, pieces, values);
        },
        [&](const MemoryCopyRegion& piece) { return CopyRegion(src, dst, piece, nullptr); });
}

bool DmaCmdBuffer::CopyImageToPeer(const Image& src, const Image& dst, uint32_t regionCount,
                                   const ImageCopyRegion* regions) {
    GfxDevice* gfx = GetDevice()->GetGfxDevice();
    if (gfx == nullptr || !gfx->SplitsPeerCopies() || !IsPeerDestination(dst.BoundMemory())) {
        return false;
    }
    return CopyCutForPeer<ImageCopyRegion>(
        *dst.BoundMemory(),
        [&](uint32_t* count, ImageCopyRegion* pieces, uint64_t* values) {
            return gfx->SplitPeerImageCopyRegions(dst, regionCount, regions, count, pieces, values);
        },
        [&](const ImageCopyRegion& piece) {
            CopyImageRegion(src, dst, piece);
            return true;
        });
}

bool DmaCmdBuffer::CopyMemoryImageToPeer(bool toImage, const GpuMemory& memory, const Image& image,
                                         uint32_t regionCount, const MemoryImageCopyRegion* regions) {
    GfxDevice* gfx = GetDevice()->GetGfxDevice();
    const GpuMemory* dst = toImage ? image.BoundMemory() : &memory;
    if (gfx == nullptr || !gfx->SplitsPeerCopies() || !IsPeerDestination(dst)) {
        return false;
    }
    return CopyCutForPeer<MemoryImageCopyRegion>(
        *dst,
        [&](uint32_t* count, MemoryImageCopyRegion* pieces, uint64_t* values) {
            return toImage
                       ? gfx->SplitPeerMemoryToImageRegions(image, regionCount, regions, count, pieces, values)
                       : gfx->SplitPeerImageToMemoryRegions(image, memory, regionCount, regions, count, pieces, values);
        },
        [&](const MemoryImageCopyRegion& piece) {
            CopyMemoryImageRegion(toImage, memory, image, piece);
            return true;
        });
}

} // namespace Platform
