/*
 * Implements an event as one 32-bit word taken from the device's internal memory pool. The
 * constructor only stores its arguments; Init must succeed before the event is usable. Events that
 * are not GPU-only stay mapped from Init until destruction, and GetStatus, Set and Reset work
 * through that mapping.
 */
#include "core/GpuEvent.h"

#include "core/CmdBuffer.h"
#include "core/Device.h"

#include <mutex>

namespace Platform {

GpuEvent::GpuEvent(Device* device, const GpuEventCreateInfo& createInfo) : flags_(createInfo.flags), device_(device) {}

GpuEvent::~GpuEvent() {
    if (memory_ != nullptr) {
        // cpuAddr_ is still null if Init failed to map, so Unmap runs only after a successful Map.
        if ((flags_ & GpuEventGpuOnly) == 0 && cpuAddr_ != nullptr) {
            memory_->Unmap();
        }
        device_->InternalMemory().FreeGpuMemory(memory_, offset_);
        memory_ = nullptr;
    }
}

Result GpuEvent::Init() {
    const bool gpuOnly = (flags_ & GpuEventGpuOnly) != 0;
    GpuMemoryCreateInfo info = {};
    info.size = 4;
    info.alignment = 8;
    info.priority = 3;
    info.heapCount = 1;
    info.heaps[0] = gpuOnly ? GpuHeapLocalInvis : GpuHeapSysCache;
    GpuMemoryInternalCreateInfo internal = {};
    internal.flags = 0x200;
    internal.osValues[0] = (device_->DeviceFlags() & Device::DeviceFlagBit3) != 0 ? 3 : 0;
    Result result;
    {
        std::lock_guard guard(device_->InternalMemory().Lock());
        result = device_->InternalMemory().AllocateGpuMemory(info, internal, &memory_, &offset_);
    }
    if (result != Success) {
        return result;
    }
    if (!gpuOnly) {
        if (memory_ == nullptr) {
            return ErrorMemoryNotBound;
        }
        void* cpu = nullptr;
        result = memory_->Map(&cpu);
        if (result != Success) {
            return result;
        }
        // Map returns the base of the allocation, so the event's own offset is added.
        cpuAddr_ = reinterpret_cast<volatile uint32_t*>(static_cast<char*>(cpu) + offset_);
        // Must follow the cpuAddr_ assignment, since Reset refuses a null address. GPU-only events
        // get no initial value here.
        Reset();
    }
    return Success;
}

uint64_t GpuEvent::GpuVirtAddr() const { return memory_ == nullptr ? 0 : memory_->GpuVirtAddr() + offset_; }

// The state is reported as the result code itself, not as Success; any value other than
// GpuEventSetValue counts as reset.
Result GpuEvent::GetStatus() const {
    if ((flags_ & GpuEventGpuOnly) != 0 || cpuAddr_ == nullptr) {
        return ErrorInvalidPointer;
    }
    return *cpuAddr_ == GpuEventSetValue ? EventSet : EventReset;
}

Result GpuEvent::Set() {
    if ((flags_ & GpuEventGpuOnly) != 0 || cpuAddr_ == nullptr) {
        return ErrorInvalidPointer;
    }
    *cpuAddr_ = GpuEventSetValue;
    return Success;
}

Result GpuEvent::Reset() {
    if ((flags_ & GpuEventGpuOnly) != 0 || cpuAddr_ == nullptr) {
        return ErrorInvalidPointer;
    }
    *cpuAddr_ = GpuEventResetValue;
    return Success;
}

} // namespace Platform
