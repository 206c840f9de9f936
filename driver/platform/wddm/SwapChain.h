#pragma once
// The Windows swap chain: the platform's swap chain with its present
// scheduler placed directly behind it, and the image semaphores behind the
// scheduler. The window and the synchronised-present setting are create-info
// fields 2 and 3 (indices 1 and 2).
#include "core/SwapChain.h"

#include <cstddef>

namespace Wddm {

class Device;
class PresentScheduler;

inline constexpr uint32_t SwapChainWindowField = 1;
inline constexpr uint32_t SwapChainSyncField = 2;

class SwapChain final : public ::Platform::SwapChain {
public:
    static size_t GetPlacementSize(const ::Platform::SwapChainCreateInfo& info, Device* device);
    // Builds the swap chain in placement (-8 without placement or out);
    // a failed Init leaves nothing behind.
    static ::Platform::Result Create(const ::Platform::SwapChainCreateInfo& info, Device* device, void* placement,
                                     SwapChain** out);

    SwapChain(Device* device, const ::Platform::SwapChainCreateInfo& info);
    ::Platform::Result Init(void* schedulerMemory) override;
    Wddm::PresentScheduler* Scheduler() const { return scheduler_; }

private:
    Device* device_;
    Wddm::PresentScheduler* scheduler_ = nullptr;
};

} // namespace Wddm
