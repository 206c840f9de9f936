#pragma once
// The decorator of an image. It sits in the caller's storage right in front
// of the image below, whose client-data word points back at it, and
// forwards every operation, a bind with the memory below.
#include "core/IImage.h"
#include "layers/decorators/ObjectDecorators.h"

namespace Layers {

class DeviceDecorator;

class ImageDecorator final : public Platform::IImage {
public:
    ImageDecorator(Platform::IImage* next, DeviceDecorator* device) : next_(next), device_(device) {}

    // The image below a decorated one; null stays null.
    static Platform::IImage* NextOf(Platform::IImage* image) {
        return image == nullptr ? nullptr : static_cast<ImageDecorator*>(image)->next_;
    }
    static const Platform::IImage* NextOf(const Platform::IImage* image) {
        return image == nullptr ? nullptr : static_cast<const ImageDecorator*>(image)->next_;
    }

    void Destroy() override {
        Platform::IImage* next = next_;
        this->~ImageDecorator();
        next->Destroy();
    }
    Platform::Result GetGpuMemoryRequirements(Platform::GpuMemoryRequirements* out) const override {
        return next_->GetGpuMemoryRequirements(out);
    }
    Platform::Result BindGpuMemory(Platform::IGpuMemory* memory, uint64_t offset) override {
        return next_->BindGpuMemory(GpuMemoryDecorator::NextOf(memory), offset);
    }
    const Platform::ImageLayoutSummary& GetMemoryLayout() const override { return next_->GetMemoryLayout(); }
    Platform::Result GetSubresourceLayout(const Platform::SubresId& id,
                                          Platform::SubresourceLayout* out) const override {
        return next_->GetSubresourceLayout(id, out);
    }
    Platform::Image* BaseImage() override { return next_->BaseImage(); }
    const Platform::Image* BaseImage() const override { return next_->BaseImage(); }

    Platform::IImage* GetNext() const { return next_; }
    DeviceDecorator* GetDevice() const { return device_; }

private:
    Platform::IImage* next_;
    DeviceDecorator* device_;
};

} // namespace Layers
