#include "wddm/MonitoredFence.h"

#include "core/KernelStatus.h"
#include "wddm/Device.h"

#include <d3dkmthk.h>

namespace Wddm {

namespace {
inline constexpr UINT MonitoredFenceType = 5;
}

MonitoredFence::MonitoredFence(Device* device)
    : ::Platform::SubmissionContext(device->GetAllocCallbacks()), device_(device) {}

MonitoredFence::~MonitoredFence() {
    if (handle_ != 0) {
        D3DKMT_DESTROYSYNCHRONIZATIONOBJECT destroy{handle_};
        device_->Thunks().Call(Thunk::DestroySynchronizationObject, &destroy);
    }
}

::Platform::Result MonitoredFence::Init() {
    D3DKMT_CREATESYNCHRONIZATIONOBJECT2 create{};
    create.hDevice = device_->KernelDeviceHandle();
    create.Type = MonitoredFenceType;
    const ::Platform::Result r = ::Platform::MapKernelStatus(
        static_cast<uint32_t>(device_->Thunks().Call(Thunk::CreateSynchronizationObject2, &create)));
    if (r != ::Platform::Success) {
        return r;
    }
    if (create.FenceValueCPUVirtualAddress == nullptr) {
        return ::Platform::ErrorInitializationFailed;
    }
    handle_ = create.hSyncObject;
    cpuValue_ = create.FenceValueCPUVirtualAddress;
    return ::Platform::Success;
}

uint64_t MonitoredFence::CompletedValue() const { return Combine(LastTimestamp(), *cpuValue_); }

uint64_t MonitoredFence::Combine(uint64_t last, uint64_t cpuValue) {
    const auto low = static_cast<uint32_t>(cpuValue);
    uint64_t value = (last & ~uint64_t{0xFFFFFFFF}) | low;
    if (value > last && value >= (uint64_t{1} << 32)) {
        value -= uint64_t{1} << 32;
    }
    return value;
}

bool MonitoredFence::IsTimestampRetired(uint64_t value) const {
    return cpuValue_ != nullptr && CompletedValue() >= value;
}

} // namespace Wddm
