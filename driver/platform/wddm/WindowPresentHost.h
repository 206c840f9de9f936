#pragma once
// What a windowed presenter of a Windows queue asks of the operating system:
// the window manager's composition and redirection surfaces, the window
// system, the loader's present procedure and the kernel's present. The
// kernel present hands over the source image's allocation together with
// where its first subresource starts, its row pitch and its pixel order, so
// the kernel reads the picture as the image lays it out. A tiled source is
// made linear on the CPU first (UntiledPresentSource), and the kernel
// present or the surface copy reads the linear image.
#include "core/MemoryCopyRegion.h"
#include "core/WindowPresenter.h"
#include "wddm/UntiledPresentSource.h"

namespace Wddm {

class Device;
class GpuMemory;
class Platform;
class Queue;

// Pixel orders the kernel present reads (four bytes a pixel).
inline constexpr uint32_t PresentOrderBgra = 0;
inline constexpr uint32_t PresentOrderRgba = 1;

// Where the kernel finds a present's picture; false for an image the kernel
// cannot read (no memory bound, tiled, or not four bytes a pixel).
struct PresentSource {
    uint32_t allocation;
    uint64_t offset;
    uint32_t pitch;
    uint32_t order;
};
bool DescribePresentSource(const ::Platform::Image& image, PresentSource* out);
// The pixel order a four-byte image stores its channels in.
uint32_t PresentOrderOf(const ::Platform::Image& image);

// The rows of a present copy: the whole source placed at (x, y) of a
// destination of width x height four-byte pixels at the given pitch, clipped
// to it. Returns the number of regions written (at most one per source row;
// one for the lot when both sides are packed alike).
struct PresentCopyLayout {
    uint32_t width;
    uint32_t height;
    uint64_t offset;
    uint32_t pitch;
};
uint32_t PlanPresentCopy(const PresentCopyLayout& source, const PresentCopyLayout& destination, int32_t x, int32_t y,
                         ::Platform::MemoryCopyRegion* regions);

// Records the memory copies that put the whole of a linear, four-byte
// source stored in the given pixel order at (x, y) of destination memory
// laid out as `to`, clipped to it; -9 for a source they cannot carry (no
// memory, tiled, another pixel size, or the other order: swapping channels
// takes the copy shaders).
::Platform::Result RecordPresentMemoryCopy(Device* device, ::Platform::CmdBuffer* cmdBuffer,
                                           const ::Platform::Image& source, uint32_t order,
                                           ::Platform::GpuMemory& destination, const PresentCopyLayout& to, int32_t x,
                                           int32_t y);

class WindowPresentHost : public ::Platform::WindowPresentHost {
public:
    WindowPresentHost(Device* device, Queue* queue);
    WindowPresentHost(const WindowPresentHost&) = delete;
    WindowPresentHost& operator=(const WindowPresentHost&) = delete;

    bool CompositionEnabled() override;
    uint32_t GetRedirectionSurface(uint64_t window, uint32_t mode, uint32_t* allocation, uint64_t* surface) override;
    bool GetClientRect(uint64_t window, ::Platform::PresentRect* client) override;
    uint32_t PresentWindowSurface(uint64_t surface, const ::Platform::PresentRect& client) override;
    uint32_t KernelPresent(const ::Platform::KernelPresentArgs& args) override;
    bool IsWindow(uint64_t window) override;
    bool NotifyDisplayDriver(const ::Platform::PresenterRegistration& registration, uint64_t window) override;
    ::Platform::LoaderPresentProc GetLoaderPresent() override;
    uint64_t GetDC(uint64_t window) override;
    void ReleaseDC(uint64_t window, uint64_t deviceContext) override;
    ::Platform::Result OpenRedirectedImage(uint32_t allocation, ::Platform::Image** image,
                                           ::Platform::GpuMemory** memory) override;
    void CloseRedirectedImage(::Platform::Image* image, ::Platform::GpuMemory* memory) override;
    ::Platform::Result RecordPresentCopy(::Platform::CmdBuffer* cmdBuffer, const ::Platform::Image& source,
                                         const ::Platform::Image& destination, int32_t x, int32_t y) override;
    ::Platform::Result SubmitPresentCopy(::Platform::CmdBuffer* cmdBuffer, uint64_t windowSurface) override;
    ::Platform::Result MapStatus(uint32_t status) override;

private:
    const ::Platform::Image* RowsOf(const ::Platform::Image* source);

    Device* device_;
    Queue* queue_;
    // The image opened over the window's redirection surface and its memory
    // (one block); the surface's rows are the window's width of four-byte
    // pixels, whatever pitch the image would lay out.
    ::Platform::Image* surfaceImage_ = nullptr;
    GpuMemory* surfaceMemory_ = nullptr;
    uint32_t surfaceWidth_ = 0;
    uint32_t surfaceHeight_ = 0;
    // The window whose redirection surface was asked for last: the surface
    // update names it.
    uint64_t surfaceWindow_ = 0;
    UntiledPresentSource untiled_;
};

} // namespace Wddm
