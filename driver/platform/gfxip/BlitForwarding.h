/*
 * Declares the adapter that lets core code written against ResourceProcessing reach the blit
 * manager. The overrides take core types and share one private template, which does the conversion
 * and the checks in one place. The object's only state is a pointer to the slot holding the
 * manager, and the overrides are const, so recording changes the command buffer and not the
 * adapter. None of them returns a result, so a caller learns of a failure from the command buffer.
 */
#pragma once
// The blit manager as the graphics-engine command buffers of the core reach
// it: each forwarded copy or fill finds the command buffer's blit side and
// the images' blit views, then runs the blit manager's own path. A command
// buffer or image of another layer has neither, and its recording fails
// with "unavailable" rather than run a copy on a guess.
#include "core/ResourceProcessing.h"

namespace GfxIp {

// Declarations are enough here because the header uses these classes only through pointers. The
// source file needs the full types for its casts and manager calls.
class BlitCmdBuffer;
class BlitManager;

// Owns neither the manager nor the slot that points to it. The slot has to outlive this object,
// since each forwarded call reads through it.
class BlitForwarding final : public ::Platform::ResourceProcessing {
public:
    // Stores the address of the slot and does not read it, so the slot may still hold null at this
    // point. The address itself must be valid, because Forward dereferences it without a test.
    explicit BlitForwarding(const BlitManager* const* blitManager) : blitManager_(blitManager) {}

    void CmdCopyImage(::Platform::GfxCmdBuffer* cmdBuffer, const ::Platform::Image& src, uint32_t srcLayout,
                      const ::Platform::Image& dst, uint32_t dstLayout, uint32_t regionCount,
                      const ::Platform::ImageCopyRegion* regions, uint32_t flags) const override;
    // regionsInTiles tells whether the regions are for a tiled copy, in which case the image view
    // may cover the padded extent.
    void CmdCopyMemoryToImage(::Platform::GfxCmdBuffer* cmdBuffer, const ::Platform::GpuMemory& src,
                              const ::Platform::Image& dst, uint32_t dstLayout, uint32_t regionCount,
                              const ::Platform::MemoryImageCopyRegion* regions, bool regionsInTiles) const override;
    void CmdCopyImageToMemory(::Platform::GfxCmdBuffer* cmdBuffer, const ::Platform::Image& src, uint32_t srcLayout,
                              const ::Platform::GpuMemory& dst, uint32_t regionCount,
                              const ::Platform::MemoryImageCopyRegion* regions, bool regionsInTiles) const override;
    void CmdCopyTypedBuffer(::Platform::GfxCmdBuffer* cmdBuffer, const ::Platform::GpuMemory& src,
                            const ::Platform::GpuMemory& dst, uint32_t regionCount,
                            const ::Platform::TypedBufferCopyRegion* regions) const override;
    // The images are inside the copy record, and both pointers there must be set. srgbAsUnorm is
    // an extra option beside the record's own flags.
    void CmdScaledCopyImage(::Platform::GfxCmdBuffer* cmdBuffer, const ::Platform::ScaledCopyInfo& copy,
                            bool srgbAsUnorm) const override;
    void CmdColorSpaceConversionCopy(::Platform::GfxCmdBuffer* cmdBuffer, const ::Platform::Image& src,
                                     uint32_t srcLayout, const ::Platform::Image& dst, uint32_t dstLayout,
                                     uint32_t regionCount, const ::Platform::ColorSpaceConversionRegion* regions,
                                     uint32_t filter,
                                     const ::Platform::ColorSpaceConversionTable& table) const override;
    // Works on a single region, so a caller with several has to issue one call for each.
    void CmdCopyImageToPackedPixelImage(::Platform::GfxCmdBuffer* cmdBuffer, const ::Platform::Image& src,
                                        const ::Platform::Image& dst, const ::Platform::ImageCopyRegion& region,
                                        uint32_t packedPixelType) const override;
    // Needs no blit view, so it can fail as unavailable only for want of a blit command buffer or
    // a manager.
    void CmdFillMemory(::Platform::GfxCmdBuffer* cmdBuffer, bool saveRestore, const ::Platform::GpuMemory& dst,
                       uint64_t offset, uint64_t size, uint32_t value) const override;
    void CmdClearColorImage(::Platform::GfxCmdBuffer* cmdBuffer, const ::Platform::Image& image, uint32_t layout,
                            const ::Platform::ClearColor& color, uint32_t rangeCount,
                            const ::Platform::SubresRange* ranges, uint32_t boxCount, const ::Platform::ClearBox* boxes,
                            uint32_t flags) const override;
    // Depth and stencil each have their own layout and clear value, but they share the ranges,
    // rectangles and flags.
    void CmdClearDepthStencil(::Platform::GfxCmdBuffer* cmdBuffer, const ::Platform::Image& image, uint32_t depthLayout,
                              uint32_t stencilLayout, float depth, uint8_t stencil, uint32_t rangeCount,
                              const ::Platform::SubresRange* ranges, uint32_t rectCount,
                              const ::Platform::ClearRect* rects, uint32_t flags) const override;
    // The format comes as an argument because the memory object is passed without a view that
    // would carry one.
    void CmdClearColorBuffer(::Platform::GfxCmdBuffer* cmdBuffer, const ::Platform::GpuMemory& memory,
                             const ::Platform::ClearColor& color, const ::Platform::SwizzledFormat& format,
                             uint32_t bufferOffset, uint32_t bufferExtent, uint32_t rangeCount,
                             const ::Platform::BufferRange* ranges) const override;
    // Here a descriptor takes the place of the format, offset and extent that CmdClearColorBuffer
    // receives.
    void CmdClearBufferView(::Platform::GfxCmdBuffer* cmdBuffer, const ::Platform::GpuMemory& memory,
                            const ::Platform::ClearColor& color, const void* descriptor, uint32_t rangeCount,
                            const ::Platform::BufferRange* ranges) const override;
    void CmdClearImageView(::Platform::GfxCmdBuffer* cmdBuffer, const ::Platform::Image& image, uint32_t layout,
                           const ::Platform::ClearColor& color, const void* descriptor, uint32_t rectCount,
                           const ::Platform::ClearRect* rects) const override;
    // Clears targets described by the caller's records, so a change to how images are checked in
    // Forward does not affect this path.
    void CmdClearBoundColorTargets(::Platform::GfxCmdBuffer* cmdBuffer, uint32_t targetCount,
                                   const ::Platform::BoundColorTarget* targets, uint32_t regionCount,
                                   const ::Platform::BoundClearRegion* regions) const override;
    void CmdClearBoundDepthStencilTargets(::Platform::GfxCmdBuffer* cmdBuffer, float depth, uint8_t stencil,
                                          uint32_t samples, uint32_t fragments, uint32_t flags, uint32_t regionCount,
                                          const ::Platform::BoundClearRegion* regions) const override;
    // Source and destination both need blit views, and regionCount gives the number of entries the
    // regions pointer must supply.
    void CmdResolveImage(::Platform::GfxCmdBuffer* cmdBuffer, const ::Platform::Image& src, uint32_t srcLayout,
                         const ::Platform::Image& dst, uint32_t dstLayout, ::Platform::ResolveMode mode,
                         uint32_t regionCount, const ::Platform::ResolveRegion* regions, uint32_t flags) const override;

private:
    // Runs `call` with the manager, the command buffer's blit side and the
    // blit view of each image; marks the recording "unavailable" when any of
    // them is missing.
    template <typename Call, typename... Images>
    void Forward(::Platform::GfxCmdBuffer* cmdBuffer, Call&& call, const Images&... images) const;

    // The device's blit manager, read at each call: the generation devices
    // install theirs after construction.
    const BlitManager* const* blitManager_;
};

} // namespace GfxIp
