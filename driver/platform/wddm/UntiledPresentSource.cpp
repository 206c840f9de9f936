#include "wddm/UntiledPresentSource.h"

#include "core/AllocCallbacks.h"
#include "core/CmdBuffer.h"
#include "core/DmaCmdBuffer.h"
#include "core/GpuMemory.h"
#include "core/Image.h"
#include "core/ImageCopyRegion.h"
#include "core/SurfaceLayoutManager.h"
#include "core/TiledRows.h"
#include "wddm/Device.h"
#include "wddm/GdiRows.h"
#include "wddm/Queue.h"
#include "wddm/WindowPresentHost.h"

namespace Wddm {

using ::Platform::Result;

UntiledPresentSource::~UntiledPresentSource() {
    DropCopyEngineReference();
    if (dmaCopy_ != nullptr) {
        ::Platform::Delete(device_->GetAllocCallbacks(), dmaCopy_);
    }
}

Result UntiledPresentSource::Untile(const ::Platform::Image& source, const ::Platform::Image** linear) {
    rows_ = nullptr;
    if (source.SubresourceCount() == 0 || source.BoundMemory() == nullptr) {
        return ::Platform::ErrorInvalidValue;
    }
    const ::Platform::SurfaceLayoutManager* layout = device_->GetSurfaceLayoutManager();
    if (layout == nullptr) {
        return ::Platform::ErrorUnavailable;
    }
    Result result = copy_.Ready() ? ::Platform::Success : copy_.Init();
    if (result == ::Platform::Success) {
        result = Prepare(source);
    }
    PresentSource target{};
    if (result == ::Platform::Success && !DescribePresentSource(*linear_.LinearImage(), &target)) {
        result = ::Platform::ErrorInvalidValue;
    }
    if (result != ::Platform::Success) {
        return result;
    }
    const ::Platform::SubresourceRecord& base = source.Subresources()[0];
    const ::Platform::SubresourceRecord& rows = linear_.LinearImage()->Subresources()[0];
    const bool swap = base.bitsPerElement == 32 && PresentOrderOf(source) != target.order;
    uint8_t* first = linear_.Cpu() + rows.offset;
    if (UntileOnTheCopyEngine(source) == ::Platform::Success) {
        if (swap) {
            SwapRedAndBlueRows(*linear_.LinearImage(), first);
        }
        ++untiledByDma_;
        rows_ = first;
        *linear = linear_.LinearImage();
        return ::Platform::Success;
    }
    result = CopyAndWait(source);
    if (result != ::Platform::Success) {
        return result;
    }
    result = ::Platform::ReadTiledRows(*layout, source, 0, {tiled_.Cpu(), base.size, first, rows.rowPitch, swap});
    if (result != ::Platform::Success) {
        return result;
    }
    rows_ = first;
    *linear = linear_.LinearImage();
    return ::Platform::Success;
}

// The tiled memory holds as much as the source image needs; the linear
// image is the source's readback image.
Result UntiledPresentSource::Prepare(const ::Platform::Image& source) {
    if (tiled_.Fits(source) && linear_.Fits(source)) {
        return ::Platform::Success;
    }
    // The DMA queue lets go of the memory about to be made anew.
    DropCopyEngineReference();
    Result result = tiled_.Make(source, false);
    if (result == ::Platform::Success) {
        result = linear_.Make(source, true);
    }
    if (result != ::Platform::Success) {
        tiled_.Release();
    }
    return result;
}

// The first subresource's bytes, as they are, to the start of the tiled
// memory.
Result UntiledPresentSource::CopyAndWait(const ::Platform::Image& source) {
    const ::Platform::SubresourceRecord& base = source.Subresources()[0];
    if (base.size == 0 || base.size > tiled_.Memory()->Size()) {
        return ::Platform::ErrorInvalidValue;
    }
    const Result result = copy_.Begin();
    if (result != ::Platform::Success) {
        return result;
    }
    const ::Platform::MemoryCopyRegion region{source.BoundOffset() + base.offset, 0, base.size};
    copy_.CmdBuffer()->CmdCopyMemory(*source.BoundMemory(), *tiled_.Memory(), 1, &region);
    return copy_.SubmitAndWait();
}

// The DMA queue and its waited copy, made at the first tiled present; a
// device that cannot make them is not asked again.
Result UntiledPresentSource::ReadyTheCopyEngine() {
    if (dmaCopy_ != nullptr && dmaCopy_->Ready()) {
        return ::Platform::Success;
    }
    if (dmaTried_) {
        return ::Platform::ErrorUnavailable;
    }
    dmaTried_ = true;
    Result result = dmaQueue_.Init();
    if (result != ::Platform::Success) {
        return result;
    }
    dmaCopy_ = ::Platform::New<WaitedPresentCopy>(device_->GetAllocCallbacks(), ::Platform::AllocInternal, device_,
                                                  dmaQueue_.Get());
    if (dmaCopy_ == nullptr) {
        return ::Platform::ErrorOutOfMemory;
    }
    result = dmaCopy_->Init();
    if (result == ::Platform::Success && dmaCopy_->CmdBuffer()->QueueType() != ::Platform::QueueTypeDma) {
        result = ::Platform::ErrorUnavailable;
    }
    if (result != ::Platform::Success) {
        ::Platform::Delete(device_->GetAllocCallbacks(), dmaCopy_);
        dmaCopy_ = nullptr;
    }
    return result;
}

void UntiledPresentSource::DropCopyEngineReference() {
    if (dmaReferenced_ != nullptr) {
        ::Platform::IGpuMemory* const memories[] = {dmaReferenced_};
        device_->RemoveGpuMemoryReferences(1, memories, dmaQueue_.Get());
        dmaReferenced_ = nullptr;
    }
}

// The copy reads what the presenting queue's work wrote, so that work
// finishes first; the copy engine writes the rows where the linear image
// lays them. A recording the DMA command buffer refuses (a layout its tiled
// copies cannot place) leaves the work to the CPU.
Result UntiledPresentSource::UntileOnTheCopyEngine(const ::Platform::Image& source) {
    Result result = ReadyTheCopyEngine();
    if (result != ::Platform::Success) {
        return result;
    }
    ::Platform::GpuMemory* memory = linear_.Memory();
    if (dmaReferenced_ != memory) {
        DropCopyEngineReference();
        const ::Platform::GpuMemoryRef ref{0, memory};
        result = device_->AddGpuMemoryReferences(1, &ref, dmaQueue_.Get(), 0);
        if (result != ::Platform::Success) {
            return result;
        }
        dmaReferenced_ = memory;
    }
    // The kernel context's idle, not the queue's: a present replayed from a
    // stalled queue's batch runs while that batch still counts as pending,
    // and all it must see has reached the kernel before it.
    result = queue_->OsWaitIdle();
    if (result == ::Platform::Success) {
        result = dmaCopy_->Begin();
    }
    if (result != ::Platform::Success) {
        return result;
    }
    const ::Platform::SubresourceRecord& base = source.Subresources()[0];
    const ::Platform::SubresourceRecord& rows = linear_.LinearImage()->Subresources()[0];
    ::Platform::MemoryImageCopyRegion region{};
    region.imageSubres = {base.aspect, 0, 0};
    region.imageExtent = {base.width, base.height, 1};
    region.numSlices = 1;
    region.gpuMemoryOffset = linear_.LinearImage()->BoundOffset() + rows.offset;
    region.gpuMemoryRowPitch = rows.rowPitch;
    region.gpuMemoryDepthPitch = rows.rowPitch * rows.height;
    static_cast<::Platform::DmaCmdBuffer*>(dmaCopy_->CmdBuffer())->CmdCopyImageToMemory(source, *memory, 1, &region);
    return dmaCopy_->SubmitAndWait();
}

} // namespace Wddm
