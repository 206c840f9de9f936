#pragma once
// The decorators of the small objects a device makes. Each sits in the
// caller's storage right in front of the object below, whose client-data
// word points back at it, and forwards every operation to that object.
#include "core/Fence.h"

namespace Layers {

class DeviceDecorator;

class FenceDecorator final : public Platform::IFence {
public:
    FenceDecorator(Platform::IFence* next, DeviceDecorator* device) : next_(next), device_(device) {}

    // The fence below a decorated one; null stays null.
    static Platform::IFence* NextOf(Platform::IFence* fence) {
        return fence == nullptr ? nullptr : static_cast<FenceDecorator*>(fence)->next_;
    }

    void Destroy() override {
        Platform::IFence* next = next_;
        this->~FenceDecorator();
        next->Destroy();
    }
    Platform::Result GetStatus() const override { return next_->GetStatus(); }
    Platform::Result Reset() override { return next_->Reset(); }

    Platform::IFence* GetNext() const { return next_; }
    DeviceDecorator* GetDevice() const { return device_; }

private:
    Platform::IFence* next_;
    DeviceDecorator* device_;
};

} // namespace Layers
