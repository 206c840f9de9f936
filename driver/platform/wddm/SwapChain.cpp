#include "wddm/SwapChain.h"

#include "core/QueueSemaphore.h"
#include "wddm/Device.h"
#include "wddm/PresentScheduler.h"

#include <new>

namespace Wddm {

namespace {

size_t Rounded(size_t size) { return (size + 15) / 16 * 16; }

size_t SemaphoreSize(Device* device) {
    const ::Platform::QueueSemaphoreCreateInfo info{0, device->MaxQueueSemaphoreCount(), 1};
    return device->GetQueueSemaphoreSize(info, nullptr);
}

HWND WindowOf(const ::Platform::SwapChainCreateInfo& info) {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(info.fields[SwapChainWindowField]));
}

} // namespace

size_t SwapChain::GetPlacementSize(const ::Platform::SwapChainCreateInfo& info, Device* device) {
    size_t size = Rounded(sizeof(SwapChain)) + Rounded(PresentScheduler::GetPlacementSize(device));
    if (info.PresentMode() != ::Platform::PresentModeOsImages) {
        size += size_t{info.ImageCount()} * SemaphoreSize(device);
    }
    return size;
}

SwapChain::SwapChain(Device* device, const ::Platform::SwapChainCreateInfo& info)
    : ::Platform::SwapChain(device, info, false), device_(device) {}

::Platform::Result SwapChain::Create(const ::Platform::SwapChainCreateInfo& info, Device* device, void* placement,
                                     SwapChain** out) {
    if (placement == nullptr || out == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    auto* chain = new (placement) SwapChain(device, info);
    const ::Platform::Result r = chain->Init(static_cast<char*>(placement) + Rounded(sizeof(SwapChain)));
    if (r != ::Platform::Success) {
        chain->Destroy();
        return r;
    }
    *out = chain;
    return ::Platform::Success;
}

::Platform::Result SwapChain::Init(void* schedulerMemory) {
    if (schedulerMemory == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    const ::Platform::SwapChainCreateInfo& info = CreateInfo();
    auto* scheduler =
        new (schedulerMemory) PresentScheduler(WindowOf(info), info.fields[SwapChainSyncField] != 0, device_);
    const ::Platform::Result r =
        scheduler->Init(static_cast<char*>(schedulerMemory) + Rounded(sizeof(PresentScheduler)));
    if (r != ::Platform::Success) {
        scheduler->Destroy();
        return r;
    }
    scheduler_ = scheduler;
    // The platform swap chain destroys the scheduler from now on.
    SetPresentScheduler(scheduler);
    return ::Platform::SwapChain::Init(static_cast<char*>(schedulerMemory) +
                                       Rounded(PresentScheduler::GetPlacementSize(device_)));
}

} // namespace Wddm
