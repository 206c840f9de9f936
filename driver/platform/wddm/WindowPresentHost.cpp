#include "wddm/WindowPresentHost.h"

#include "core/Image.h"
#include "core/KernelStatus.h"
#include "wddm/Adapter.h"
#include "wddm/Device.h"
#include "wddm/GpuMemory.h"
#include "wddm/Platform.h"
#include "wddm/Queue.h"

#include <d3dkmthk.h>
#include <windows.h>

namespace Wddm {

namespace {

constexpr uint32_t StatusUnsuccessful = 0xC0000001;
constexpr uint32_t StatusInvalidParameter = 0xC000000D;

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
    // A four-byte format whose first channel reads the third stored byte is
    // stored blue first.
    const uint8_t* swizzle = image.CreateInfo().swizzledFormat.swizzle;
    out->allocation = memory->FirstAllocation();
    out->offset = image.BoundOffset() + first.offset;
    out->pitch = static_cast<uint32_t>(first.rowPitch);
    out->order =
        swizzle[0] == ::Platform::SwizzleZ && swizzle[2] == ::Platform::SwizzleX ? PresentOrderBgra : PresentOrderRgba;
    return out->allocation != 0;
}

WindowPresentHost::WindowPresentHost(Device* device, Queue* queue) : device_(device), queue_(queue) {}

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
    if (args.source == nullptr || !DescribePresentSource(*args.source, &source)) {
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

// Opening images over another process's allocation and the present copy
// come with the graphics IP layer's present support; until then the paths
// that need them fail instead of presenting nothing.
::Platform::Result WindowPresentHost::OpenRedirectedImage(uint32_t, ::Platform::Image**, ::Platform::GpuMemory**) {
    return ::Platform::ErrorUnavailable;
}

void WindowPresentHost::CloseRedirectedImage(::Platform::Image*, ::Platform::GpuMemory*) {}

::Platform::Result WindowPresentHost::RecordPresentCopy(::Platform::CmdBuffer*, const ::Platform::Image&,
                                                        const ::Platform::Image&, int32_t, int32_t) {
    return ::Platform::ErrorUnavailable;
}

::Platform::Result WindowPresentHost::SubmitPresentCopy(::Platform::CmdBuffer*, uint64_t) {
    return ::Platform::ErrorUnavailable;
}

::Platform::Result WindowPresentHost::MapStatus(uint32_t status) { return ::Platform::MapKernelStatus(status); }

} // namespace Wddm
