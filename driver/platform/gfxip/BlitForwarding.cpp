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

} // namespace GfxIp
