#pragma once
// The memories that the end record of each last batch hands to the kernel
// driver. Each holds a batch of retired GPU virtual-address ranges; the
// ranges become free only once the GPU has passed the submission that
// carried the memory, so a memory is reissued only after its fence value
// is reached. At most 128 are outstanding.
#include "core/Deque.h"
#include "core/Result.h"

#include <cstdint>

namespace Platform {
class GpuMemory;
}

namespace Wddm {

class DeviceWddm1;
class MemoryFence;

class EndRecordPool {
public:
    static constexpr uint32_t MemorySize = 0x4000;
    static constexpr uint32_t MaxOutstanding = 128;

    explicit EndRecordPool(DeviceWddm1* device);
    EndRecordPool(const EndRecordPool&) = delete;
    EndRecordPool& operator=(const EndRecordPool&) = delete;

    void SetFence(MemoryFence* fence) { fence_ = fence; }
    // The memory for the next last batch; its fence value is the one the
    // queue fence takes next. -1 when a reached batch could not be handed
    // to the address manager (the memory is still reissued).
    ::Platform::Result Acquire(::Platform::GpuMemory** memory);
    // Takes back the latest Acquire, whose batch never reached the kernel.
    void Release();
    // Waits for every outstanding memory, frees its batch and destroys it.
    ::Platform::Result Drain();

    uint32_t Outstanding() const { return static_cast<uint32_t>(entries_.Count()); }

private:
    struct Entry {
        ::Platform::GpuMemory* memory;
        uint8_t* cpu;
        uint64_t fenceValue;
    };

    ::Platform::Result Create(Entry* entry);
    ::Platform::Result WaitFor(uint64_t value) const;
    ::Platform::Result FreeBatch(const Entry& entry);
    void Destroy(const Entry& entry);

    DeviceWddm1* device_;
    MemoryFence* fence_ = nullptr;
    ::Platform::Deque<Entry, MaxOutstanding> entries_;
};

} // namespace Wddm
