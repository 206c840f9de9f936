/*
 * Passes copies, fills, clears and resolves from the core's command buffers on to the blit
 * manager. Each override wraps its manager call in a lambda and hands it to Forward along with the
 * images involved. Forward turns the core objects into their blit counterparts and runs the lambda
 * at once, or marks the command buffer unavailable and records nothing through the manager.
 * Buffers, regions, colours and flags are not inspected on the way; only the command buffer, the
 * manager and the images are checked.
 */
#include "gfxip/BlitForwarding.h"

#include "core/GfxCmdBuffer.h"
#include "core/Image.h"
#include "gfxip/BlitManager.h"

namespace GfxIp {

namespace {

// Tiled copies let the image view cover the padded extent the tiles fill.
constexpr uint32_t CopyInPaddedExtent = 1u << 0;

// The pointer form of dynamic_cast yields null for an image of another type instead of throwing,
// and Forward relies on that null to detect it.
const BlitImage* BlitViewOf(const ::Platform::Image& image) { return dynamic_cast<const BlitImage*>(&image); }

} // namespace

// The number of images varies from none to two, and the lambda receives their blit views in the
// order they were passed, so src has to come before dst in both places. Because the lambda runs
// before Forward returns, it can capture the caller's parameters by reference. The template body
// is in this source file, so it can be instantiated only from here.
template <typename Call, typename... Images>
void BlitForwarding::Forward(::Platform::GfxCmdBuffer* cmdBuffer, Call&& call, const Images&... images) const {
    BlitCmdBuffer* blit = dynamic_cast<BlitCmdBuffer*>(cmdBuffer);
    // The slot is read once per call, so the check below and the call itself use the same manager
    // pointer.
    const BlitManager* manager = *blitManager_;
    // The fold tests each image and stops at the first one without a blit view. With no images it
    // is false, so buffer-only operations depend on just the command buffer and the manager.
    // cmdBuffer itself must not be null, because the failure is noted through it.
    if (blit == nullptr || manager == nullptr || ((BlitViewOf(images) == nullptr) || ...)) {
        cmdBuffer->NoteUnavailable();
        return;
    }
    // The views are looked up a second time here. They cannot be null at this point, as the same
    // lookups have just passed the test above.
    call(*manager, blit, *BlitViewOf(images)...);
}

// Both images must have a blit view. If either lacks one, no region is copied, since the test
// comes before the manager sees the region list.
void BlitForwarding::CmdCopyImage(::Platform::GfxCmdBuffer* cmdBuffer, const ::Platform::Image& src, uint32_t srcLayout,
                                  const ::Platform::Image& dst, uint32_t dstLayout, uint32_t regionCount,
                                  const ::Platform::ImageCopyRegion* regions, uint32_t flags) const {
    Forward(
        cmdBuffer,
        [&](const BlitManager& manager, BlitCmdBuffer* blit, const BlitImage& s, const BlitImage& d) {
            manager.CmdCopyImage(blit, s, srcLayout, d, dstLayout, regionCount, regions, flags);
        },
        src, dst);
}

// Only the image is converted; the source memory goes through as the core type. The bool becomes a
// flag word for the manager: true gives CopyInPaddedExtent, which is 1, and false gives 0.
void BlitForwarding::CmdCopyMemoryToImage(::Platform::GfxCmdBuffer* cmdBuffer, const ::Platform::GpuMemory& src,
                                          const ::Platform::Image& dst, uint32_t dstLayout, uint32_t regionCount,
                                          const ::Platform::MemoryImageCopyRegion* regions, bool regionsInTiles) const {
    Forward(
        cmdBuffer,
        [&](const BlitManager& manager, BlitCmdBuffer* blit, const BlitImage& d) {
            manager.CmdCopyMemoryToImage(blit, src, d, dstLayout, regionCount, regions,
                                         regionsInTiles ? CopyInPaddedExtent : 0);
        },
        dst);
}

// The mirror of CmdCopyMemoryToImage: the image and its layout are now the source, and
// regionsInTiles maps to the same flag value.
void BlitForwarding::CmdCopyImageToMemory(::Platform::GfxCmdBuffer* cmdBuffer, const ::Platform::Image& src,
                                          uint32_t srcLayout, const ::Platform::GpuMemory& dst, uint32_t regionCount,
                                          const ::Platform::MemoryImageCopyRegion* regions, bool regionsInTiles) const {
    Forward(
        cmdBuffer,
        [&](const BlitManager& manager, BlitCmdBuffer* blit, const BlitImage& s) {
            manager.CmdCopyImageToMemory(blit, s, srcLayout, dst, regionCount, regions,
                                         regionsInTiles ? CopyInPaddedExtent : 0);
        },
        src);
}

// No image is passed to Forward, so the lambda takes just the manager and the command buffer.
void BlitForwarding::CmdCopyTypedBuffer(::Platform::GfxCmdBuffer* cmdBuffer, const ::Platform::GpuMemory& src,
                                        const ::Platform::GpuMemory& dst, uint32_t regionCount,
                                        const ::Platform::TypedBufferCopyRegion* regions) const {
    Forward(cmdBuffer, [&](const BlitManager& manager, BlitCmdBuffer* blit) {
        manager.CmdCopyTypedBuffer(blit, src, dst, regionCount, regions);
    });
}

// saveRestore is handed on untouched; nothing is saved or restored at this level.
void BlitForwarding::CmdFillMemory(::Platform::GfxCmdBuffer* cmdBuffer, bool saveRestore,
                                   const ::Platform::GpuMemory& dst, uint64_t offset, uint64_t size,
                                   uint32_t value) const {
    Forward(cmdBuffer, [&](const BlitManager& manager, BlitCmdBuffer* blit) {
        manager.CmdFillMemory(blit, saveRestore, dst, offset, size, value);
    });
}

// The ranges and boxes keep their separate counts and reach the manager as they came, so what an
// empty list means is decided there and not here.
void BlitForwarding::CmdClearColorImage(::Platform::GfxCmdBuffer* cmdBuffer, const ::Platform::Image& image,
                                        uint32_t layout, const ::Platform::ClearColor& color, uint32_t rangeCount,
                                        const ::Platform::SubresRange* ranges, uint32_t boxCount,
                                        const ::Platform::ClearBox* boxes, uint32_t flags) const {
    Forward(
        cmdBuffer,
        [&](const BlitManager& manager, BlitCmdBuffer* blit, const BlitImage& view) {
            manager.CmdClearColorImage(blit, view, layout, color, rangeCount, ranges, boxCount, boxes, flags);
        },
        image);
}

// One image carries both aspects, so a single blit view serves the depth and stencil layouts
// together.
void BlitForwarding::CmdClearDepthStencil(::Platform::GfxCmdBuffer* cmdBuffer, const ::Platform::Image& image,
                                          uint32_t depthLayout, uint32_t stencilLayout, float depth, uint8_t stencil,
                                          uint32_t rangeCount, const ::Platform::SubresRange* ranges,
                                          uint32_t rectCount, const ::Platform::ClearRect* rects,
                                          uint32_t flags) const {
    Forward(
        cmdBuffer,
        [&](const BlitManager& manager, BlitCmdBuffer* blit, const BlitImage& view) {
            manager.CmdClearDepthStencil(blit, view, depthLayout, stencilLayout, depth, stencil, rangeCount, ranges,
                                         rectCount, rects, flags);
        },
        image);
}

// The resolve mode is not examined here, so a mode the manager cannot handle has to be dealt with
// on its side.
void BlitForwarding::CmdResolveImage(::Platform::GfxCmdBuffer* cmdBuffer, const ::Platform::Image& src,
                                     uint32_t srcLayout, const ::Platform::Image& dst, uint32_t dstLayout,
                                     ::Platform::ResolveMode mode, uint32_t regionCount,
                                     const ::Platform::ResolveRegion* regions, uint32_t flags) const {
    Forward(
        cmdBuffer,
        [&](const BlitManager& manager, BlitCmdBuffer* blit, const BlitImage& s, const BlitImage& d) {
            manager.CmdResolveImage(blit, s, srcLayout, d, dstLayout, mode, regionCount, regions, flags);
        },
        src, dst);
}

void BlitForwarding::CmdClearColorBuffer(::Platform::GfxCmdBuffer* cmdBuffer, const ::Platform::GpuMemory& memory,
                                         const ::Platform::ClearColor& color, const ::Platform::SwizzledFormat& format,
                                         uint32_t bufferOffset, uint32_t bufferExtent, uint32_t rangeCount,
                                         const ::Platform::BufferRange* ranges) const {
    Forward(cmdBuffer, [&](const BlitManager& manager, BlitCmdBuffer* blit) {
        manager.CmdClearColorBuffer(blit, memory, color, format, bufferOffset, bufferExtent, rangeCount, ranges);
    });
}

// The descriptor is an opaque pointer that is neither read nor checked here.
void BlitForwarding::CmdClearBufferView(::Platform::GfxCmdBuffer* cmdBuffer, const ::Platform::GpuMemory& memory,
                                        const ::Platform::ClearColor& color, const void* descriptor,
                                        uint32_t rangeCount, const ::Platform::BufferRange* ranges) const {
    Forward(cmdBuffer, [&](const BlitManager& manager, BlitCmdBuffer* blit) {
        manager.CmdClearBufferView(blit, memory, color, descriptor, rangeCount, ranges);
    });
}

// Unlike the buffer version, this needs the image's blit view as well as the descriptor, so an
// image of another layer fails before the descriptor is used.
void BlitForwarding::CmdClearImageView(::Platform::GfxCmdBuffer* cmdBuffer, const ::Platform::Image& image,
                                       uint32_t layout, const ::Platform::ClearColor& color, const void* descriptor,
                                       uint32_t rectCount, const ::Platform::ClearRect* rects) const {
    Forward(
        cmdBuffer,
        [&](const BlitManager& manager, BlitCmdBuffer* blit, const BlitImage& view) {
            manager.CmdClearImageView(blit, view, layout, color, descriptor, rectCount, rects);
        },
        image);
}

// The targets come as an array of records and not as images, so Forward does not look up any blit
// view for them.
void BlitForwarding::CmdClearBoundColorTargets(::Platform::GfxCmdBuffer* cmdBuffer, uint32_t targetCount,
                                               const ::Platform::BoundColorTarget* targets, uint32_t regionCount,
                                               const ::Platform::BoundClearRegion* regions) const {
    Forward(cmdBuffer, [&](const BlitManager& manager, BlitCmdBuffer* blit) {
        manager.CmdClearBoundColorTargets(blit, targetCount, targets, regionCount, regions);
    });
}

// There is no target argument at all; the caller describes the bound target through its sample and
// fragment counts.
void BlitForwarding::CmdClearBoundDepthStencilTargets(::Platform::GfxCmdBuffer* cmdBuffer, float depth, uint8_t stencil,
                                                      uint32_t samples, uint32_t fragments, uint32_t flags,
                                                      uint32_t regionCount,
                                                      const ::Platform::BoundClearRegion* regions) const {
    Forward(cmdBuffer, [&](const BlitManager& manager, BlitCmdBuffer* blit) {
        manager.CmdClearBoundDepthStencilTargets(blit, depth, stencil, samples, fragments, flags, regionCount, regions);
    });
}

// The core's record holds core images, so it cannot be passed on directly. It is rebuilt as the
// blit layer's record with the two converted views in place of the images.
void BlitForwarding::CmdScaledCopyImage(::Platform::GfxCmdBuffer* cmdBuffer, const ::Platform::ScaledCopyInfo& copy,
                                        bool srgbAsUnorm) const {
    Forward(
        cmdBuffer,
        [&](const BlitManager& manager, BlitCmdBuffer* blit, const BlitImage& s, const BlitImage& d) {
            // The initialiser is positional, so its order has to follow the fields of
            // ScaledCopyInfo. The record lives on the stack and lasts only for the manager call
            // below.
            const ScaledCopyInfo views = {&s,
                                          copy.srcLayout,
                                          &d,
                                          copy.dstLayout,
                                          copy.regionCount,
                                          copy.regions,
                                          copy.filter,
                                          copy.rotation,
                                          copy.colorKey,
                                          copy.flags};
            // The sRGB choice travels as a separate option, so copy.flags reaches the manager
            // unchanged inside the record.
            manager.CmdScaledCopyImage(blit, views, srgbAsUnorm ? ScaledCopyOption::SrgbAsUnorm : 0);
        },
        *copy.srcImage, *copy.dstImage);
}

// The conversion table is passed by reference all the way, so it has to stay valid for the length
// of this call.
void BlitForwarding::CmdColorSpaceConversionCopy(::Platform::GfxCmdBuffer* cmdBuffer, const ::Platform::Image& src,
                                                 uint32_t srcLayout, const ::Platform::Image& dst, uint32_t dstLayout,
                                                 uint32_t regionCount,
                                                 const ::Platform::ColorSpaceConversionRegion* regions, uint32_t filter,
                                                 const ::Platform::ColorSpaceConversionTable& table) const {
    Forward(
        cmdBuffer,
        [&](const BlitManager& manager, BlitCmdBuffer* blit, const BlitImage& s, const BlitImage& d) {
            manager.CmdColorSpaceConversionCopy(blit, s, srcLayout, d, dstLayout, regionCount, regions, filter, table);
        },
        src, dst);
}

// Takes exactly one region by reference and no image layouts, unlike CmdCopyImage.
void BlitForwarding::CmdCopyImageToPackedPixelImage(::Platform::GfxCmdBuffer* cmdBuffer, const ::Platform::Image& src,
                                                    const ::Platform::Image& dst,
                                                    const ::Platform::ImageCopyRegion& region,
                                                    uint32_t packedPixelType) const {
    Forward(
        cmdBuffer,
        [&](const BlitManager& manager, BlitCmdBuffer* blit, const BlitImage& s, const BlitImage& d) {
            manager.CmdCopyImageToPackedPixelImage(blit, s, d, region, packedPixelType);
        },
        src, dst);
}

} // namespace GfxIp
