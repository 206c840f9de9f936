#pragma once
// GPU memory of the GPU-virtual-address kernel interface: the kernel owns the
// address space, so the memory reserves a range when it needs a fixed place,
// maps every kernel allocation into it through the device's paging queue and
// waits for or hands on the paging fence.
#include "wddm/GpuMemory.h"

namespace Wddm {

class DeviceWddm2;

class GpuMemoryWddm2 final : public GpuMemory {
public:
    static constexpr uint64_t ReserveGranularity = 0x10000;

    explicit GpuMemoryWddm2(DeviceWddm2* device);
    ~GpuMemoryWddm2() override;

    ::Platform::Result ReserveGpuVirtualAddress(uint64_t hint, uint64_t size, uint64_t alignment, bool commit) override;
    ::Platform::Result OsAllocate(uint64_t gpuVirtAddr, uint64_t kernelValue64, uint32_t mappingKind) override;
    ::Platform::Result OsOpenShared() override;
    ::Platform::Result OsOpenPeer() override;
    ::Platform::Result OsMap(void** cpuAddress) override;
    ::Platform::Result OsUnmap() override;

    ::Platform::Result ReserveVaRange(uint64_t hint, uint32_t mappingKind);
    // Maps every kernel allocation at address (0: where the kernel likes).
    // With a fence a pending mapping answers 2 and raises *pagingFence to its
    // value; without one the paging fence is waited for here.
    ::Platform::Result MapGpuVirtualAddress(uint64_t address, uint64_t* pagingFence);

    uint64_t ReservedBase() const { return reservedBase_; }

private:
    ::Platform::Result GpuWaitKeyedFence(uint32_t context, uint64_t value) override;
    ::Platform::Result GpuSignalKeyedFence(uint32_t context, uint64_t value) override;
    DeviceWddm2* DeviceNew() const;
    bool IsCpuShared() const { return (KindFlags() & KindKernelSvm) != 0; }

    uint64_t reservedBase_ = 0;
    void* cpuReservation_ = nullptr;
    bool svmAllocated_ = false;
    bool committed_ = false;
};

} // namespace Wddm
