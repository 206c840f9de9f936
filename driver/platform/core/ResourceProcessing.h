#pragma once
// The graphics device's resource processing as the graphics-engine command
// buffers reach it: copies and fills that it records as internal dispatches
// into the calling command buffer. A hardware layer that owns a blit
// manager implements it; the operations it has not built fail the recording
// with "unavailable" rather than leave memory untouched unnoticed.
#include "core/ImageCopyRegion.h"
#include "core/Result.h"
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
    // saveRestore: bracket the fill with the command buffer's compute state
    // save and restore.
    virtual void CmdFillMemory(GfxCmdBuffer* cmdBuffer, bool saveRestore, const GpuMemory& dst, uint64_t offset,
                               uint64_t size, uint32_t value) const;

protected:
    ~ResourceProcessing() = default;
};

} // namespace Platform
