/*
 * Makes a readback target once and keeps it for later images of the same size and format. A caller
 * asks Fits first and calls Make when the answer is no; Make creates, maps and references the
 * memory in that order, and Release undoes whichever of these steps took place.
 */
#include "wddm/HeldReadback.h"

#include "core/GpuMemory.h"
#include "core/Image.h"
#include "wddm/Device.h"
#include "wddm/Queue.h"

namespace Wddm {

using ::Platform::Result;

// Reads subresource 0, so callers must first rule out an image without subresources.
HeldReadback::Description HeldReadback::Describe(const ::Platform::Image& source) {
    const ::Platform::SubresourceRecord& base = source.Subresources()[0];
    return {base.width, base.height, source.CreateInfo().swizzledFormat};
}

bool HeldReadback::Fits(const ::Platform::Image& source) const {
    if (readback_.memory == nullptr || source.SubresourceCount() == 0) {
        return false;
    }
    const Description wanted = Describe(source);
    const ::Platform::SwizzledFormat& a = wanted.format;
    const ::Platform::SwizzledFormat& b = made_.format;
    return wanted.width == made_.width && wanted.height == made_.height && a.format == b.format &&
           a.swizzle[0] == b.swizzle[0] && a.swizzle[1] == b.swizzle[1] && a.swizzle[2] == b.swizzle[2] &&
           a.swizzle[3] == b.swizzle[3];
}

Result HeldReadback::Make(const ::Platform::Image& source, bool withImage) {
    // Drops the previous target first, so after a failed Make nothing is held and Fits answers
    // false.
    Release();
    if (source.SubresourceCount() == 0) {
        return ::Platform::ErrorInvalidValue;
    }
    Result result = withImage
                        ? device_->CreateReadbackImage(source, true, &readback_)
                        : device_->CreateReadbackMemory(source, true, &readback_.memory, &readback_.memoryPlacement);
    if (result == ::Platform::Success) {
        result = readback_.memory->Map(&cpu_);
    }
    if (result == ::Platform::Success) {
        const ::Platform::GpuMemoryRef ref{0, readback_.memory};
        result = device_->AddGpuMemoryReferences(1, &ref, queue_, 0);
        // Recorded separately from the mapping, so Release removes a reference only if one was
        // added.
        referenced_ = result == ::Platform::Success;
    }
    if (result != ::Platform::Success) {
        Release();
        return result;
    }
    made_ = Describe(source);
    return ::Platform::Success;
}

void HeldReadback::Release() {
    if (readback_.memory != nullptr) {
        // A non-null cpu_ stands for a successful Map. Unmapping and removing the reference need
        // the memory object, so both come before its destruction.
        if (cpu_ != nullptr) {
            readback_.memory->Unmap();
        }
        if (referenced_) {
            ::Platform::IGpuMemory* const memories[] = {readback_.memory};
            device_->RemoveGpuMemoryReferences(1, memories, queue_);
        }
    }
    device_->DestroyReadbackImage(&readback_);
    cpu_ = nullptr;
    referenced_ = false;
    made_ = {};
}

} // namespace Wddm
