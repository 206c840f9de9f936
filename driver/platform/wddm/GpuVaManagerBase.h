#pragma once
// Base of a device's GPU virtual-address manager: owns the range manager and
// the sections that partition the address space by VA-range kind.
#include "core/DeviceTypes.h"
#include "core/Result.h"
#include "wddm/VaRangeManager.h"

#include <cstdint>

namespace Wddm {

inline constexpr uint32_t VaPartitionCount = 5;

struct GpuVaRequest {
    uint64_t size;
    uint32_t alignment;
    uint32_t vaRange;
};

class GpuVaManagerBase {
public:
    GpuVaManagerBase() = default;
    virtual ~GpuVaManagerBase() = default;
    GpuVaManagerBase(const GpuVaManagerBase&) = delete;
    GpuVaManagerBase& operator=(const GpuVaManagerBase&) = delete;

    virtual ::Platform::Result InitLocks() { return ::Platform::Success; }
    virtual ::Platform::Result CreateRangeManager() = 0;
    // Reserves the device's fixed ranges and creates one section per
    // non-empty partition.
    virtual ::Platform::Result InitPartitions(const ::Platform::MemoryProperties& props);
    virtual ::Platform::Result ReleasePartitions();
    virtual ::Platform::Result AllocateVa(const GpuVaRequest& request, uint64_t* address) = 0;
    virtual void CountDeferredFree() = 0;
    virtual uint64_t AllocateTableBlock(uint64_t spanAddress) = 0;
    virtual void FreeTableBlock(uint64_t handle) = 0;
    virtual ::Platform::Result FlushDeferredFrees(bool) { return ::Platform::Success; }

    VaRangeManager* Manager() const { return manager_; }
    VaSection* Partition(uint32_t index) const { return partitions_[index]; }

protected:
    VaRangeManager* manager_ = nullptr;
    VaSection* partitions_[VaPartitionCount] = {};
};

} // namespace Wddm
