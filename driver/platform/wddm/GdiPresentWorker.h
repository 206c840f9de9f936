#pragma once
// The GDI present worker of a Windows queue: the GDI blit presenter's
// result without blocking the caller. Each present takes one of two ring
// slots, has a DMA queue copy the image into the slot's CPU-visible memory
// (ordered after the presenting queue's work, and the presenting queue's
// next work after the copy, by two queue semaphores), and hands the slot to
// a worker thread of highest priority, which waits for the copy and draws
// the rows with SetDIBitsToDevice. A tiled image is untiled by the copy
// engine itself, which writes the rows as the readback image lays them;
// where its DMA command buffer cannot record that copy, its bytes are
// copied as they are and the worker places them in the rows through the
// element equation taken at the present (the image may be gone by then).
// At most two frames are in flight; with both slots full a present waits
// for the worker to draw one.
#include "core/Result.h"
#include "core/TiledRows.h"
#include "core/WindowPresenter.h"
#include "wddm/DmaPresentQueue.h"
#include "wddm/HeldReadback.h"

#include <atomic>
#include <cstdint>
#include <windows.h>

namespace Platform {
class CmdBuffer;
class IFence;
class IQueue;
class IQueueSemaphore;
} // namespace Platform

namespace Wddm {

class Device;
class Queue;

class GdiPresentWorker final : public ::Platform::WindowPresenter {
public:
    static constexpr uint32_t PresentEvent = 2;
    static constexpr uint32_t SlotCount = 2;
    // The worker waits this long for a slot's copy.
    static constexpr uint64_t TimeoutNs = 10'000'000'000ull;

    GdiPresentWorker(Device* device, Queue* queue);
    ~GdiPresentWorker() override;

    // -2 for queues other than universal and compute, and when the device
    // has no DMA engine or cannot make its queue or command buffers; -3
    // when a semaphore or fence cannot be made.
    ::Platform::Result Init();
    // Queues the present: 0 once the slot is handed to the worker, or the
    // draw's result when the worker could not start and the caller drew.
    ::Platform::Result Present(const ::Platform::WindowPresentInfo& info) override;

    bool WorkerRunning() const { return workerRunning_.load(std::memory_order_acquire); }
    // Frames drawn into their windows so far.
    uint32_t FramesDrawn() const { return framesDrawn_.load(std::memory_order_acquire); }
    // Frames of tiled images the copy engine untiled so far.
    uint32_t FramesUntiledByTheCopy() const { return framesUntiled_.load(std::memory_order_acquire); }
    // The queue the copies run on.
    const Queue* CopyQueue() const { return copyQueue_.Get(); }

private:
    struct Slot {
        Slot(Device* device, Queue* presenting, Queue* copying) : bytes(device, copying), rows(device, presenting) {}
        bool exit = false;
        // The copy was submitted with the fence: the slot has a frame.
        bool copied = false;
        uint64_t window = 0;
        ::Platform::RowsSource source{};
        bool swapRedAndBlue = false;
        // The copy left rows laid out as the rows image's in the bytes'
        // memory, not the image's bytes.
        bool untiled = false;
        // The image's bytes (or its rows) as the copy left them, and the
        // rows drawn.
        HeldReadback bytes;
        HeldReadback rows;
        ::Platform::CmdBuffer* copyCmdBuffer = nullptr;
        ::Platform::IFence* fence = nullptr;
        void* fencePlacement = nullptr;
    };

    ::Platform::Result InitSlot(Slot* slot);
    void DestroySlot(Slot* slot);
    ::Platform::Result StartWorker();
    ::Platform::Result PrepareSlot(const ::Platform::Image& image, Slot* slot);
    ::Platform::Result RecordCopy(const ::Platform::Image& image, Slot* slot);
    ::Platform::Result RecordUntile(const ::Platform::Image& image, Slot* slot);
    ::Platform::Result RecordBytes(const ::Platform::Image& image, Slot* slot);
    ::Platform::Result DrawSlot(Slot* slot);
    static DWORD WINAPI WorkerMain(void* worker);
    void RunWorker();

    Device* device_;
    Queue* queue_;
    // The presenter does not wait for the vertical blank itself.
    uint32_t syncFlag_ = 0;
    DmaPresentQueue copyQueue_;
    ::Platform::IQueueSemaphore* semaphoreToCopy_ = nullptr;
    ::Platform::IQueueSemaphore* semaphoreToPresent_ = nullptr;
    void* semaphorePlacement_[2] = {};
    Slot* slots_[SlotCount] = {};
    uint32_t writeIndex_ = 0;
    uint32_t readIndex_ = 0;
    HANDLE freeSlots_ = nullptr;
    HANDLE readySlots_ = nullptr;
    HANDLE thread_ = nullptr;
    std::atomic<bool> workerRunning_{false};
    std::atomic<uint32_t> framesDrawn_{0};
    std::atomic<uint32_t> framesUntiled_{0};
};

} // namespace Wddm
