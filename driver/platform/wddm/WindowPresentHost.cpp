#include "wddm/WindowPresentHost.h"

#include "core/AllocCallbacks.h"
#include "core/CmdBuffer.h"
#include "core/Image.h"
#include "core/SurfaceLayoutManager.h"
#include "core/KernelStatus.h"
#include "wddm/Adapter.h"
#include "wddm/Device.h"
#include "wddm/GpuMemory.h"
#include "wddm/Platform.h"
#include "wddm/Queue.h"

#include <d3dkmthk.h>
#include <windows.h>

#include <algorithm>
#include <new>

namespace Wddm {

namespace {

constexpr uint32_t StatusUnsuccessful = 0xC0000001;
constexpr uint32_t StatusInvalidParameter = 0xC000000D;
// The window manager's largest surface side.
constexpr int64_t kMaxSurfaceExtent = 16384;

size_t Align8(size_t bytes) { return (bytes + 7) & ~size_t(7); }

HWND Window(uint64_t window) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(window)); }

} // namespace

bool DescribePresentSource(const ::Platform::Image& image, PresentSource* out) {
    const auto* memory = static_cast<const GpuMemory*>(image.BoundMemory());
    if (memory == nullptr || image.SubresourceCount() == 0 || !image.IsSubresourceLinear(0)) {
        return false;
    }
    const ::Platform::SubresourceRecord& first = image.Subresources()[0];
    if (first.bitsPerElement != 32 || first.rowPitch == 0 || first.rowPitch > UINT32_MAX) {
        return false;
    }
    out->allocation = memory->FirstAllocation();
    out->offset = image.BoundOffset() + first.offset;
    out->pitch = static_cast<uint32_t>(first.rowPitch);
    out->order = PresentOrderOf(image);
    return out->allocation != 0;
}

// A four-byte format whose first channel reads the third stored byte is
// stored blue first.
uint32_t PresentOrderOf(const ::Platform::Image& image) {
    const uint8_t* swizzle = image.CreateInfo().swizzledFormat.swizzle;
    return swizzle[0] == ::Platform::SwizzleZ && swizzle[2] == ::Platform::SwizzleX ? PresentOrderBgra
                                                                                    : PresentOrderRgba;
}

WindowPresentHost::WindowPresentHost(Device* device, Queue* queue)
    : device_(device), queue_(queue), untiled_(device, queue) {}

// The source itself when the kernel or a byte copy can read it as rows,
// else its linear copy; null when no linear copy could be made.
const ::Platform::Image* WindowPresentHost::RowsOf(const ::Platform::Image* source) {
    if (source == nullptr || source->SubresourceCount() == 0 || source->IsSubresourceLinear(0)) {
        return source;
    }
    const ::Platform::Image* linear = nullptr;
    return untiled_.Untile(*source, &linear) == ::Platform::Success ? linear : nullptr;
}

bool WindowPresentHost::CompositionEnabled() { return device_->GetWddmPlatform()->IsCompositionEnabled(); }

uint32_t WindowPresentHost::GetRedirectionSurface(uint64_t window, uint32_t mode, uint32_t* allocation,
                                                  uint64_t* surface) {
    uint32_t word = 0;
    HANDLE share = nullptr;
    uint64_t update = 0;
    surfaceWindow_ = window;
    const ::Platform::Result result = device_->GetWddmPlatform()->GetDwmRedirectionSurface(
        device_->GetAdapter()->Luid(), Window(window), (mode & 16) != 0, (mode & 1) != 0, &word, &share, &update);
    if (result != ::Platform::Success) {
        return StatusUnsuccessful;
    }
    *allocation = word;
    *surface = update;
    return 0;
}

bool WindowPresentHost::GetClientRect(uint64_t window, ::Platform::PresentRect* client) {
    WINDOWINFO info{};
    info.cbSize = sizeof info;
    if (!::GetWindowInfo(Window(window), &info)) {
        return false;
    }
    const int32_t x = info.rcWindow.left;
    const int32_t y = info.rcWindow.top;
    *client = {info.rcClient.left - x, info.rcClient.top - y, info.rcClient.right - x, info.rcClient.bottom - y};
    return true;
}

uint32_t WindowPresentHost::PresentWindowSurface(uint64_t surface, const ::Platform::PresentRect& client) {
    const RECT rect{client.left, client.top, client.right, client.bottom};
    return device_->GetWddmPlatform()->NotifyDwmSurfaceUpdate(Window(surfaceWindow_), surface, &rect) ==
                   ::Platform::Success
               ? 0
               : StatusUnsuccessful;
}

uint32_t WindowPresentHost::KernelPresent(const ::Platform::KernelPresentArgs& args) {
    PresentSource source{};
    const ::Platform::Image* rows = RowsOf(args.source);
    if (rows == nullptr || !DescribePresentSource(*rows, &source)) {
        return StatusInvalidParameter;
    }
    const RECT subRect{args.sourceSubRect.left, args.sourceSubRect.top, args.sourceSubRect.right,
                       args.sourceSubRect.bottom};
    D3DKMT_PRESENT present{};
    present.hContext = queue_->ContextHandle();
    present.hWindow = Window(args.window);
    present.hSource = source.allocation;
    present.hDestination = args.destAllocation;
    present.Flags = args.flags;
    present.SubRectCnt = 1;
    present.pSrcSubRects = &subRect;
    present.hWindowSurface = args.windowSurface;
    present.PresentValue = args.field3;
    present.PresentByte = args.byte1;
    present.SourceOffset = source.offset;
    present.SourcePitch = source.pitch;
    present.SourceFormat = source.order == PresentOrderBgra ? KMT_PRESENT_FORMAT_B8G8R8A8 : KMT_PRESENT_FORMAT_R8G8B8A8;
    return static_cast<uint32_t>(device_->Thunks().Call(Thunk::Present, &present));
}

bool WindowPresentHost::IsWindow(uint64_t window) { return window != 0 && ::IsWindow(Window(window)) != FALSE; }

// The display driver's callback getter is not part of this platform yet, so
// no display driver is told.
bool WindowPresentHost::NotifyDisplayDriver(const ::Platform::PresenterRegistration&, uint64_t) { return false; }

::Platform::LoaderPresentProc WindowPresentHost::GetLoaderPresent() {
    return reinterpret_cast<::Platform::LoaderPresentProc>(device_->GetWddmPlatform()->GetLoaderPresentProc());
}

uint64_t WindowPresentHost::GetDC(uint64_t window) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(::GetDC(Window(window))));
}

void WindowPresentHost::ReleaseDC(uint64_t window, uint64_t deviceContext) {
    ::ReleaseDC(Window(window), reinterpret_cast<HDC>(static_cast<uintptr_t>(deviceContext)));
}

// The window manager lays each surface out as the window's whole size of
// four-byte pixels stored blue first, linearly; the image describes that
// extent so the presenter can name it, while the copy goes by the surface's
// own rows.
::Platform::Result WindowPresentHost::OpenRedirectedImage(uint32_t allocation, ::Platform::Image** image,
                                                          ::Platform::GpuMemory** memory) {
    WINDOWINFO info{};
    info.cbSize = sizeof info;
    if (surfaceImage_ != nullptr || !::GetWindowInfo(Window(surfaceWindow_), &info)) {
        return ::Platform::ErrorUnknown;
    }
    const int64_t width = int64_t{info.rcWindow.right} - info.rcWindow.left;
    const int64_t height = int64_t{info.rcWindow.bottom} - info.rcWindow.top;
    if (width <= 0 || height <= 0 || width > kMaxSurfaceExtent || height > kMaxSurfaceExtent) {
        return ::Platform::ErrorInvalidValue;
    }
    ::Platform::ImageCreateInfo ci{};
    ci.imageType = ::Platform::ImageType2d;
    ci.swizzledFormat = {32, {::Platform::SwizzleZ, ::Platform::SwizzleY, ::Platform::SwizzleX, ::Platform::SwizzleW}};
    ci.width = static_cast<uint32_t>(width);
    ci.height = static_cast<uint32_t>(height);
    ci.depth = 1;
    ci.mipLevels = 1;
    ci.arraySize = 1;
    ci.samples = 1;
    ci.fragments = 1;
    ci.usage = ::Platform::ImageUsageShaderRead;
    const size_t memorySize = Align8(device_->GetGpuMemoryObjectSize());
    const size_t imageSize = Align8(sizeof(::Platform::Image));
    const size_t extra =
        ::Platform::Image::PlacementSize(device_, ci, device_->GetSurfaceLayoutManager()->AddrRecordSize());
    void* block = ::Platform::AllocateZeroed(device_->GetAllocCallbacks(), memorySize + imageSize + extra, 8,
                                             ::Platform::AllocObject);
    if (block == nullptr) {
        return ::Platform::ErrorOutOfMemory;
    }
    auto* bytes = static_cast<uint8_t*>(block);
    auto* opened = static_cast<GpuMemory*>(device_->ConstructGpuMemoryObject(bytes));
    ::Platform::Result result = opened->OpenExternal(allocation, uint64_t(width) * uint64_t(height) * 4);
    ::Platform::Image* described = nullptr;
    if (result == ::Platform::Success) {
        described = new (bytes + memorySize)::Platform::Image(device_, ci, {}, bytes + memorySize + imageSize);
        result = described->Init();
    }
    if (result != ::Platform::Success) {
        if (described != nullptr) {
            described->Destroy();
        }
        opened->Destroy();
        ::Platform::Release(device_->GetAllocCallbacks(), block);
        return result;
    }
    surfaceImage_ = described;
    surfaceMemory_ = opened;
    surfaceWidth_ = ci.width;
    surfaceHeight_ = ci.height;
    *image = described;
    *memory = opened;
    return ::Platform::Success;
}

void WindowPresentHost::CloseRedirectedImage(::Platform::Image* image, ::Platform::GpuMemory* memory) {
    if (image == nullptr || image != surfaceImage_ || memory != surfaceMemory_) {
        return;
    }
    image->Destroy();
    memory->Destroy();
    ::Platform::Release(device_->GetAllocCallbacks(), memory);
    surfaceImage_ = nullptr;
    surfaceMemory_ = nullptr;
}

uint32_t PlanPresentCopy(const PresentCopyLayout& source, const PresentCopyLayout& destination, int32_t x, int32_t y,
                         ::Platform::MemoryCopyRegion* regions) {
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t right = std::min<int64_t>(int64_t{x} + source.width, destination.width);
    const int64_t top = std::max<int64_t>(y, 0);
    const int64_t bottom = std::min<int64_t>(int64_t{y} + source.height, destination.height);
    if (right <= left || bottom <= top) {
        return 0;
    }
    const uint64_t rowBytes = uint64_t(right - left) * 4;
    const uint64_t rows = uint64_t(bottom - top);
    const uint64_t srcStart = source.offset + uint64_t(top - y) * source.pitch + uint64_t(left - x) * 4;
    const uint64_t dstStart = destination.offset + uint64_t(top) * destination.pitch + uint64_t(left) * 4;
    if (rowBytes == source.pitch && rowBytes == destination.pitch) {
        regions[0] = {srcStart, dstStart, rowBytes * rows};
        return 1;
    }
    for (uint64_t r = 0; r < rows; ++r) {
        regions[r] = {srcStart + r * source.pitch, dstStart + r * destination.pitch, rowBytes};
    }
    return static_cast<uint32_t>(rows);
}

::Platform::Result RecordPresentMemoryCopy(Device* device, ::Platform::CmdBuffer* cmdBuffer,
                                           const ::Platform::Image& source, uint32_t order,
                                           ::Platform::GpuMemory& destination, const PresentCopyLayout& to, int32_t x,
                                           int32_t y) {
    PresentSource described{};
    if (!DescribePresentSource(source, &described) || described.order != order) {
        return ::Platform::ErrorInvalidValue;
    }
    const ::Platform::ImageCreateInfo& ci = source.CreateInfo();
    if (ci.height == 0) {
        return ::Platform::Success;
    }
    const PresentCopyLayout from{ci.width, ci.height, described.offset, described.pitch};
    auto* regions = static_cast<::Platform::MemoryCopyRegion*>(::Platform::Allocate(
        device->GetAllocCallbacks(), sizeof(::Platform::MemoryCopyRegion) * ci.height, 8, ::Platform::AllocInternal));
    if (regions == nullptr) {
        return ::Platform::ErrorOutOfMemory;
    }
    const uint32_t count = PlanPresentCopy(from, to, x, y, regions);
    if (count != 0) {
        cmdBuffer->CmdCopyMemory(*source.BoundMemory(), destination, count, regions);
    }
    ::Platform::Release(device->GetAllocCallbacks(), regions);
    return ::Platform::Success;
}

// Memory copies move bytes as they are, so only a source laid out as the
// surface is (linear, four bytes a pixel, blue first) can be copied in; a
// tiled one is copied from its linear copy, which is blue first.
::Platform::Result WindowPresentHost::RecordPresentCopy(::Platform::CmdBuffer* cmdBuffer,
                                                        const ::Platform::Image& source,
                                                        const ::Platform::Image& destination, int32_t x, int32_t y) {
    if (&destination != surfaceImage_) {
        return ::Platform::ErrorInvalidValue;
    }
    const ::Platform::Image* rows = RowsOf(&source);
    if (rows == nullptr) {
        return ::Platform::ErrorInvalidValue;
    }
    return RecordPresentMemoryCopy(device_, cmdBuffer, *rows, PresentOrderBgra, *surfaceMemory_,
                                   {surfaceWidth_, surfaceHeight_, 0, surfaceWidth_ * 4}, x, y);
}

::Platform::Result WindowPresentHost::SubmitPresentCopy(::Platform::CmdBuffer* cmdBuffer, uint64_t windowSurface) {
    queue_->MarkPresentPending(windowSurface);
    ::Platform::ICmdBuffer* const buffers[] = {cmdBuffer};
    ::Platform::SubmitInfo submit{};
    submit.cmdBufferCount = 1;
    submit.cmdBuffers = buffers;
    return queue_->SubmitInternal(submit, true);
}

::Platform::Result WindowPresentHost::MapStatus(uint32_t status) { return ::Platform::MapKernelStatus(status); }

} // namespace Wddm
