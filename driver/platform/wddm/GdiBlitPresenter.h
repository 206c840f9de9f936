#pragma once
// The GDI blit presenter of a Windows queue: the presented image is copied
// on the queue into a CPU-visible linear image, the caller waits for the
// copy, and the rows are drawn into the window with SetDIBitsToDevice on
// the caller's thread. It serves queues whose GPU drives no display (a
// hybrid laptop's discrete GPU), which the kernel cannot present from.
// A tiled image is first made linear on the CPU (UntiledPresentSource) and
// drawn from there.
#include "core/Formats.h"
#include "core/WindowPresenter.h"
#include "wddm/HeldReadback.h"
#include "wddm/UntiledPresentSource.h"
#include "wddm/WaitedPresentCopy.h"

#include <cstdint>

namespace Platform {
class CmdBuffer;
class IFence;
} // namespace Platform

namespace Wddm {

class Device;
class Queue;

class GdiBlitPresenter final : public ::Platform::WindowPresenter {
public:
    static constexpr uint32_t PresentEvent = 2;

    GdiBlitPresenter(Device* device, Queue* queue);
    ~GdiBlitPresenter() override;

    // Only universal and compute queues take one (-2 for others); makes the
    // copy command buffer and the fence.
    ::Platform::Result Init();
    ::Platform::Result Present(const ::Platform::WindowPresentInfo& info) override;

    const ::Platform::Image* ReadbackImageOf() const { return readback_.LinearImage(); }

private:
    ::Platform::Result PrepareImage(const ::Platform::Image& image);
    ::Platform::Result CopyAndDraw(const ::Platform::Image& image);
    ::Platform::Result RecordCopy(const ::Platform::Image& image);
    ::Platform::Result DrawTiled(const ::Platform::Image& image);
    // Draws the image's width of each row of a linear, CPU-visible image.
    ::Platform::Result Draw(const ::Platform::Image& image, const ::Platform::Image& rows, const uint8_t* first);

    Device* device_;
    Queue* queue_;
    // The presenter does not wait for the vertical blank itself.
    uint32_t syncFlag_ = 0;
    WaitedPresentCopy copy_;
    HeldReadback readback_;
    // The last copy moved a red-first image's bytes as they are.
    bool swapRedAndBlue_ = false;
    uint64_t window_ = 0;
    UntiledPresentSource untiled_;
};

} // namespace Wddm
