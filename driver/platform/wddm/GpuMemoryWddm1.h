#pragma once
// GPU memory of the older kernel interface: the driver's own address manager
// places it, the kernel hears of shared and peer mappings through escapes,
// and the CPU maps it with the kernel's lock.
#include "wddm/GpuMemory.h"

namespace Wddm {

class DeviceWddm1;

class GpuMemoryWddm1 final : public GpuMemory {
public:
    explicit GpuMemoryWddm1(DeviceWddm1* device);
    ~GpuMemoryWddm1() override;

    ::Platform::Result ReserveGpuVirtualAddress(uint64_t hint, uint64_t size, uint64_t alignment, bool commit) override;
    ::Platform::Result OsAllocate(uint64_t gpuVirtAddr, uint64_t kernelValue64, uint32_t kernelValue32) override;
    ::Platform::Result OsOpenShared() override;
    ::Platform::Result OsOpenPeer() override;
    ::Platform::Result OsMap(void** cpuAddress) override;
    ::Platform::Result OsUnmap() override;
    // The queue's GPU work waits for the keyed mutex's fence; releasing
    // signals the next fence value after that work, then hands the key on.
    ::Platform::Result KeyedMutexAcquire(::Platform::Queue* queue, uint64_t key, uint32_t milliseconds) override;
    ::Platform::Result KeyedMutexRelease(::Platform::Queue* queue, uint64_t key) override;

private:
    ::Platform::Result AllocateVa(uint64_t hint, uint64_t alignment);
    ::Platform::Result FreeGpuVirtualAddress();
    DeviceWddm1* DeviceOld() const;

    bool committed_ = false;
};

} // namespace Wddm
