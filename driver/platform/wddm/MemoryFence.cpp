#include "wddm/MemoryFence.h"

#include "core/GpuMemory.h"
#include "wddm/Device.h"

#include <mutex>

namespace Wddm {

MemoryFence::MemoryFence(Device* device)
    : ::Platform::SubmissionContext(device->GetAllocCallbacks()), device_(device) {}

MemoryFence::~MemoryFence() {
    if (memory_ == nullptr) {
        return;
    }
    if (mapped_ && memory_->Unmap() != ::Platform::Success) {
        // Memory the CPU may still reach through the mapping is not handed back.
        return;
    }
    std::lock_guard guard(device_->InternalMemory().Lock());
    device_->InternalMemory().FreeGpuMemory(memory_, offset_);
}

::Platform::Result MemoryFence::Init() {
    ::Platform::GpuMemoryCreateInfo create{};
    create.size = 8;
    create.alignment = 8;
    create.priority = 3;
    create.heapCount = 1;
    create.heaps[0] = ::Platform::GpuHeapSysCache;
    ::Platform::GpuMemoryInternalCreateInfo internal{};
    internal.flags = 0x4200;
    ::Platform::Result r = ::Platform::Success;
    {
        std::lock_guard guard(device_->InternalMemory().Lock());
        r = device_->InternalMemory().AllocateGpuMemory(create, internal, &memory_, &offset_);
    }
    if (r != ::Platform::Success) {
        memory_ = nullptr;
        return r;
    }
    if (memory_ == nullptr) {
        return ::Platform::ErrorMemoryNotBound;
    }
    void* cpu = nullptr;
    r = memory_->Map(&cpu);
    if (r != ::Platform::Success) {
        return r;
    }
    if (cpu == nullptr) {
        memory_->Unmap();
        return ::Platform::ErrorMemoryNotCpuVisible;
    }
    mapped_ = true;
    cpuValue_ = reinterpret_cast<uint64_t*>(static_cast<uint8_t*>(cpu) + offset_);
    __atomic_store_n(cpuValue_, uint64_t{0}, __ATOMIC_RELEASE);
    return ::Platform::Success;
}

uint64_t MemoryFence::CompletedValue() const {
    return cpuValue_ == nullptr ? 0 : __atomic_load_n(cpuValue_, __ATOMIC_ACQUIRE);
}

bool MemoryFence::IsReached(uint64_t value) const { return cpuValue_ != nullptr && CompletedValue() >= value; }

void MemoryFence::SetCompletedValue(uint64_t value) {
    if (cpuValue_ != nullptr) {
        __atomic_store_n(cpuValue_, value, __ATOMIC_RELEASE);
    }
}

} // namespace Wddm
