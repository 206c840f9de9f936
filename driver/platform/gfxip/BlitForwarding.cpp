#include "gfxip/BlitForwarding.h"

#include "core/GfxCmdBuffer.h"
#include "core/Image.h"
#include "gfxip/BlitManager.h"

namespace GfxIp {

namespace {

// Tiled copies let the image view cover the padded extent the tiles fill.
constexpr uint32_t CopyInPaddedExtent = 1u << 0;

const BlitImage* BlitViewOf(const ::Platform::Image& image) { return dynamic_cast<const BlitImage*>(&image); }

} // namespace

bool BlitForwarding::Reach(::Platform::GfxCmdBuffer* cmdBuffer, BlitCmdBuffer** blit,
                           const BlitManager** manager) const {
    *blit = dynamic_cast<BlitCmdBuffer*>(cmdBuffer);
    *manager = *blitManager_;
    if (*blit == nullptr || *manager == nullptr) {
        cmdBuffer->NoteUnavailable();
        return false;
    }
    return true;
}

void BlitForwarding::CmdCopyImage(::Platform::GfxCmdBuffer* cmdBuffer, const ::Platform::Image& src, uint32_t srcLayout,
                                  const ::Platform::Image& dst, uint32_t dstLayout, uint32_t regionCount,
                                  const ::Platform::ImageCopyRegion* regions, uint32_t flags) const {
    BlitCmdBuffer* blit = nullptr;
    const BlitManager* manager = nullptr;
    if (!Reach(cmdBuffer, &blit, &manager)) {
        return;
    }
    const BlitImage* s = BlitViewOf(src);
    const BlitImage* d = BlitViewOf(dst);
    if (s == nullptr || d == nullptr) {
        return cmdBuffer->NoteUnavailable();
    }
    manager->CmdCopyImage(blit, *s, srcLayout, *d, dstLayout, regionCount, regions, flags);
}

void BlitForwarding::CmdCopyMemoryToImage(::Platform::GfxCmdBuffer* cmdBuffer, const ::Platform::GpuMemory& src,
                                          const ::Platform::Image& dst, uint32_t dstLayout, uint32_t regionCount,
                                          const ::Platform::MemoryImageCopyRegion* regions, bool regionsInTiles) const {
    BlitCmdBuffer* blit = nullptr;
    const BlitManager* manager = nullptr;
    if (!Reach(cmdBuffer, &blit, &manager)) {
        return;
    }
    const BlitImage* d = BlitViewOf(dst);
    if (d == nullptr) {
        return cmdBuffer->NoteUnavailable();
    }
    manager->CmdCopyMemoryToImage(blit, src, *d, dstLayout, regionCount, regions,
                                  regionsInTiles ? CopyInPaddedExtent : 0);
}

void BlitForwarding::CmdCopyImageToMemory(::Platform::GfxCmdBuffer* cmdBuffer, const ::Platform::Image& src,
                                          uint32_t srcLayout, const ::Platform::GpuMemory& dst, uint32_t regionCount,
                                          const ::Platform::MemoryImageCopyRegion* regions, bool regionsInTiles) const {
    BlitCmdBuffer* blit = nullptr;
    const BlitManager* manager = nullptr;
    if (!Reach(cmdBuffer, &blit, &manager)) {
        return;
    }
    const BlitImage* s = BlitViewOf(src);
    if (s == nullptr) {
        return cmdBuffer->NoteUnavailable();
    }
    manager->CmdCopyImageToMemory(blit, *s, srcLayout, dst, regionCount, regions,
                                  regionsInTiles ? CopyInPaddedExtent : 0);
}

void BlitForwarding::CmdCopyTypedBuffer(::Platform::GfxCmdBuffer* cmdBuffer, const ::Platform::GpuMemory& src,
                                        const ::Platform::GpuMemory& dst, uint32_t regionCount,
                                        const ::Platform::TypedBufferCopyRegion* regions) const {
    BlitCmdBuffer* blit = nullptr;
    const BlitManager* manager = nullptr;
    if (!Reach(cmdBuffer, &blit, &manager)) {
        return;
    }
    manager->CmdCopyTypedBuffer(blit, src, dst, regionCount, regions);
}

void BlitForwarding::CmdFillMemory(::Platform::GfxCmdBuffer* cmdBuffer, bool saveRestore,
                                   const ::Platform::GpuMemory& dst, uint64_t offset, uint64_t size,
                                   uint32_t value) const {
    BlitCmdBuffer* blit = nullptr;
    const BlitManager* manager = nullptr;
    if (!Reach(cmdBuffer, &blit, &manager)) {
        return;
    }
    manager->CmdFillMemory(blit, saveRestore, dst, offset, size, value);
}

void BlitForwarding::CmdClearColorImage(::Platform::GfxCmdBuffer* cmdBuffer, const ::Platform::Image& image,
                                        uint32_t layout, const ::Platform::ClearColor& color, uint32_t rangeCount,
                                        const ::Platform::SubresRange* ranges, uint32_t boxCount,
                                        const ::Platform::ClearBox* boxes, uint32_t flags) const {
    BlitCmdBuffer* blit = nullptr;
    const BlitManager* manager = nullptr;
    const BlitImage* view = BlitViewOf(image);
    if (!Reach(cmdBuffer, &blit, &manager)) {
        return;
    }
    if (view == nullptr) {
        return cmdBuffer->NoteUnavailable();
    }
    manager->CmdClearColorImage(blit, *view, layout, color, rangeCount, ranges, boxCount, boxes, flags);
}

void BlitForwarding::CmdClearDepthStencil(::Platform::GfxCmdBuffer* cmdBuffer, const ::Platform::Image& image,
                                          uint32_t depthLayout, uint32_t stencilLayout, float depth, uint8_t stencil,
                                          uint32_t rangeCount, const ::Platform::SubresRange* ranges,
                                          uint32_t rectCount, const ::Platform::ClearRect* rects,
                                          uint32_t flags) const {
    BlitCmdBuffer* blit = nullptr;
    const BlitManager* manager = nullptr;
    const BlitImage* view = BlitViewOf(image);
    if (!Reach(cmdBuffer, &blit, &manager)) {
        return;
    }
    if (view == nullptr) {
        return cmdBuffer->NoteUnavailable();
    }
    manager->CmdClearDepthStencil(blit, *view, depthLayout, stencilLayout, depth, stencil, rangeCount, ranges,
                                  rectCount, rects, flags);
}

void BlitForwarding::CmdResolveImage(::Platform::GfxCmdBuffer* cmdBuffer, const ::Platform::Image& src,
                                     uint32_t srcLayout, const ::Platform::Image& dst, uint32_t dstLayout,
                                     ::Platform::ResolveMode mode, uint32_t regionCount,
                                     const ::Platform::ResolveRegion* regions, uint32_t flags) const {
    BlitCmdBuffer* blit = nullptr;
    const BlitManager* manager = nullptr;
    if (!Reach(cmdBuffer, &blit, &manager)) {
        return;
    }
    const BlitImage* s = BlitViewOf(src);
    const BlitImage* d = BlitViewOf(dst);
    if (s == nullptr || d == nullptr) {
        return cmdBuffer->NoteUnavailable();
    }
    manager->CmdResolveImage(blit, *s, srcLayout, *d, dstLayout, mode, regionCount, regions, flags);
}

} // namespace GfxIp
