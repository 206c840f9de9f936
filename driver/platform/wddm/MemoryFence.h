#pragma once
// The queue fence of the older interface: an 8-byte GPU memory into which
// the GPU writes the value of each completed submission (named by the
// batch's fence-write patch entries), read by the CPU through its mapping.
#include "core/Result.h"
#include "core/SubmissionContext.h"

#include <cstdint>

namespace Platform {
class GpuMemory;
}

namespace Wddm {

class Device;

class MemoryFence final : public ::Platform::SubmissionContext {
public:
    explicit MemoryFence(Device* device);
    ~MemoryFence() override;

    ::Platform::Result Init();
    bool IsTimestampRetired(uint64_t value) const override { return IsReached(value); }
    bool IsReached(uint64_t value) const;
    uint64_t CompletedValue() const;
    // The CPU completes submissions that never reach the kernel.
    void SetCompletedValue(uint64_t value);

    ::Platform::GpuMemory* Memory() const { return memory_; }
    uint64_t Offset() const { return offset_; }

private:
    Device* device_;
    ::Platform::GpuMemory* memory_ = nullptr;
    uint64_t offset_ = 0;
    uint64_t* cpuValue_ = nullptr;
    bool mapped_ = false;
};

} // namespace Wddm
