// Copies, fills and clears of the graphics-engine command buffers: the graphics
// device's resource processing records them as internal dispatches, so this
// side only adapts the arguments.
#include "core/Device.h"
#include "core/Formats.h"
#include "core/Image.h"
#include "core/GfxCmdBuffer.h"
#include "core/ImageTiles.h"
#include "core/ResourceProcessing.h"
#include "core/StackBuffer.h"

namespace Platform {

// Without resource processing the call only records ErrorUnavailable and returns, so no commands
// are written and the caller learns of it from the recording error, not from a return value. The
// other entry points here test the pointer in the same way before they use it.
void GfxCmdBuffer::CmdCopyImage(const Image& src, uint32_t srcLayout, const Image& dst, uint32_t dstLayout,
                                uint32_t regionCount, const ImageCopyRegion* regions, uint32_t flags) {
    if (resourceProcessing_ == nullptr) {
        return NoteUnavailable();
    }
    resourceProcessing_->CmdCopyImage(this, src, srcLayout, dst, dstLayout, regionCount, regions, flags);
}

void GfxCmdBuffer::CmdCopyMemoryToImage(const GpuMemory& src, const Image& dst, uint32_t dstLayout,
                                        uint32_t regionCount, const MemoryImageCopyRegion* regions) {
    if (resourceProcessing_ == nullptr) {
        return NoteUnavailable();
    }
    // The last argument tells resource processing where the regions came from: false here, where
    // the caller gave texels, and true from CmdCopyMemoryToTiledImage, whose regions were scaled
    // from tiles.
    resourceProcessing_->CmdCopyMemoryToImage(this, src, dst, dstLayout, regionCount, regions, false);
}

void GfxCmdBuffer::CmdCopyImageToMemory(const Image& src, uint32_t srcLayout, const GpuMemory& dst,
                                        uint32_t regionCount, const MemoryImageCopyRegion* regions) {
    if (resourceProcessing_ == nullptr) {
        return NoteUnavailable();
    }
    resourceProcessing_->CmdCopyImageToMemory(this, src, srcLayout, dst, regionCount, regions, false);
}

// Shared front half of the two tiled copies. It tests for resource processing, scales the regions
// into a temporary array and hands that to copy. The array dies when this function returns, so
// copy has to use the regions during the call and must not keep the pointer.
template <typename Copy>
void GfxCmdBuffer::ForwardTiledRegions(const Image& image, uint32_t regionCount, const MemoryImageCopyRegion* regions,
                                       Copy&& copy) {
    if (resourceProcessing_ == nullptr) {
        return NoteUnavailable();
    }
    StackBuffer<MemoryImageCopyRegion, 8> converted(GetDevice()->GetAllocCallbacks(), regionCount);
    // A failed allocation ends here, before copy runs, so a copy is never recorded with only some
    // of its regions.
    if (converted.Data() == nullptr) {
        SetRecordingError(ErrorOutOfMemory);
        return;
    }
    // Tile size depends on the image, not on the region, so one lookup serves the whole loop.
    const Extent3d tile = ImageTileSize(GetDevice(), image);
    for (uint32_t i = 0; i < regionCount; ++i) {
        // Works on a copy because the caller's array is const. Only the image offset and extent
        // are scaled, and the other fields, such as those describing the memory side, pass through
        // as given. With 4x4x1 tiles, offset (2, 3, 0) becomes (8, 12, 0) and extent 5x1x1 becomes
        // 20x4x1. The result is a whole number of tiles, so it may reach past the edge of an image
        // whose size is not a multiple of the tile.
        MemoryImageCopyRegion r = regions[i];
        r.imageOffset.x *= tile.width;
        r.imageOffset.y *= tile.height;
        r.imageOffset.z *= tile.depth;
        r.imageExtent.width *= tile.width;
        r.imageExtent.height *= tile.height;
        r.imageExtent.depth *= tile.depth;
        converted[i] = r;
    }
    copy(converted.Data());
}

void GfxCmdBuffer::CmdCopyMemoryToTiledImage(const GpuMemory& src, const Image& dst, uint32_t dstLayout,
                                             uint32_t regionCount, const MemoryImageCopyRegion* regions) {
    // The lambda uses resourceProcessing_ without a test because ForwardTiledRegions calls it only
    // after finding the pointer set. regionCount still holds, as each input region yields exactly
    // one converted region.
    ForwardTiledRegions(dst, regionCount, regions, [&](const MemoryImageCopyRegion* texels) {
        resourceProcessing_->CmdCopyMemoryToImage(this, src, dst, dstLayout, regionCount, texels, true);
    });
}

void GfxCmdBuffer::CmdCopyTiledImageToMemory(const Image& src, uint32_t srcLayout, const GpuMemory& dst,
                                             uint32_t regionCount, const MemoryImageCopyRegion* regions) {
    // Here the image is the source, so its tile size scales the regions; the memory side has no
    // part in the conversion.
    ForwardTiledRegions(src, regionCount, regions, [&](const MemoryImageCopyRegion* texels) {
        resourceProcessing_->CmdCopyImageToMemory(this, src, srcLayout, dst, regionCount, texels, true);
    });
}

void GfxCmdBuffer::CmdCopyTypedBuffer(const GpuMemory& src, const GpuMemory& dst, uint32_t regionCount,
                                      const TypedBufferCopyRegion* regions) {
    if (resourceProcessing_ == nullptr) {
        return NoteUnavailable();
    }
    resourceProcessing_->CmdCopyTypedBuffer(this, src, dst, regionCount, regions);
}

// Fills are also issued from inside the driver's own operations, so this entry point has to work
// both with and without the compute state already saved.
void GfxCmdBuffer::CmdFillMemory(const GpuMemory& dst, uint64_t dstOffset, uint64_t fillSize, uint32_t data) {
    if (resourceProcessing_ == nullptr) {
        return NoteUnavailable();
    }
    // The second argument asks for the compute state to be saved around the fill. During an
    // internal operation it is false: there is one savedComputeState_ block, and saving again
    // would replace the client's bindings in it with the driver's own.
    resourceProcessing_->CmdFillMemory(this, !InInternalOperation(), dst, dstOffset, fillSize, data);
}

void GfxCmdBuffer::CmdClearColorImage(const Image& image, uint32_t layout, const ClearColor& color, uint32_t rangeCount,
                                      const SubresRange* ranges, uint32_t boxCount, const ClearBox* boxes,
                                      uint32_t flags) {
    if (resourceProcessing_ == nullptr) {
        return NoteUnavailable();
    }
    resourceProcessing_->CmdClearColorImage(this, image, layout, color, rangeCount, ranges, boxCount, boxes, flags);
}

// Depth and stencil carry separate layouts because the two aspects of one image may be in
// different states when the clear is recorded.
void GfxCmdBuffer::CmdClearDepthStencil(const Image& image, uint32_t depthLayout, uint32_t stencilLayout, float depth,
                                        uint8_t stencil, uint32_t rangeCount, const SubresRange* ranges,
                                        uint32_t rectCount, const ClearRect* rects, uint32_t flags) {
    if (resourceProcessing_ == nullptr) {
        return NoteUnavailable();
    }
    resourceProcessing_->CmdClearDepthStencil(this, image, depthLayout, stencilLayout, depth, stencil, rangeCount,
                                              ranges, rectCount, rects, flags);
}

void GfxCmdBuffer::CmdResolveImage(const Image& src, uint32_t srcLayout, const Image& dst, uint32_t dstLayout,
                                   ResolveMode mode, uint32_t regionCount, const ResolveRegion* regions,
                                   uint32_t flags) {
    if (resourceProcessing_ == nullptr) {
        return NoteUnavailable();
    }
    resourceProcessing_->CmdResolveImage(this, src, srcLayout, dst, dstLayout, mode, regionCount, regions, flags);
}

// Here the view of the buffer is described by a format, an offset and an extent, whereas
// CmdClearBufferView takes a ready-made descriptor instead.
void GfxCmdBuffer::CmdClearColorBuffer(const GpuMemory& memory, const ClearColor& color, const SwizzledFormat& format,
                                       uint32_t bufferOffset, uint32_t bufferExtent, uint32_t rangeCount,
                                       const BufferRange* ranges) {
    if (resourceProcessing_ == nullptr) {
        return NoteUnavailable();
    }
    resourceProcessing_->CmdClearColorBuffer(this, memory, color, format, bufferOffset, bufferExtent, rangeCount,
                                             ranges);
}

void GfxCmdBuffer::CmdClearBufferView(const GpuMemory& memory, const ClearColor& color, const void* descriptor,
                                      uint32_t rangeCount, const BufferRange* ranges) {
    if (resourceProcessing_ == nullptr) {
        return NoteUnavailable();
    }
    resourceProcessing_->CmdClearBufferView(this, memory, color, descriptor, rangeCount, ranges);
}

void GfxCmdBuffer::CmdClearImageView(const Image& image, uint32_t layout, const ClearColor& color,
                                     const void* descriptor, uint32_t rectCount, const ClearRect* rects) {
    if (resourceProcessing_ == nullptr) {
        return NoteUnavailable();
    }
    resourceProcessing_->CmdClearImageView(this, image, layout, color, descriptor, rectCount, rects);
}

void GfxCmdBuffer::CmdClearBoundColorTargets(uint32_t targetCount, const BoundColorTarget* targets,
                                             uint32_t regionCount, const BoundClearRegion* regions) {
    if (resourceProcessing_ == nullptr) {
        return NoteUnavailable();
    }
    resourceProcessing_->CmdClearBoundColorTargets(this, targetCount, targets, regionCount, regions);
}

// No image is passed, since the clear applies to whatever depth-stencil target is bound. The
// sample and fragment counts therefore have to come from the caller.
void GfxCmdBuffer::CmdClearBoundDepthStencilTargets(float depth, uint8_t stencil, uint32_t samples, uint32_t fragments,
                                                    uint32_t flags, uint32_t regionCount,
                                                    const BoundClearRegion* regions) {
    if (resourceProcessing_ == nullptr) {
        return NoteUnavailable();
    }
    resourceProcessing_->CmdClearBoundDepthStencilTargets(this, depth, stencil, samples, fragments, flags, regionCount,
                                                          regions);
}

void GfxCmdBuffer::CmdScaledCopyImage(const ScaledCopyInfo& copy) {
    // The images arrive as pointers inside a struct, so they can be null, unlike the references
    // other copies take. This test comes first, so a missing image is reported as
    // ErrorInvalidValue even when resource processing is absent too.
    if (copy.srcImage == nullptr || copy.dstImage == nullptr) {
        SetRecordingError(ErrorInvalidValue);
        return;
    }
    if (resourceProcessing_ == nullptr) {
        return NoteUnavailable();
    }
    // The false requests the normal sRGB conversion of the source; CmdCopyImageForPresent is the
    // caller that can pass true.
    resourceProcessing_->CmdScaledCopyImage(this, copy, false);
}

// Builds a one-region scaled copy whose source and destination extents are equal, so nothing is
// stretched: a 1920x1080 source covers a 1920x1080 box starting at dstOffset. The destination's
// own size is not consulted, so the caller must choose an offset at which the box fits.
void GfxCmdBuffer::CmdCopyImageForPresent(const Image& src, const Image& dst, const SignedOffset3d& dstOffset) {
    if (resourceProcessing_ == nullptr) {
        return NoteUnavailable();
    }
    // The layouts a present leaves the images in: read by a shader and
    // written by one, on this command buffer's engine.
    constexpr uint32_t ShaderReadUsage = 1u << 10;
    constexpr uint32_t ShaderWriteUsage = 1u << 7;
    // A layout is a usage bit joined with an engine bit. On the universal engine the source layout
    // is 0x01000400 and the destination 0x01000080; on any other engine they are 0x02000400 and
    // 0x02000080.
    const uint32_t engine = EngineType() == EngineTypeUniversal ? 1u << 24 : 1u << 25;
    const ImageCreateInfo& ci = src.CreateInfo();
    const auto width = static_cast<int32_t>(ci.width);
    const auto height = static_cast<int32_t>(ci.height);
    // Zero initialisation does real work here: the source offset and the subresource selection are
    // never set below, and zero is what makes the copy start at the origin of the base
    // subresource.
    ScaledCopyRegion region = {};
    region.srcExtent = {width, height, 1};
    region.dstOffset = dstOffset;
    region.dstExtent = {width, height, 1};
    region.numSlices = 1;
    ScaledCopyInfo copy = {};
    copy.srcImage = &src;
    copy.srcLayout = ShaderReadUsage | engine;
    copy.dstImage = &dst;
    copy.dstLayout = ShaderWriteUsage | engine;
    copy.regionCount = 1;
    // region is a local variable, so the pointer is good only until this function returns.
    copy.regions = &region;
    const FormatInfo* format = GetFormatInfo(ci.swizzledFormat.format);
    // True keeps an sRGB source's stored numbers as they are instead of converting them. A format
    // without an info entry counts as not sRGB.
    resourceProcessing_->CmdScaledCopyImage(this, copy, format != nullptr && format->numericFormat == NumericSrgb);
}

void GfxCmdBuffer::CmdColorSpaceConversionCopy(const Image& src, uint32_t srcLayout, const Image& dst,
                                               uint32_t dstLayout, uint32_t regionCount,
                                               const ColorSpaceConversionRegion* regions, uint32_t filter,
                                               const ColorSpaceConversionTable& table) {
    if (resourceProcessing_ == nullptr) {
        return NoteUnavailable();
    }
    resourceProcessing_->CmdColorSpaceConversionCopy(this, src, srcLayout, dst, dstLayout, regionCount, regions, filter,
                                                     table);
}

// Takes exactly one region by reference and no layouts, so a caller with several regions has to
// call once for each.
void GfxCmdBuffer::CmdCopyImageToPackedPixelImage(const Image& src, const Image& dst, const ImageCopyRegion& region,
                                                  uint32_t packedPixelType) {
    if (resourceProcessing_ == nullptr) {
        return NoteUnavailable();
    }
    resourceProcessing_->CmdCopyImageToPackedPixelImage(this, src, dst, region, packedPixelType);
}

} // namespace Platform
