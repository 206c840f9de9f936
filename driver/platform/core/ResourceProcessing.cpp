/*
 * Supplies the fallback for the resource operations a hardware layer has not overridden. Whatever
 * the operation, the fallback records no work and reads none of its other arguments; it only notes
 * on the calling command buffer that the operation is unavailable. The methods return nothing, so
 * that note is the only sign the caller gets. The object itself holds no state here, which is why
 * the methods can be const.
 */
#include "core/ResourceProcessing.h"

#include "core/GfxCmdBuffer.h"

namespace Platform {

// The parameters are unnamed because they are unused. The region count is not looked at either, so
// a copy of zero regions is noted as unavailable just like a real one.
void ResourceProcessing::CmdCopyImage(GfxCmdBuffer* cmdBuffer, const Image&, uint32_t, const Image&, uint32_t, uint32_t,
                                      const ImageCopyRegion*, uint32_t) const {
    cmdBuffer->NoteUnavailable();
}

void ResourceProcessing::CmdCopyMemoryToImage(GfxCmdBuffer* cmdBuffer, const GpuMemory&, const Image&, uint32_t,
                                              uint32_t, const MemoryImageCopyRegion*, bool) const {
    cmdBuffer->NoteUnavailable();
}

void ResourceProcessing::CmdCopyImageToMemory(GfxCmdBuffer* cmdBuffer, const Image&, uint32_t, const GpuMemory&,
                                              uint32_t, const MemoryImageCopyRegion*, bool) const {
    cmdBuffer->NoteUnavailable();
}

void ResourceProcessing::CmdCopyTypedBuffer(GfxCmdBuffer* cmdBuffer, const GpuMemory&, const GpuMemory&, uint32_t,
                                            const TypedBufferCopyRegion*) const {
    cmdBuffer->NoteUnavailable();
}

// The save and restore flag has no effect in this fallback, as no dispatch is recorded and no
// compute state is disturbed. A fill of size 0 is noted too.
void ResourceProcessing::CmdFillMemory(GfxCmdBuffer* cmdBuffer, bool, const GpuMemory&, uint64_t, uint64_t,
                                       uint32_t) const {
    cmdBuffer->NoteUnavailable();
}

void ResourceProcessing::CmdClearColorImage(GfxCmdBuffer* cmdBuffer, const Image&, uint32_t, const ClearColor&,
                                            uint32_t, const SubresRange*, uint32_t, const ClearBox*, uint32_t) const {
    cmdBuffer->NoteUnavailable();
}

void ResourceProcessing::CmdClearDepthStencil(GfxCmdBuffer* cmdBuffer, const Image&, uint32_t, uint32_t, float, uint8_t,
                                              uint32_t, const SubresRange*, uint32_t, const ClearRect*,
                                              uint32_t) const {
    cmdBuffer->NoteUnavailable();
}

// The resolve mode is not examined, so average, minimum and maximum all end the same way. A layer
// that supports only some modes has to sort them out in its own override.
void ResourceProcessing::CmdResolveImage(GfxCmdBuffer* cmdBuffer, const Image&, uint32_t, const Image&, uint32_t,
                                         ResolveMode, uint32_t, const ResolveRegion*, uint32_t) const {
    cmdBuffer->NoteUnavailable();
}

void ResourceProcessing::CmdClearColorBuffer(GfxCmdBuffer* cmdBuffer, const GpuMemory&, const ClearColor&,
                                             const SwizzledFormat&, uint32_t, uint32_t, uint32_t,
                                             const BufferRange*) const {
    cmdBuffer->NoteUnavailable();
}

void ResourceProcessing::CmdClearBufferView(GfxCmdBuffer* cmdBuffer, const GpuMemory&, const ClearColor&, const void*,
                                            uint32_t, const BufferRange*) const {
    cmdBuffer->NoteUnavailable();
}

void ResourceProcessing::CmdClearImageView(GfxCmdBuffer* cmdBuffer, const Image&, uint32_t, const ClearColor&,
                                           const void*, uint32_t, const ClearRect*) const {
    cmdBuffer->NoteUnavailable();
}

void ResourceProcessing::CmdClearBoundColorTargets(GfxCmdBuffer* cmdBuffer, uint32_t, const BoundColorTarget*, uint32_t,
                                                   const BoundClearRegion*) const {
    cmdBuffer->NoteUnavailable();
}

void ResourceProcessing::CmdClearBoundDepthStencilTargets(GfxCmdBuffer* cmdBuffer, float, uint8_t, uint32_t, uint32_t,
                                                          uint32_t, uint32_t, const BoundClearRegion*) const {
    cmdBuffer->NoteUnavailable();
}

void ResourceProcessing::CmdScaledCopyImage(GfxCmdBuffer* cmdBuffer, const ScaledCopyInfo&, bool) const {
    cmdBuffer->NoteUnavailable();
}

void ResourceProcessing::CmdColorSpaceConversionCopy(GfxCmdBuffer* cmdBuffer, const Image&, uint32_t, const Image&,
                                                     uint32_t, uint32_t, const ColorSpaceConversionRegion*, uint32_t,
                                                     const ColorSpaceConversionTable&) const {
    cmdBuffer->NoteUnavailable();
}

// An override must repeat this parameter list and the const exactly; otherwise it declares a
// separate method, and calls through the base class still end up here.
void ResourceProcessing::CmdCopyImageToPackedPixelImage(GfxCmdBuffer* cmdBuffer, const Image&, const Image&,
                                                        const ImageCopyRegion&, uint32_t) const {
    cmdBuffer->NoteUnavailable();
}

} // namespace Platform
