#pragma once
// The GDI blit presenter of a Windows queue: the presented image is copied
// on the queue into a CPU-visible linear image, the caller waits for the
// copy, and the rows are drawn into the window with SetDIBitsToDevice on
// the caller's thread. It serves queues whose GPU drives no display (a
// hybrid laptop's discrete GPU), which the kernel cannot present from.
// A tiled image's bytes are copied as they are into CPU-visible memory and
// read into the readback image's rows on the CPU, where the surface
// address library places each element: the GPU's own untiling copy would
// take a compute shader, and the engines this presenter has only move
// bytes.
#include "core/Formats.h"
#include "core/WindowPresenter.h"
#include "wddm/ReadbackImages.h"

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
    // The caller waits this long for the copy before anything is drawn.
    static constexpr uint64_t CopyTimeoutNs = 10'000'000'000ull;
    static constexpr uint32_t PresentEvent = 2;

    GdiBlitPresenter(Device* device, Queue* queue);
    ~GdiBlitPresenter() override;

    // Only universal and compute queues take one (-2 for others); makes the
    // copy command buffer and the fence.
    ::Platform::Result Init();
    ::Platform::Result Present(const ::Platform::WindowPresentInfo& info) override;

    const ::Platform::Image* ReadbackImageOf() const { return readback_.image; }

private:
    ::Platform::Result PrepareImage(const ::Platform::Image& image);
    ::Platform::Result CopyAndDraw(const ::Platform::Image& image);
    ::Platform::Result RecordCopy(const ::Platform::Image& image);
    ::Platform::Result RecordTiledCopy(const ::Platform::Image& image);
    ::Platform::Result PrepareTiledMemory(const ::Platform::Image& image);
    ::Platform::Result ReadRows(const ::Platform::Image& image);
    void SwapRedAndBlue();
    ::Platform::Result Draw(const ::Platform::Image& image);
    void ReleaseImages();

    // What the readback image was made for: a new size or format makes it
    // anew.
    struct Description {
        uint32_t width;
        uint32_t height;
        ::Platform::SwizzledFormat format;
        bool tiled;
    };

    Device* device_;
    Queue* queue_;
    // The presenter does not wait for the vertical blank itself.
    uint32_t syncFlag_ = 0;
    ::Platform::CmdBuffer* cmdBuffer_ = nullptr;
    Description cached_ = {};
    ReadbackImage readback_ = {};
    void* cpu_ = nullptr;
    bool referenced_ = false;
    // Where a tiled image's bytes land (memory only, sized as the images
    // presented), mapped and resident like the readback image.
    ReadbackImage tiled_ = {};
    void* tiledCpu_ = nullptr;
    bool tiledReferenced_ = false;
    // The last copy moved a red-first image's bytes as they are.
    bool swapRedAndBlue_ = false;
    ::Platform::IFence* fence_ = nullptr;
    void* fencePlacement_ = nullptr;
    uint64_t window_ = 0;
};

} // namespace Wddm
