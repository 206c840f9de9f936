#include "wddm/GdiBlitPresenter.h"

#include "core/AllocCallbacks.h"
#include "core/CmdBuffer.h"
#include "core/Fence.h"
#include "core/GpuMemory.h"
#include "core/Image.h"
#include "core/Platform.h"
#include "core/SurfaceLayoutManager.h"
#include "core/TiledRows.h"
#include "wddm/Device.h"
#include "wddm/Queue.h"
#include "wddm/WindowPresentHost.h"

#include <windows.h>

namespace Wddm {

namespace {

using ::Platform::Result;

bool SameFormat(const ::Platform::SwizzledFormat& a, const ::Platform::SwizzledFormat& b) {
    return a.format == b.format && a.swizzle[0] == b.swizzle[0] && a.swizzle[1] == b.swizzle[1] &&
           a.swizzle[2] == b.swizzle[2] && a.swizzle[3] == b.swizzle[3];
}

} // namespace

GdiBlitPresenter::GdiBlitPresenter(Device* device, Queue* queue) : device_(device), queue_(queue) {}

GdiBlitPresenter::~GdiBlitPresenter() {
    ReleaseImages();
    const ::Platform::AllocCallbacks& cb = device_->GetAllocCallbacks();
    if (cmdBuffer_ != nullptr) {
        cmdBuffer_->Destroy();
        ::Platform::Release(cb, cmdBuffer_);
    }
    if (fence_ != nullptr) {
        fence_->Destroy();
    }
    ::Platform::Release(cb, fencePlacement_);
}

Result GdiBlitPresenter::Init() {
    const uint32_t type = queue_->GetQueueType();
    if (type != ::Platform::QueueTypeUniversal && type != ::Platform::QueueTypeCompute) {
        return ::Platform::ErrorUnavailable;
    }
    Result result = queue_->CreatePresentCmdBuffer(&cmdBuffer_);
    if (result != ::Platform::Success) {
        return result;
    }
    const size_t fenceSize = device_->GetFenceSize(&result);
    if (result != ::Platform::Success) {
        return result;
    }
    fencePlacement_ = ::Platform::Allocate(device_->GetAllocCallbacks(), fenceSize, 8, ::Platform::AllocInternal);
    if (fencePlacement_ == nullptr) {
        return ::Platform::ErrorOutOfMemory;
    }
    return device_->CreateFence(::Platform::FenceCreateInfo{}, fencePlacement_, &fence_);
}

Result GdiBlitPresenter::Present(const ::Platform::WindowPresentInfo& info) {
    Result result = ::Platform::ErrorInvalidPointer;
    if (info.source != nullptr) {
        result = PrepareImage(*info.source);
        if (result == ::Platform::Success) {
            window_ = info.window;
            result = CopyAndDraw(*info.source);
        }
    }
    // Reported whether the present worked or not.
    if (device_->GetPlatform() != nullptr) {
        device_->GetPlatform()->DeveloperCb(device_->Index(), PresentEvent, nullptr);
    }
    return result;
}

// The readback image is kept while the presented images keep their size
// and format, mapped and resident for the queue.
Result GdiBlitPresenter::PrepareImage(const ::Platform::Image& image) {
    if (image.SubresourceCount() == 0) {
        return ::Platform::ErrorInvalidValue;
    }
    const ::Platform::SubresourceRecord& base = image.Subresources()[0];
    const Description wanted{base.width, base.height, image.CreateInfo().swizzledFormat, !image.IsSubresourceLinear(0)};
    if (readback_.image != nullptr && wanted.width == cached_.width && wanted.height == cached_.height &&
        SameFormat(wanted.format, cached_.format) && wanted.tiled == cached_.tiled) {
        return ::Platform::Success;
    }
    ReleaseImages();
    Result result = wanted.tiled ? PrepareTiledMemory(image) : ::Platform::Success;
    if (result == ::Platform::Success) {
        result = device_->CreateReadbackImage(image, true, &readback_);
    }
    if (result == ::Platform::Success) {
        result = readback_.memory->Map(&cpu_);
    }
    if (result == ::Platform::Success) {
        const ::Platform::GpuMemoryRef ref{0, readback_.memory};
        result = device_->AddGpuMemoryReferences(1, &ref, queue_, 0);
        referenced_ = result == ::Platform::Success;
    }
    if (result != ::Platform::Success) {
        ReleaseImages();
        return result;
    }
    cached_ = wanted;
    return ::Platform::Success;
}

// Memory for the bytes of a tiled image of this size and format, as much
// as the image itself needs.
Result GdiBlitPresenter::PrepareTiledMemory(const ::Platform::Image& image) {
    Result result = device_->CreateReadbackMemory(image, true, &tiled_.memory, &tiled_.memoryPlacement);
    if (result == ::Platform::Success) {
        result = tiled_.memory->Map(&tiledCpu_);
    }
    if (result == ::Platform::Success) {
        const ::Platform::GpuMemoryRef ref{0, tiled_.memory};
        result = device_->AddGpuMemoryReferences(1, &ref, queue_, 0);
        tiledReferenced_ = result == ::Platform::Success;
    }
    return result;
}

void GdiBlitPresenter::ReleaseImages() {
    if (tiled_.memory != nullptr) {
        if (tiledCpu_ != nullptr) {
            tiled_.memory->Unmap();
        }
        if (tiledReferenced_) {
            ::Platform::GpuMemory* const memories[] = {tiled_.memory};
            device_->RemoveGpuMemoryReferences(1, memories, queue_);
        }
    }
    device_->DestroyReadbackImage(&tiled_);
    tiledCpu_ = nullptr;
    tiledReferenced_ = false;
    if (readback_.memory != nullptr) {
        if (cpu_ != nullptr) {
            readback_.memory->Unmap();
        }
        if (referenced_) {
            ::Platform::GpuMemory* const memories[] = {readback_.memory};
            device_->RemoveGpuMemoryReferences(1, memories, queue_);
        }
    }
    device_->DestroyReadbackImage(&readback_);
    cpu_ = nullptr;
    referenced_ = false;
    cached_ = {};
}

// A red-first image has a blue-first readback image, as a bitmap wants it.
// The memory copy moves bytes as they are, so the red and blue bytes of
// such a copy are swapped on the CPU once it has landed (SwapRedAndBlue).
Result GdiBlitPresenter::RecordCopy(const ::Platform::Image& image) {
    if (cached_.tiled) {
        return RecordTiledCopy(image);
    }
    PresentSource source{};
    PresentSource target{};
    if (!DescribePresentSource(image, &source) || !DescribePresentSource(*readback_.image, &target)) {
        return ::Platform::ErrorInvalidValue;
    }
    swapRedAndBlue_ = source.order != target.order;
    const ::Platform::SubresourceRecord& rows = readback_.image->Subresources()[0];
    return RecordPresentMemoryCopy(device_, cmdBuffer_, image, source.order, *readback_.memory,
                                   {rows.width, rows.height, target.offset, target.pitch}, 0, 0);
}

// The first subresource's bytes, as they are, to the start of the tiled
// memory; ReadRows places them once the copy has landed.
Result GdiBlitPresenter::RecordTiledCopy(const ::Platform::Image& image) {
    const ::Platform::GpuMemory* memory = image.BoundMemory();
    const ::Platform::SubresourceRecord& base = image.Subresources()[0];
    if (memory == nullptr || base.size == 0 || base.size > tiled_.memory->Size()) {
        return ::Platform::ErrorInvalidValue;
    }
    PresentSource target{};
    if (!DescribePresentSource(*readback_.image, &target)) {
        return ::Platform::ErrorInvalidValue;
    }
    swapRedAndBlue_ = base.bitsPerElement == 32 && PresentOrderOf(image) != target.order;
    const ::Platform::MemoryCopyRegion region{image.BoundOffset() + base.offset, 0, base.size};
    cmdBuffer_->CmdCopyMemory(*memory, *tiled_.memory, 1, &region);
    return ::Platform::Success;
}

Result GdiBlitPresenter::ReadRows(const ::Platform::Image& image) {
    const ::Platform::SurfaceLayoutManager* layout = device_->GetSurfaceLayoutManager();
    if (layout == nullptr) {
        return ::Platform::ErrorUnavailable;
    }
    const ::Platform::SubresourceRecord& rows = readback_.image->Subresources()[0];
    const ::Platform::TiledRowsCopy copy{static_cast<const uint8_t*>(tiledCpu_), image.Subresources()[0].size,
                                         static_cast<uint8_t*>(cpu_) + rows.offset, rows.rowPitch, swapRedAndBlue_};
    return ::Platform::ReadTiledRows(*layout, image, 0, copy);
}

void GdiBlitPresenter::SwapRedAndBlue() {
    const ::Platform::SubresourceRecord& rows = readback_.image->Subresources()[0];
    auto* first = static_cast<uint8_t*>(cpu_) + rows.offset;
    for (uint32_t y = 0; y < rows.height; ++y) {
        uint8_t* pixel = first + y * rows.rowPitch;
        for (uint32_t x = 0; x < rows.width; ++x, pixel += 4) {
            const uint8_t red = pixel[0];
            pixel[0] = pixel[2];
            pixel[2] = red;
        }
    }
}

Result GdiBlitPresenter::CopyAndDraw(const ::Platform::Image& image) {
    Result result = cmdBuffer_->Begin(::Platform::CmdBufferBuildInfo{4, nullptr, nullptr, nullptr});
    if (result != ::Platform::Success) {
        return result;
    }
    result = RecordCopy(image);
    if (result == ::Platform::Success) {
        result = cmdBuffer_->End();
    }
    if (result != ::Platform::Success) {
        // An unfinished recording would refuse every later Begin.
        cmdBuffer_->Reset(nullptr, false);
        return result;
    }
    ::Platform::IFence* const fences[] = {fence_};
    result = device_->ResetFences(1, fences);
    if (result != ::Platform::Success) {
        return result;
    }
    ::Platform::CmdBuffer* const buffers[] = {cmdBuffer_};
    ::Platform::SubmitInfo submit{};
    submit.cmdBufferCount = 1;
    submit.cmdBuffers = buffers;
    submit.fence = fence_;
    result = queue_->SubmitInternal(submit, true);
    if (result == ::Platform::Success) {
        result = device_->WaitForFences(1, fences, true, CopyTimeoutNs);
    }
    if (result != ::Platform::Success) {
        return result;
    }
    if (cached_.tiled) {
        result = ReadRows(image);
        if (result != ::Platform::Success) {
            return result;
        }
    } else if (swapRedAndBlue_) {
        SwapRedAndBlue();
    }
    return Draw(image);
}

// The readback rows are drawn as a top-down bitmap as wide as a row of the
// readback image holds, so each row starts where the image lays it; only the
// image's own width of each row reaches the window.
Result GdiBlitPresenter::Draw(const ::Platform::Image& image) {
    const HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(window_));
    HDC dc = ::GetDC(window);
    if (dc == nullptr) {
        return ::Platform::ErrorUnknown;
    }
    const ::Platform::SubresourceRecord& rows = readback_.image->Subresources()[0];
    const ::Platform::FormatInfo* format = ::Platform::GetFormatInfo(cached_.format.format);
    BITMAPINFO bitmap{};
    bitmap.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bitmap.bmiHeader.biWidth = static_cast<LONG>(rows.rowPitch / 4);
    bitmap.bmiHeader.biHeight = -static_cast<LONG>(rows.height);
    bitmap.bmiHeader.biPlanes = 1;
    bitmap.bmiHeader.biBitCount = static_cast<WORD>(format != nullptr ? format->bitsPerElement : 0);
    bitmap.bmiHeader.biCompression = BI_RGB;
    ::SetStretchBltMode(dc, HALFTONE);
    const uint8_t* first = static_cast<const uint8_t*>(cpu_) + rows.offset;
    const int drawn = ::SetDIBitsToDevice(dc, 0, 0, image.Subresources()[0].width, rows.height, 0, 0, 0, rows.height,
                                          first, &bitmap, DIB_RGB_COLORS);
    ::ReleaseDC(window, dc);
    return drawn != 0 ? ::Platform::Success : ::Platform::ErrorUnknown;
}

} // namespace Wddm
