// The DMA engine's copies that involve an image: each region's sides are
// looked up in the images' layouts, then the generation writer for the
// pair of tilings records it, or scratch takes rows the engine cannot move
// whole.
#include "core/DmaCmdBuffer.h"

#include "core/Device.h"
#include "core/Formats.h"
#include "core/GpuMemory.h"
#include "core/Image.h"
#include "core/ImageTiles.h"
#include "core/SurfaceLayoutManager.h"

#include <algorithm>

namespace Platform {

namespace {

constexpr uint32_t BlockDim = 4;

bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

bool BlockCompressed(const SwizzledFormat& format) {
    const FormatInfo* info = GetFormatInfo(format.format);
    return info != nullptr && (info->properties & FormatBlockCompressed) != 0;
}

uint32_t DivideUp(uint32_t v, uint32_t d) { return static_cast<uint32_t>((uint64_t{v} + d - 1) / d); }

// How many engine elements one texel column (or block) spans, and how many
// texels one element covers across: 3 and 1 for 96-bit formats, 1 and 4 for
// block-compressed ones, else 1 and 1.
struct ElementScale {
    uint32_t multiplier;
    uint32_t block;
};

ElementScale ScaleOf(const DmaImageInfo& info) {
    const SubresourceRecord& r = info.image->Subresources()[info.subresIndex];
    if (r.bitsPerElement == 96) {
        return {3, 1};
    }
    return {1, BlockCompressed(r.format) ? BlockDim : 1};
}

// A region's texel box as the engine's elements of one side.
DmaBox ElementBox(const DmaImageInfo& info, const Offset3d& offset, uint32_t width, uint32_t height, uint32_t depth) {
    const ElementScale s = ScaleOf(info);
    return DmaBox{offset.x / s.block * s.multiplier,       offset.y / s.block,        offset.z,
                  DivideUp(width, s.block) * s.multiplier, DivideUp(height, s.block), depth};
}

bool SameImageArea(const SubresId& id, const Image& image) {
    const ImageCreateInfo& ci = image.CreateInfo();
    return image.SupportsAspect(id.aspect) && id.mipLevel < ci.mipLevels && id.arraySlice < ci.arraySize;
}

} // namespace

uint64_t DmaCmdBuffer::GetSubresourceAddress(const Image& image, uint32_t subresIndex) const {
    const GpuMemory* memory = image.BoundMemory();
    if (memory == nullptr) {
        return 0;
    }
    return memory->GpuVirtAddr() + image.BoundOffset() + image.Subresources()[subresIndex].offset;
}

Extent3d DmaCmdBuffer::TileSize(const Image& image) const { return ImageTileSize(GetDevice(), image); }

void DmaCmdBuffer::SetupImageExtent(DmaImageInfo* info) const {
    const SubresourceRecord& r = info->image->Subresources()[info->subresIndex];
    const uint32_t bytes = r.bitsPerElement / 8;
    const bool texels = r.bitsPerElement % 8 == 0 && IsPowerOfTwo(bytes) && !BlockCompressed(r.format);
    if (texels) {
        info->extentWidth = r.width;
        info->extentHeight = r.height;
        info->actualWidth = r.pitchTexels;
        info->actualHeight = r.heightTexels;
    } else {
        const ElementScale s = ScaleOf(*info);
        info->extentWidth = DivideUp(r.width, s.block) * s.multiplier;
        info->extentHeight = DivideUp(r.height, s.block);
        info->actualWidth = r.pitchElements * s.multiplier;
        info->actualHeight = r.heightElements;
    }
    info->extentDepth = r.depth;
}

bool DmaCmdBuffer::BuildImageInfo(const Image& image, const SubresId& subres, DmaImageInfo* info) const {
    if (!SameImageArea(subres, image) || image.BoundMemory() == nullptr) {
        return false;
    }
    const uint32_t index =
        image.SubresourceIndex(image.PlaneOfAspect(subres.aspect), subres.mipLevel, subres.arraySlice);
    const SubresourceRecord& r = image.Subresources()[index];
    if (r.bitsPerElement < 8 || r.bitsPerElement % 8 != 0) {
        return false;
    }
    *info = {};
    info->image = &image;
    info->subresIndex = index;
    info->address = GetSubresourceAddress(image, index);
    info->rowPitch = r.rowPitch;
    // Array slices are records of their own, placed at the layout's
    // alignment: the next slice is a record away, not a slice's bytes.
    const ImageCreateInfo& ci = image.CreateInfo();
    if (ci.imageType != ImageType3d && subres.arraySlice + 1 < ci.arraySize) {
        const uint32_t next =
            image.SubresourceIndex(image.PlaneOfAspect(subres.aspect), subres.mipLevel, subres.arraySlice + 1);
        info->depthPitch = image.Subresources()[next].offset - r.offset;
    } else {
        info->depthPitch = r.depthPitch;
    }
    info->bytesPerElement = r.bitsPerElement == 96 ? 4 : r.bitsPerElement / 8;
    SetupImageExtent(info);
    return true;
}

void DmaCmdBuffer::CopyImageRegion(const Image& src, const Image& dst, const ImageCopyRegion& r) {
    DmaImageCopyInfo info{};
    // The regions were checked, but a peer cut makes pieces of its own.
    if (!BuildImageInfo(src, r.srcSubres, &info.src) || !BuildImageInfo(dst, r.dstSubres, &info.dst)) {
        SetRecordingError(ErrorInvalidValue);
        return;
    }
    const uint32_t depth = src.CreateInfo().imageType == ImageType3d ? r.extent.depth : r.numSlices;
    uint32_t width = r.extent.width;
    uint32_t height = r.extent.height;
    const bool atOrigin = r.srcOffset.x == 0 && r.srcOffset.y == 0 && r.srcOffset.z == 0 && r.dstOffset.x == 0 &&
                          r.dstOffset.y == 0 && r.dstOffset.z == 0;
    info.srcBox = ElementBox(info.src, r.srcOffset, width, height, depth);
    info.dstBox = ElementBox(info.dst, r.dstOffset, width, height, depth);
    // A whole-subresource copy may move the padding too, as far as both
    // sides have it.
    if (atOrigin && info.srcBox.width == info.src.extentWidth && info.srcBox.height == info.src.extentHeight) {
        width = std::min(info.src.actualWidth, info.dst.actualWidth);
        height = std::min(info.src.actualHeight, info.dst.actualHeight);
        info.srcBox.width = info.dstBox.width = width;
        info.srcBox.height = info.dstBox.height = height;
    }
    const bool srcTiled = !src.IsSubresourceLinear(info.src.subresIndex);
    const bool dstTiled = !dst.IsSubresourceLinear(info.dst.subresIndex);
    if (srcTiled && dstTiled) {
        CopyTiledToTiled(info);
    } else if (srcTiled) {
        CopyTiledToLinear(info);
    } else if (dstTiled) {
        CopyLinearToTiled(info);
    } else if (UseScratchImageCopy(info)) {
        CopyImageViaScratch(info.src, info.srcBox, info.dst, info.dstBox);
    } else {
        CopyLinearToLinear(info);
    }
}

void DmaCmdBuffer::CmdCopyImage(const Image& src, const Image& dst, uint32_t regionCount,
                                const ImageCopyRegion* regions) {
    // Every region is checked before the predicate opens, so a refused
    // command leaves no packet behind.
    DmaImageInfo probe{};
    for (uint32_t i = 0; i < regionCount; ++i) {
        if (!BuildImageInfo(src, regions[i].srcSubres, &probe) || !BuildImageInfo(dst, regions[i].dstSubres, &probe)) {
            SetRecordingError(ErrorInvalidValue);
            return;
        }
    }
    uint32_t* predicate = BeginPredicated();
    if (!CopyImageToPeer(src, dst, regionCount, regions)) {
        for (uint32_t i = 0; i < regionCount; ++i) {
            CopyImageRegion(src, dst, regions[i]);
        }
    }
    EndPredicated(predicate);
}

void DmaCmdBuffer::CopyMemoryImageRegion(bool toImage, const GpuMemory& memory, const Image& image,
                                         const MemoryImageCopyRegion& r) {
    DmaImageInfo info{};
    if (!BuildImageInfo(image, r.imageSubres, &info)) {
        SetRecordingError(ErrorInvalidValue);
        return;
    }
    const uint32_t depth = image.CreateInfo().imageType == ImageType3d ? r.imageExtent.depth : r.numSlices;
    const DmaBox box = ElementBox(info, r.imageOffset, r.imageExtent.width, r.imageExtent.height, depth);
    const DmaMemorySide side{memory.GpuVirtAddr() + r.gpuMemoryOffset, r.gpuMemoryRowPitch, r.gpuMemoryDepthPitch};
    const bool tiled = !image.IsSubresourceLinear(info.subresIndex);
    if (UseScratchMemoryImageCopy(tiled, info, box)) {
        CopyMemoryImageViaScratch(toImage, tiled, side, info, box);
        return;
    }
    uint32_t* p = Stream().ReserveCommands();
    if (toImage) {
        p = tiled ? WriteCopyMemoryToTiledImage(side, info, box, p) : WriteCopyMemoryToLinearImage(side, info, box, p);
    } else {
        p = tiled ? WriteCopyTiledImageToMemory(info, box, side, p) : WriteCopyLinearImageToMemory(info, box, side, p);
    }
    Stream().CommitCommands(p);
}

void DmaCmdBuffer::CopyMemoryImage(bool toImage, const GpuMemory& memory, const Image& image, uint32_t regionCount,
                                   const MemoryImageCopyRegion* regions) {
    DmaImageInfo info{};
    for (uint32_t i = 0; i < regionCount; ++i) {
        if (!BuildImageInfo(image, regions[i].imageSubres, &info)) {
            SetRecordingError(ErrorInvalidValue);
            return;
        }
    }
    uint32_t* predicate = BeginPredicated();
    if (!CopyMemoryImageToPeer(toImage, memory, image, regionCount, regions)) {
        for (uint32_t i = 0; i < regionCount; ++i) {
            CopyMemoryImageRegion(toImage, memory, image, regions[i]);
        }
    }
    EndPredicated(predicate);
}

void DmaCmdBuffer::CmdCopyMemoryToImage(const GpuMemory& src, const Image& dst, uint32_t regionCount,
                                        const MemoryImageCopyRegion* regions) {
    CopyMemoryImage(true, src, dst, regionCount, regions);
}

void DmaCmdBuffer::CmdCopyImageToMemory(const Image& src, const GpuMemory& dst, uint32_t regionCount,
                                        const MemoryImageCopyRegion* regions) {
    CopyMemoryImage(false, dst, src, regionCount, regions);
}

void DmaCmdBuffer::CopyTiledRegions(bool toImage, const GpuMemory& memory, const Image& image, uint32_t regionCount,
                                    const MemoryImageCopyRegion* regions) {
    constexpr uint32_t Inline = 8;
    MemoryImageCopyRegion inlineRegions[Inline];
    MemoryImageCopyRegion* converted = inlineRegions;
    if (regionCount > Inline) {
        const AllocCallbacks& cb = GetDevice()->GetAllocCallbacks();
        converted = static_cast<MemoryImageCopyRegion*>(cb.alloc(cb.userData,
                                                                 sizeof(MemoryImageCopyRegion) * uint64_t{regionCount},
                                                                 alignof(MemoryImageCopyRegion), AllocTemp));
        if (converted == nullptr) {
            SetRecordingError(ErrorOutOfMemory);
            return;
        }
    }
    const Extent3d tile = TileSize(image);
    for (uint32_t i = 0; i < regionCount; ++i) {
        MemoryImageCopyRegion r = regions[i];
        r.imageOffset.x *= tile.width;
        r.imageOffset.y *= tile.height;
        r.imageExtent.width *= tile.width;
        r.imageExtent.height *= tile.height;
        converted[i] = r;
    }
    if (toImage) {
        CmdCopyMemoryToImage(memory, image, regionCount, converted);
    } else {
        CmdCopyImageToMemory(image, memory, regionCount, converted);
    }
    if (converted != inlineRegions) {
        const AllocCallbacks& cb = GetDevice()->GetAllocCallbacks();
        cb.free(cb.userData, converted);
    }
}

void DmaCmdBuffer::CmdCopyMemoryToTiledImage(const GpuMemory& src, const Image& dst, uint32_t regionCount,
                                             const MemoryImageCopyRegion* regions) {
    CopyTiledRegions(true, src, dst, regionCount, regions);
}

void DmaCmdBuffer::CmdCopyTiledImageToMemory(const Image& src, const GpuMemory& dst, uint32_t regionCount,
                                             const MemoryImageCopyRegion* regions) {
    CopyTiledRegions(false, dst, src, regionCount, regions);
}

} // namespace Platform
