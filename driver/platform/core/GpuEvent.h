#pragma once
#include "core/IGpuEvent.h"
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
class GpuEvent : public IGpuEvent {
public:
    GpuEvent(Device* device, const GpuEventCreateInfo& createInfo);

    // The event below every layer of an event of any layer; null stays null.
    static GpuEvent* Of(IGpuEvent* event) { return event == nullptr ? nullptr : event->BaseGpuEvent(); }
    static const GpuEvent* Of(const IGpuEvent* event) { return event == nullptr ? nullptr : event->BaseGpuEvent(); }

    void Destroy() override { this->~GpuEvent(); }
    ~GpuEvent() override;
    Result GetStatus() const override;
    Result Set() override;
    Result Reset() override;
    GpuEvent* BaseGpuEvent() override { return this; }
    const GpuEvent* BaseGpuEvent() const override { return this; }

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
