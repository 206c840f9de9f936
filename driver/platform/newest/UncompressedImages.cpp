/*
 * Describes images without a hardware image to the barrier code, filling the transition state from
 * the image's properties and its memory range, and offers no operations on them.
 */
#include "newest/UncompressedImages.h"

#include "core/GpuMemory.h"
#include "core/Image.h"
#include "newest/Barrier.h"

namespace Ardo4 {

void ImageMemoryRange(const ::Platform::Image& image, uint64_t* base, uint64_t* size) {
    const ::Platform::GpuMemory* memory = image.BoundMemory();
    if (memory == nullptr) {
        *base = 0;
        *size = DeviceBarrier::WholeMemory;
        return;
    }
    *base = memory->GpuVirtAddr() + image.BoundOffset();
    *size = image.Size();
}

bool UncompressedImages::Describe(const ::Platform::BarrierTransition& transition, ImageTransitionState* out) const {
    const ::Platform::Image& image = *::Platform::Image::Of(transition.image);
    // Refused before anything is written, so the caller's state stays as it was.
    if (image.HardwareImage() != nullptr) {
        return false;
    }
    *out = {};
    out->depthStencil = image.IsDepthStencil();
    out->multisampled = image.CreateInfo().samples > 1;
    ImageMemoryRange(image, &out->memoryBase, &out->memorySize);
    return true;
}

::Platform::Result UncompressedImages::Process(::Platform::CmdBuffer*, TransitionOp,
                                               const ::Platform::BarrierTransition&) {
    // Reports an error instead of success, so a caller that does ask for an operation notices.
    return ::Platform::ErrorUnavailable;
}

UncompressedImages& UncompressedImages::Instance() {
    // Built on first use, once even when threads race; it holds no data of its own.
    static UncompressedImages services;
    return services;
}

} // namespace Ardo4
