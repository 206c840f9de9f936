#include "layers/decorators/ScreenDecorator.h"

#include "layers/decorators/ImageDecorator.h"
#include "layers/decorators/PlatformDecorator.h"

namespace Layers {

using namespace Platform;

// The storage is the caller's: only the objects are torn down, this one
// first, as the screen below is reached through it.
void ScreenDecorator::Destroy() {
    IScreen* next = next_;
    this->~ScreenDecorator();
    next->Destroy();
}

// The screen below names the devices of the layer below; the caller of this
// layer knows only this layer's wrappers of them.
Result ScreenDecorator::GetProperties(ScreenProperties* out) const {
    const Result result = next_->GetProperties(out);
    if (IsError(result) || out == nullptr) {
        return result;
    }
    out->device = platform_->WrapperOf(out->device);
    const uint32_t others = out->otherCount < MaxScreenGpus ? out->otherCount : MaxScreenGpus;
    for (uint32_t i = 0; i < others; ++i) {
        out->otherDevices[i] = platform_->WrapperOf(out->otherDevices[i]);
    }
    return result;
}

// The image is one of this layer's: the screen below takes the one behind it.
Result ScreenDecorator::TakeFullscreenOwnership(const IImage& image) {
    return next_->TakeFullscreenOwnership(*ImageDecorator::NextOf(&image));
}

} // namespace Layers
