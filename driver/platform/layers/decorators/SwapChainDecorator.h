#pragma once
// The decorator of a swap chain. It sits in the caller's storage right in
// front of the swap chain below, whose client-data word points back at it,
// and forwards every operation, an acquire with the fence below.
#include "core/ISwapChain.h"
#include "core/SwapChain.h"
#include "layers/decorators/ObjectDecorators.h"

namespace Layers {

class DeviceDecorator;

class SwapChainDecorator final : public Platform::ISwapChain {
public:
    SwapChainDecorator(Platform::ISwapChain* next, DeviceDecorator* device) : next_(next), device_(device) {}

    // The swap chain below a decorated one; null stays null.
    static Platform::ISwapChain* NextOf(Platform::ISwapChain* chain) {
        return chain == nullptr ? nullptr : static_cast<SwapChainDecorator*>(chain)->next_;
    }

    void Destroy() override {
        Platform::ISwapChain* next = next_;
        this->~SwapChainDecorator();
        next->Destroy();
    }
    Platform::Result AcquireNextImage(const Platform::AcquireNextImageInfo& info, uint32_t* index) override {
        Platform::AcquireNextImageInfo below = info;
        below.fence = FenceDecorator::NextOf(info.fence);
        return next_->AcquireNextImage(below, index);
    }
    Platform::Result WaitIdle() override { return next_->WaitIdle(); }
    Platform::SwapChain* BaseSwapChain() override { return next_->BaseSwapChain(); }
    const Platform::SwapChain* BaseSwapChain() const override { return next_->BaseSwapChain(); }

    Platform::ISwapChain* GetNext() const { return next_; }
    DeviceDecorator* GetDevice() const { return device_; }

private:
    Platform::ISwapChain* next_;
    DeviceDecorator* device_;
};

} // namespace Layers
