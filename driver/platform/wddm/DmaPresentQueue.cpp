/*
 * Builds one DMA queue in memory that this object allocates and owns until it is destroyed. Init
 * may be called again: it returns at once when the queue exists, and after a failed creation it
 * tries again in the memory already held. Get gives null until Init has succeeded.
 */
#include "wddm/DmaPresentQueue.h"

#include "core/AllocCallbacks.h"
#include "wddm/Device.h"
#include "wddm/Queue.h"

namespace Wddm {

DmaPresentQueue::~DmaPresentQueue() {
    if (queue_ != nullptr) {
        // The queue lives inside placement_, so it is destroyed before that memory is released.
        queue_->Destroy();
    }
    ::Platform::Release(device_->GetAllocCallbacks(), placement_);
}

::Platform::Result DmaPresentQueue::Init() {
    if (queue_ != nullptr) {
        return ::Platform::Success;
    }
    const uint32_t engines = device_->GetEngineInfo(::Platform::EngineTypeDma).engineCount;
    // The zero test comes first, so engines - 1 cannot wrap; two engines give index 1.
    if (engines == 0 || device_->GetEngine(::Platform::EngineTypeDma, engines - 1) == nullptr) {
        return ::Platform::ErrorUnavailable;
    }
    ::Platform::QueueCreateInfo info{};
    info.queueType = ::Platform::QueueTypeDma;
    info.engineType = ::Platform::EngineTypeDma;
    info.engineIndex = engines - 1;
    ::Platform::Result result = ::Platform::Success;
    const size_t size = device_->GetQueueSize(info, &result);
    if (result != ::Platform::Success) {
        return ::Platform::ErrorUnavailable;
    }
    if (placement_ == nullptr) {
        placement_ = ::Platform::Allocate(device_->GetAllocCallbacks(), size, 64, ::Platform::AllocInternal);
        if (placement_ == nullptr) {
            return ::Platform::ErrorOutOfMemory;
        }
    }
    if (device_->CreateQueue(info, placement_, &queue_) != ::Platform::Success) {
        // A null queue_ keeps the destructor from destroying a queue that was not made.
        queue_ = nullptr;
        return ::Platform::ErrorUnavailable;
    }
    return ::Platform::Success;
}

Queue* DmaPresentQueue::Get() const { return static_cast<Queue*>(queue_); }

} // namespace Wddm
