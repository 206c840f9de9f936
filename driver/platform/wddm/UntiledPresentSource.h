#pragma once
// A linear, CPU-visible copy of a tiled image's first subresource, made
// for presents that read rows (the GDI blit, the kernel present, the copy
// into a window's redirection surface). Where the device has a DMA engine
// whose command buffers record tiled copies, the copy engine untiles the
// image into the linear image's rows on a DMA queue of the source's own,
// after the presenting queue's work, while the caller waits. Elsewhere the
// tiled bytes are copied as they are on the presenting queue into
// CPU-visible memory and the CPU places each element in the linear image's
// rows where the surface address library put it: the graphics engines'
// untiling copy would take a compute shader, and the engines here only move
// bytes. The linear image is a readback image (blue first for four-byte
// formats stored red first, their bytes turned round on the CPU) and is kept
// while the presented images keep their size and format.
#include "core/Result.h"
#include "wddm/DmaPresentQueue.h"
#include "wddm/HeldReadback.h"
#include "wddm/WaitedPresentCopy.h"

#include <cstdint>

namespace Platform {
class GpuMemory;
class Image;
} // namespace Platform

namespace Wddm {

class Device;
class Queue;

class UntiledPresentSource {
public:
    UntiledPresentSource(Device* device, Queue* queue)
        : device_(device), queue_(queue), dmaQueue_(device), copy_(device, queue), tiled_(device, queue),
          linear_(device, queue) {}
    UntiledPresentSource(const UntiledPresentSource&) = delete;
    UntiledPresentSource& operator=(const UntiledPresentSource&) = delete;
    ~UntiledPresentSource();

    // Copies the tiled image and places its elements in the linear image's
    // rows; -9 for an image bound to no memory. The linear image stays
    // valid until the next call or destruction.
    ::Platform::Result Untile(const ::Platform::Image& source, const ::Platform::Image** linear);
    // The first row of the linear image as the CPU sees it.
    const uint8_t* Rows() const { return rows_; }
    // Images the copy engine untiled so far.
    uint32_t UntiledByTheCopyEngine() const { return untiledByDma_; }

private:
    ::Platform::Result Prepare(const ::Platform::Image& source);
    ::Platform::Result CopyAndWait(const ::Platform::Image& source);
    // -2 where the device's DMA queue or command buffers cannot do it.
    ::Platform::Result UntileOnTheCopyEngine(const ::Platform::Image& source);
    ::Platform::Result ReadyTheCopyEngine();
    void DropCopyEngineReference();

    Device* device_;
    Queue* queue_;
    DmaPresentQueue dmaQueue_;
    WaitedPresentCopy* dmaCopy_ = nullptr;
    bool dmaTried_ = false;
    // The linear memory the DMA queue holds a reference to.
    ::Platform::GpuMemory* dmaReferenced_ = nullptr;
    uint32_t untiledByDma_ = 0;
    WaitedPresentCopy copy_;
    // Memory only: where the tiled bytes land.
    HeldReadback tiled_;
    HeldReadback linear_;
    const uint8_t* rows_ = nullptr;
};

} // namespace Wddm
