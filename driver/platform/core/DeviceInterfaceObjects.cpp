// The device's creations as its interface has them: each runs the concrete
// creation and hands the object out through its interface, so the
// out-pointer is written exactly when the concrete creation writes it.
#include "core/Device.h"
#include "core/GpuEvent.h"

namespace Platform {

namespace {

// Every concrete creation writes its out-pointer (null on failure) except
// when it refuses a null pointer argument, which leaves it alone.
template <typename Concrete, typename Interface, typename Make> Result AsInterface(Interface** out, Make&& make) {
    if (out == nullptr) {
        return make(static_cast<Concrete**>(nullptr));
    }
    Concrete* made = nullptr;
    const Result result = make(&made);
    if (made != nullptr || result != ErrorInvalidPointer) {
        *out = made;
    }
    return result;
}

} // namespace

Result Device::CreateGpuMemory(const GpuMemoryCreateInfo& info, void* placement, IGpuMemory** memory) {
    return AsInterface<GpuMemory>(memory, [&](GpuMemory** m) { return CreateGpuMemory(info, placement, m); });
}

Result Device::CreatePinnedGpuMemory(const PinnedGpuMemoryCreateInfo& info, void* placement, IGpuMemory** memory) {
    return AsInterface<GpuMemory>(memory, [&](GpuMemory** m) { return CreatePinnedGpuMemory(info, placement, m); });
}

Result Device::CreateSvmGpuMemory(const SvmGpuMemoryCreateInfo& info, void* placement, IGpuMemory** memory) {
    return AsInterface<GpuMemory>(memory, [&](GpuMemory** m) { return CreateSvmGpuMemory(info, placement, m); });
}

Result Device::OpenSharedGpuMemory(IGpuMemory* source, void* placement, IGpuMemory** memory) {
    return AsInterface<GpuMemory>(
        memory, [&](GpuMemory** m) { return OpenSharedGpuMemory(GpuMemory::Of(source), placement, m); });
}

Result Device::OpenPeerGpuMemory(IGpuMemory* source, void* placement, IGpuMemory** memory) {
    return AsInterface<GpuMemory>(
        memory, [&](GpuMemory** m) { return OpenPeerGpuMemory(GpuMemory::Of(source), placement, m); });
}

Result Device::CreateGpuEvent(const GpuEventCreateInfo& info, void* placement, IGpuEvent** event) {
    return AsInterface<GpuEvent>(event, [&](GpuEvent** e) { return CreateGpuEvent(info, placement, e); });
}

} // namespace Platform
