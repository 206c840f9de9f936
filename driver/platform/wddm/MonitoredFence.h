#pragma once
// The queue fence of the GPU-virtual-address interface: a kernel monitored
// fence whose value the GPU writes and the CPU reads. Only the low 32 bits
// of the value are trusted to be written in one piece, so the high half is
// taken from the last submitted value.
#include "core/Result.h"
#include "core/SubmissionContext.h"

#include <cstdint>

namespace Wddm {

class Device;

class MonitoredFence final : public ::Platform::SubmissionContext {
public:
    explicit MonitoredFence(Device* device);
    ~MonitoredFence() override;

    ::Platform::Result Init();
    bool IsTimestampRetired(uint64_t value) const override;
    // The value as read from the fence: the CPU's low half under the last
    // submitted value's high half, one wrap back when that overshoots.
    uint64_t CompletedValue() const;
    static uint64_t Combine(uint64_t lastSubmitted, uint64_t cpuValue);

    uint32_t Handle() const { return handle_; }

private:
    Device* device_;
    uint32_t handle_ = 0;
    const volatile uint64_t* cpuValue_ = nullptr;
};

} // namespace Wddm
