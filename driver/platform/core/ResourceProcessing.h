#pragma once
// The graphics device's resource processing as the graphics-engine command
// buffers reach it: copies and fills that it records as internal dispatches
// into the calling command buffer, image clears and resolves. A hardware layer that owns a blit
// manager implements it; the operations it has not built fail the recording
// with "unavailable" rather than leave memory untouched unnoticed.
#include "core/BarrierInfo.h"
#include "core/ClearRecords.h"
#include "core/ColorSpaceCopy.h"
#include "core/ImageCopyRegion.h"
#include "core/ResolveRegion.h"
#include "core/Result.h"
#include "core/ScaledCopyInfo.h"
#include "core/TypedBufferCopyRegion.h"

#include <cstdint>

namespace Platform {

class GfxCmdBuffer;
class GpuMemory;
class Image;

class ResourceProcessing {
public:
    virtual void CmdCopyImage(GfxCmdBuffer* cmdBuffer, const Image& src, uint32_t srcLayout, const Image& dst,
                              uint32_t dstLayout, uint32_t regionCount, const ImageCopyRegion* regions,
                              uint32_t flags) const;
    // With regionsInTiles the regions were converted from tiles to texels.
    virtual void CmdCopyMemoryToImage(GfxCmdBuffer* cmdBuffer, const GpuMemory& src, const Image& dst,
                                      uint32_t dstLayout, uint32_t regionCount, const MemoryImageCopyRegion* regions,
                                      bool regionsInTiles) const;
    virtual void CmdCopyImageToMemory(GfxCmdBuffer* cmdBuffer, const Image& src, uint32_t srcLayout,
                                      const GpuMemory& dst, uint32_t regionCount, const MemoryImageCopyRegion* regions,
                                      bool regionsInTiles) const;
    virtual void CmdCopyTypedBuffer(GfxCmdBuffer* cmdBuffer, const GpuMemory& src, const GpuMemory& dst,
                                    uint32_t regionCount, const TypedBufferCopyRegion* regions) const;
    // srgbAsUnorm: the source's sRGB data is copied as plain numbers.
    virtual void CmdScaledCopyImage(GfxCmdBuffer* cmdBuffer, const ScaledCopyInfo& copy, bool srgbAsUnorm) const;
    virtual void CmdColorSpaceConversionCopy(GfxCmdBuffer* cmdBuffer, const Image& src, uint32_t srcLayout,
                                             const Image& dst, uint32_t dstLayout, uint32_t regionCount,
                                             const ColorSpaceConversionRegion* regions, uint32_t filter,
                                             const ColorSpaceConversionTable& table) const;
    virtual void CmdCopyImageToPackedPixelImage(GfxCmdBuffer* cmdBuffer, const Image& src, const Image& dst,
                                                const ImageCopyRegion& region, uint32_t packedPixelType) const;
    // saveRestore: bracket the fill with the command buffer's compute state
    // save and restore.
    virtual void CmdFillMemory(GfxCmdBuffer* cmdBuffer, bool saveRestore, const GpuMemory& dst, uint64_t offset,
                               uint64_t size, uint32_t value) const;
    // Boxes and rectangles restrict the clear; none clears the whole ranges.
    virtual void CmdClearColorImage(GfxCmdBuffer* cmdBuffer, const Image& image, uint32_t layout,
                                    const ClearColor& color, uint32_t rangeCount, const SubresRange* ranges,
                                    uint32_t boxCount, const ClearBox* boxes, uint32_t flags) const;
    virtual void CmdClearDepthStencil(GfxCmdBuffer* cmdBuffer, const Image& image, uint32_t depthLayout,
                                      uint32_t stencilLayout, float depth, uint8_t stencil, uint32_t rangeCount,
                                      const SubresRange* ranges, uint32_t rectCount, const ClearRect* rects,
                                      uint32_t flags) const;
    // Buffer clears: ranges of elements of the format from bufferOffset
    // within bufferExtent elements (none: the whole extent), or of the view
    // a buffer descriptor describes.
    virtual void CmdClearColorBuffer(GfxCmdBuffer* cmdBuffer, const GpuMemory& memory, const ClearColor& color,
                                     const SwizzledFormat& format, uint32_t bufferOffset, uint32_t bufferExtent,
                                     uint32_t rangeCount, const BufferRange* ranges) const;
    virtual void CmdClearBufferView(GfxCmdBuffer* cmdBuffer, const GpuMemory& memory, const ClearColor& color,
                                    const void* descriptor, uint32_t rangeCount, const BufferRange* ranges) const;
    // What an image view descriptor of the image covers, within the
    // rectangles (none: all of it).
    virtual void CmdClearImageView(GfxCmdBuffer* cmdBuffer, const Image& image, uint32_t layout,
                                   const ClearColor& color, const void* descriptor, uint32_t rectCount,
                                   const ClearRect* rects) const;
    // Rectangles of the targets the command buffer has bound.
    virtual void CmdClearBoundColorTargets(GfxCmdBuffer* cmdBuffer, uint32_t targetCount,
                                           const BoundColorTarget* targets, uint32_t regionCount,
                                           const BoundClearRegion* regions) const;
    virtual void CmdClearBoundDepthStencilTargets(GfxCmdBuffer* cmdBuffer, float depth, uint8_t stencil,
                                                  uint32_t samples, uint32_t fragments, uint32_t flags,
                                                  uint32_t regionCount, const BoundClearRegion* regions) const;
    virtual void CmdResolveImage(GfxCmdBuffer* cmdBuffer, const Image& src, uint32_t srcLayout, const Image& dst,
                                 uint32_t dstLayout, ResolveMode mode, uint32_t regionCount,
                                 const ResolveRegion* regions, uint32_t flags) const;

protected:
    ~ResourceProcessing() = default;
};

} // namespace Platform
