#pragma once
// The decorator of a queue: every queue operation goes to the queue below,
// with the command buffers, fences, memories and screens it names replaced
// by the ones below.
#include "core/Queue.h"
#include "layers/decorators/ObjectDecorators.h"
#include "layers/decorators/PrivateDisplayDecorator.h"

namespace Layers {

class DeviceDecorator;

class QueueDecorator : public Platform::IQueue {
public:
    // Entries of each list of a submission translated on the stack; a
    // longer list takes a block of the platform's callbacks.
    static constexpr uint32_t InlineSubmitEntries = 64;

    QueueDecorator(Platform::IQueue* next, DeviceDecorator* device) : next_(next), device_(device) {}

    // The queue below a decorated one; null stays null.
    static Platform::IQueue* NextOf(Platform::IQueue* queue) {
        return queue == nullptr ? nullptr : static_cast<QueueDecorator*>(queue)->next_;
    }

    void Destroy() override;
    Platform::Result Submit(const Platform::SubmitInfo& submitInfo) override;
    Platform::Result WaitIdle() override { return next_->WaitIdle(); }
    Platform::Result SignalQueueSemaphore(Platform::IQueueSemaphore* semaphore) override;
    Platform::Result WaitQueueSemaphore(Platform::IQueueSemaphore* semaphore) override;
    Platform::Result KeyedMutexAcquireSync(Platform::IGpuMemory* memory, uint64_t key, uint32_t timeout) override {
        return next_->KeyedMutexAcquireSync(GpuMemoryDecorator::NextOf(memory), key, timeout);
    }
    Platform::Result KeyedMutexReleaseSync(Platform::IGpuMemory* memory, uint64_t key) override {
        return next_->KeyedMutexReleaseSync(GpuMemoryDecorator::NextOf(memory), key);
    }
    Platform::Result SendOsNotification(const char16_t* a, const char16_t* b) override {
        return next_->SendOsNotification(a, b);
    }
    Platform::Result PresentDirect(const Platform::PresentDirectInfo& info) override;
    Platform::Result PresentSwapChain(const Platform::PresentSwapChainInfo& info) override;
    Platform::Result Delay(float delay) override { return next_->Delay(delay); }
    Platform::Result DelayAfterVsync(float delay, const Platform::IPrivateScreen* screen) override {
        return next_->DelayAfterVsync(delay, PrivateDisplayDecorator::NextOf(screen));
    }
    // The ranges go down with their memories below (InlineSubmitEntries on
    // the stack, a scratch block beyond; -4 without calling below when it
    // cannot be had).
    Platform::Result RemapVirtualMemoryPages(uint32_t count, const Platform::VirtualMemoryRemapRange* ranges,
                                             Platform::IFence* fence) override;
    Platform::Result CopyVirtualMemoryPageMappings() override { return next_->CopyVirtualMemoryPageMappings(); }
    Platform::Result AssociateFenceWithLastSubmit(Platform::IFence* fence) override;
    void SetExecutionPriority(uint32_t priority) override { next_->SetExecutionPriority(priority); }
    Platform::Result QueryAllocationCount(uint64_t* count) const override { return next_->QueryAllocationCount(count); }
    uint32_t GetQueueType() const override { return next_->GetQueueType(); }
    uint32_t GetEngineType() const override { return next_->GetEngineType(); }
    Platform::Result QueryKernelContextInfo(void* out) const override { return next_->QueryKernelContextInfo(out); }

    Platform::IQueue* GetNext() const { return next_; }
    DeviceDecorator* GetDevice() const { return device_; }

private:
    Platform::IQueue* next_;
    DeviceDecorator* device_;
};

} // namespace Layers
