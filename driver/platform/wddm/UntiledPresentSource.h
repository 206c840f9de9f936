#pragma once
// A linear, CPU-visible copy of a tiled image's first subresource, made
// for presents that read rows (the GDI blit, the kernel present, the copy
// into a window's redirection surface). The tiled bytes are copied as they
// are on the presenting queue into CPU-visible memory, the caller waits,
// and the CPU places each element in the linear image's rows where the
// surface address library put it: the GPU's own untiling copy would take a
// compute shader, and the engines here only move bytes. The linear image
// is a readback image (blue first for four-byte formats stored red first)
// and is kept while the presented images keep their size and format.
#include "core/Result.h"
#include "wddm/HeldReadback.h"
#include "wddm/WaitedPresentCopy.h"

#include <cstdint>

namespace Platform {
class Image;
} // namespace Platform

namespace Wddm {

class Device;
class Queue;

class UntiledPresentSource {
public:
    UntiledPresentSource(Device* device, Queue* queue)
        : device_(device), copy_(device, queue), tiled_(device, queue), linear_(device, queue) {}

    // Copies the tiled image and places its elements in the linear image's
    // rows; -9 for an image bound to no memory. The linear image stays
    // valid until the next call or destruction.
    ::Platform::Result Untile(const ::Platform::Image& source, const ::Platform::Image** linear);
    // The first row of the linear image as the CPU sees it.
    const uint8_t* Rows() const { return rows_; }

private:
    ::Platform::Result Prepare(const ::Platform::Image& source);
    ::Platform::Result CopyAndWait(const ::Platform::Image& source);

    Device* device_;
    WaitedPresentCopy copy_;
    // Memory only: where the tiled bytes land.
    HeldReadback tiled_;
    HeldReadback linear_;
    const uint8_t* rows_ = nullptr;
};

} // namespace Wddm
