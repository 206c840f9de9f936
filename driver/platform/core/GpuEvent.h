#pragma once
#include "core/Result.h"

#include <cstdint>

namespace Platform {

class Device;
class GpuMemory;

struct GpuEventCreateInfo {
    uint32_t flags;
};

inline constexpr uint32_t GpuEventGpuOnly = 1u << 0;

// A 32-bit word in GPU memory that command buffers and the CPU set and reset.
class GpuEvent {
public:
    GpuEvent(Device* device, const GpuEventCreateInfo& createInfo);

    virtual void Destroy() { this->~GpuEvent(); }
    virtual ~GpuEvent();
    virtual Result GetStatus() const;
    virtual Result Set();
    virtual Result Reset();

    Result Init();
    GpuMemory* BoundMemory() const { return memory_; }
    uint64_t BoundOffset() const { return offset_; }
    uint64_t GpuVirtAddr() const;

private:
    uint32_t flags_;
    Device* device_;
    GpuMemory* memory_ = nullptr;
    uint64_t offset_ = 0;
    volatile uint32_t* cpuAddr_ = nullptr;
};

} // namespace Platform
