#include "wddm/GdiPresentWorker.h"

#include "core/AllocCallbacks.h"
#include "core/CmdBuffer.h"
#include "core/DmaCmdBuffer.h"
#include "core/Fence.h"
#include "core/GpuMemory.h"
#include "core/Image.h"
#include "core/ImageCopyRegion.h"
#include "core/Platform.h"
#include "core/QueueSemaphore.h"
#include "core/SurfaceLayoutManager.h"
#include "wddm/Device.h"
#include "wddm/GdiRows.h"
#include "wddm/Queue.h"
#include "wddm/WindowPresentHost.h"

namespace Wddm {

using ::Platform::Result;

GdiPresentWorker::GdiPresentWorker(Device* device, Queue* queue) : device_(device), queue_(queue), copyQueue_(device) {}

GdiPresentWorker::~GdiPresentWorker() {
    // The worker takes one more slot, which tells it to end.
    if (thread_ != nullptr) {
        if (WorkerRunning() && WaitForSingleObject(freeSlots_, INFINITE) == WAIT_OBJECT_0) {
            slots_[writeIndex_]->exit = true;
            writeIndex_ = (writeIndex_ + 1) % SlotCount;
            ReleaseSemaphore(readySlots_, 1, nullptr);
            WaitForSingleObject(thread_, INFINITE);
        }
        CloseHandle(thread_);
    }
    const ::Platform::AllocCallbacks& cb = device_->GetAllocCallbacks();
    for (Slot*& slot : slots_) {
        if (slot != nullptr) {
            DestroySlot(slot);
            ::Platform::Delete(cb, slot);
            slot = nullptr;
        }
    }
    for (uint32_t i = 0; i < 2; ++i) {
        ::Platform::IQueueSemaphore* semaphore = i == 0 ? semaphoreToCopy_ : semaphoreToPresent_;
        if (semaphore != nullptr) {
            semaphore->Destroy();
        }
        ::Platform::Release(cb, semaphorePlacement_[i]);
    }
    for (HANDLE h : {freeSlots_, readySlots_}) {
        if (h != nullptr) {
            CloseHandle(h);
        }
    }
}

Result GdiPresentWorker::Init() {
    const uint32_t type = queue_->GetQueueType();
    if (type != ::Platform::QueueTypeUniversal && type != ::Platform::QueueTypeCompute) {
        return ::Platform::ErrorUnavailable;
    }
    Result result = copyQueue_.Init();
    if (result != ::Platform::Success) {
        return result;
    }
    const ::Platform::AllocCallbacks& cb = device_->GetAllocCallbacks();
    const ::Platform::QueueSemaphoreCreateInfo semaphoreInfo{0, 1, 0};
    for (uint32_t i = 0; i < 2; ++i) {
        const size_t size = device_->GetQueueSemaphoreSize(semaphoreInfo, &result);
        if (result != ::Platform::Success) {
            return ::Platform::ErrorInitializationFailed;
        }
        semaphorePlacement_[i] = ::Platform::Allocate(cb, size, 16, ::Platform::AllocInternal);
        if (semaphorePlacement_[i] == nullptr) {
            return ::Platform::ErrorOutOfMemory;
        }
        if (device_->CreateQueueSemaphore(semaphoreInfo, semaphorePlacement_[i],
                                          i == 0 ? &semaphoreToCopy_ : &semaphoreToPresent_) != ::Platform::Success) {
            return ::Platform::ErrorInitializationFailed;
        }
    }
    Queue* copying = copyQueue_.Get();
    for (Slot*& slot : slots_) {
        slot = ::Platform::New<Slot>(cb, ::Platform::AllocInternal, device_, queue_, copying);
        if (slot == nullptr) {
            return ::Platform::ErrorOutOfMemory;
        }
        result = InitSlot(slot);
        if (result != ::Platform::Success) {
            return result;
        }
    }
    freeSlots_ = CreateSemaphoreW(nullptr, SlotCount, SlotCount, nullptr);
    readySlots_ = CreateSemaphoreW(nullptr, 0, SlotCount, nullptr);
    return freeSlots_ != nullptr && readySlots_ != nullptr ? ::Platform::Success
                                                           : ::Platform::ErrorInitializationFailed;
}

// Each slot records its own copy, so a slot's command buffer is never
// begun again while the other's copy may still run.
Result GdiPresentWorker::InitSlot(Slot* slot) {
    if (copyQueue_.Get()->CreatePresentCmdBuffer(&slot->copyCmdBuffer) != ::Platform::Success) {
        slot->copyCmdBuffer = nullptr;
        return ::Platform::ErrorUnavailable;
    }
    Result result = ::Platform::Success;
    const size_t size = device_->GetFenceSize(&result);
    if (result != ::Platform::Success) {
        return ::Platform::ErrorInitializationFailed;
    }
    slot->fencePlacement = ::Platform::Allocate(device_->GetAllocCallbacks(), size, 8, ::Platform::AllocInternal);
    if (slot->fencePlacement == nullptr) {
        return ::Platform::ErrorOutOfMemory;
    }
    return device_->CreateFence(::Platform::FenceCreateInfo{}, slot->fencePlacement, &slot->fence) ==
                   ::Platform::Success
               ? ::Platform::Success
               : ::Platform::ErrorInitializationFailed;
}

void GdiPresentWorker::DestroySlot(Slot* slot) {
    const ::Platform::AllocCallbacks& cb = device_->GetAllocCallbacks();
    slot->bytes.Release();
    slot->rows.Release();
    if (slot->copyCmdBuffer != nullptr) {
        slot->copyCmdBuffer->Destroy();
        ::Platform::Release(cb, slot->copyCmdBuffer);
        slot->copyCmdBuffer = nullptr;
    }
    if (slot->fence != nullptr) {
        slot->fence->Destroy();
        slot->fence = nullptr;
    }
    ::Platform::Release(cb, slot->fencePlacement);
    slot->fencePlacement = nullptr;
}

// The worker counts as running from its thread's creation, so a present
// right after never draws a slot the worker may draw too.
Result GdiPresentWorker::StartWorker() {
    if (WorkerRunning() || thread_ != nullptr) {
        return ::Platform::Success;
    }
    thread_ = CreateThread(nullptr, 0, &WorkerMain, this, CREATE_SUSPENDED, nullptr);
    if (thread_ == nullptr) {
        return ::Platform::ErrorInitializationFailed;
    }
    SetThreadPriority(thread_, THREAD_PRIORITY_HIGHEST);
    workerRunning_.store(true, std::memory_order_release);
    ResumeThread(thread_);
    return ::Platform::Success;
}

Result GdiPresentWorker::Present(const ::Platform::WindowPresentInfo& info) {
    StartWorker();
    if (WaitForSingleObject(freeSlots_, INFINITE) != WAIT_OBJECT_0) {
        return ::Platform::Success;
    }
    Slot* slot = slots_[writeIndex_];
    Result result = info.source != nullptr ? PrepareSlot(*info.source, slot) : ::Platform::ErrorInvalidPointer;
    if (result == ::Platform::Success) {
        slot->window = info.window;
        result = RecordCopy(*info.source, slot);
    }
    // The worker receives the slot either way; one without a frame it
    // passes by.
    writeIndex_ = (writeIndex_ + 1) % SlotCount;
    ReleaseSemaphore(readySlots_, 1, nullptr);
    if (result != ::Platform::Success) {
        return result;
    }
    if (WorkerRunning()) {
        return ::Platform::Success;
    }
    // The worker could not start: the caller draws the oldest ready slot.
    if (WaitForSingleObject(readySlots_, 0) != WAIT_OBJECT_0) {
        return ::Platform::Success;
    }
    result = DrawSlot(slots_[readIndex_]);
    readIndex_ = (readIndex_ + 1) % SlotCount;
    ReleaseSemaphore(freeSlots_, 1, nullptr);
    return result;
}

// The slot keeps its memories while the presented images keep their size
// and format. The subresource is described now: the worker reads the rows
// after the application may have let the image go.
Result GdiPresentWorker::PrepareSlot(const ::Platform::Image& image, Slot* slot) {
    slot->copied = false;
    const ::Platform::SurfaceLayoutManager* layout = device_->GetSurfaceLayoutManager();
    if (image.SubresourceCount() == 0 || image.BoundMemory() == nullptr) {
        return ::Platform::ErrorInvalidValue;
    }
    if (layout == nullptr) {
        return ::Platform::ErrorUnavailable;
    }
    Result result = ::Platform::DescribeRowsSource(*layout, image, 0, &slot->source);
    if (result != ::Platform::Success) {
        return result;
    }
    // A tiled image needs more bytes than a linear one of its size and
    // format: the memory is made again when it falls short.
    const bool bytesFit = slot->bytes.Fits(image) && slot->bytes.Memory() != nullptr &&
                          slot->bytes.Memory()->Size() >= slot->source.record.size;
    if (!bytesFit || !slot->rows.Fits(image)) {
        result = slot->bytes.Make(image, false);
        if (result == ::Platform::Success) {
            result = slot->rows.Make(image, true);
        }
        if (result != ::Platform::Success) {
            slot->bytes.Release();
            slot->rows.Release();
            return result;
        }
    }
    PresentSource target{};
    if (!DescribePresentSource(*slot->rows.LinearImage(), &target) ||
        slot->source.record.size > slot->bytes.Memory()->Size()) {
        return ::Platform::ErrorInvalidValue;
    }
    slot->swapRedAndBlue = slot->source.record.bitsPerElement == 32 && PresentOrderOf(image) != target.order;
    return ::Platform::Success;
}

Result GdiPresentWorker::RecordCopy(const ::Platform::Image& image, Slot* slot) {
    Queue* copying = copyQueue_.Get();
    // The copy reads what the presenting queue's work wrote.
    Result result = queue_->SignalQueueSemaphore(semaphoreToCopy_);
    if (result == ::Platform::Success) {
        result = copying->WaitQueueSemaphore(semaphoreToCopy_);
    }
    if (result != ::Platform::Success) {
        return result;
    }
    slot->untiled = !slot->source.linear && RecordUntile(image, slot) == ::Platform::Success;
    if (!slot->untiled) {
        result = RecordBytes(image, slot);
        if (result != ::Platform::Success) {
            return result;
        }
    }
    ::Platform::CmdBuffer* cb = slot->copyCmdBuffer;
    ::Platform::IFence* const fences[] = {slot->fence};
    result = device_->ResetFences(1, fences);
    if (result != ::Platform::Success) {
        return result;
    }
    ::Platform::ICmdBuffer* const buffers[] = {cb};
    ::Platform::SubmitInfo submit{};
    submit.cmdBufferCount = 1;
    submit.cmdBuffers = buffers;
    submit.fence = slot->fence;
    result = copying->SubmitInternal(submit, false);
    if (result != ::Platform::Success) {
        return result;
    }
    slot->copied = true;
    // The application's next use of the image waits for the copy.
    result = copying->SignalQueueSemaphore(semaphoreToPresent_);
    return result == ::Platform::Success ? queue_->WaitQueueSemaphore(semaphoreToPresent_) : result;
}

// The copy engine writes the tiled image's rows where the rows image lays
// them, from the start of the bytes' memory; a recording the DMA command
// buffer refuses (a layout its tiled copies cannot place) is dropped.
Result GdiPresentWorker::RecordUntile(const ::Platform::Image& image, Slot* slot) {
    ::Platform::CmdBuffer* cb = slot->copyCmdBuffer;
    const ::Platform::Image* rowsImage = slot->rows.LinearImage();
    if (cb->QueueType() != ::Platform::QueueTypeDma || rowsImage == nullptr) {
        return ::Platform::ErrorUnavailable;
    }
    const ::Platform::SubresourceRecord& base = image.Subresources()[0];
    const ::Platform::SubresourceRecord& rows = rowsImage->Subresources()[0];
    const uint64_t bytes = rows.rowPitch * rows.height;
    if (rows.rowPitch == 0 || bytes > slot->bytes.Memory()->Size()) {
        return ::Platform::ErrorInvalidValue;
    }
    Result result = cb->Begin(::Platform::CmdBufferBuildInfo{4, nullptr, nullptr, nullptr});
    if (result != ::Platform::Success) {
        return result;
    }
    ::Platform::MemoryImageCopyRegion region{};
    region.imageSubres = {base.aspect, 0, 0};
    region.imageExtent = {base.width, base.height, 1};
    region.numSlices = 1;
    region.gpuMemoryRowPitch = rows.rowPitch;
    region.gpuMemoryDepthPitch = bytes;
    static_cast<::Platform::DmaCmdBuffer*>(cb)->CmdCopyImageToMemory(image, *slot->bytes.Memory(), 1, &region);
    result = cb->End();
    if (result != ::Platform::Success) {
        cb->Reset(nullptr, false);
    }
    return result;
}

// The image's bytes as they are, for the worker to place.
Result GdiPresentWorker::RecordBytes(const ::Platform::Image& image, Slot* slot) {
    ::Platform::CmdBuffer* cb = slot->copyCmdBuffer;
    Result result = cb->Begin(::Platform::CmdBufferBuildInfo{4, nullptr, nullptr, nullptr});
    if (result != ::Platform::Success) {
        return result;
    }
    const ::Platform::SubresourceRecord& base = image.Subresources()[0];
    const ::Platform::MemoryCopyRegion region{image.BoundOffset() + base.offset, 0, base.size};
    cb->CmdCopyMemory(*image.BoundMemory(), *slot->bytes.Memory(), 1, &region);
    result = cb->End();
    if (result != ::Platform::Success) {
        cb->Reset(nullptr, false);
    }
    return result;
}

// A slot without a frame (its preparation or copy failed) is passed by:
// its fence was never submitted, so waiting for it would only time out.
Result GdiPresentWorker::DrawSlot(Slot* slot) {
    Result result = ::Platform::Success;
    if (slot->copied) {
        ::Platform::IFence* const fences[] = {slot->fence};
        result = device_->WaitForFences(1, fences, true, TimeoutNs);
        const ::Platform::Image* rowsImage = slot->rows.LinearImage();
        if (result == ::Platform::Success && rowsImage != nullptr) {
            const ::Platform::SubresourceRecord& rows = rowsImage->Subresources()[0];
            uint8_t* first = nullptr;
            if (slot->untiled) {
                // The copy engine left the rows; only a red-first image's
                // bytes are turned round for the bitmap.
                first = slot->bytes.Cpu();
                if (slot->swapRedAndBlue) {
                    SwapRedAndBlueRows(*rowsImage, first);
                }
            } else {
                first = slot->rows.Cpu() + rows.offset;
                const ::Platform::TiledRowsCopy copy{slot->bytes.Cpu(), slot->source.record.size, first, rows.rowPitch,
                                                     slot->swapRedAndBlue};
                if (::Platform::ReadRows(slot->source, copy) != ::Platform::Success) {
                    first = nullptr;
                }
            }
            // A window gone since the present is drawn nothing; the worker
            // goes on with the next slot.
            if (first != nullptr &&
                DrawRowsIntoWindow(slot->window, slot->source.record.width, *rowsImage, first) == ::Platform::Success) {
                framesDrawn_.fetch_add(1, std::memory_order_acq_rel);
                if (slot->untiled) {
                    framesUntiled_.fetch_add(1, std::memory_order_acq_rel);
                }
            }
        }
        slot->copied = false;
    }
    if (device_->GetPlatform() != nullptr) {
        device_->GetPlatform()->DeveloperCb(device_->Index(), PresentEvent, nullptr);
    }
    Sleep(0);
    return result;
}

DWORD WINAPI GdiPresentWorker::WorkerMain(void* worker) {
    static_cast<GdiPresentWorker*>(worker)->RunWorker();
    return 0;
}

void GdiPresentWorker::RunWorker() {
    for (;;) {
        if (WaitForSingleObject(readySlots_, INFINITE) != WAIT_OBJECT_0) {
            continue;
        }
        Slot* slot = slots_[readIndex_];
        if (slot->exit) {
            break;
        }
        DrawSlot(slot);
        readIndex_ = (readIndex_ + 1) % SlotCount;
        ReleaseSemaphore(freeSlots_, 1, nullptr);
    }
    readIndex_ = (readIndex_ + 1) % SlotCount;
    ReleaseSemaphore(freeSlots_, 1, nullptr);
}

} // namespace Wddm
