// The device's swap chains, as the API core and the debug layers make them.
#include "wddm/Device.h"
#include "wddm/SwapChain.h"

namespace Wddm {

size_t Device::GetSwapChainSize(const ::Platform::SwapChainCreateInfo& info, ::Platform::Result* result) const {
    if (result != nullptr) {
        const uint32_t images = info.ImageCount();
        *result = images == 0 || images > ::Platform::SwapChain::MaxImages ? ::Platform::ErrorInvalidValue
                                                                           : ::Platform::Success;
    }
    // The sizes are queries of the device; nothing is changed by them.
    return SwapChain::GetPlacementSize(info, const_cast<Device*>(this));
}

::Platform::Result Device::CreateSwapChain(const ::Platform::SwapChainCreateInfo& info, void* placement,
                                           ::Platform::ISwapChain** swapChain) {
    if (swapChain == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    SwapChain* made = nullptr;
    const ::Platform::Result result = SwapChain::Create(info, this, placement, &made);
    if (result == ::Platform::Success) {
        *swapChain = made;
    }
    return result;
}

} // namespace Wddm
