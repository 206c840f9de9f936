#pragma once
// The device of the GPU-virtual-address kernel interface: the kernel reserves
// and maps virtual addresses, and residency is explicit, tracked by a paging
// queue whose monitored fence tells when paging work is done.
#include "wddm/Device.h"

#include <cstdint>
#include <mutex>

namespace Wddm {

class SvmRange;

class DeviceWddm2 final : public Device {
public:
    DeviceWddm2(Platform* platform, Adapter* adapter, uint32_t deviceIndex, uint32_t gpuIndex, uint32_t screenCount,
                const uint8_t* block1, const uint8_t* block2, uint64_t placementOffset);
    ~DeviceWddm2() override;

    ::Platform::Result Finalize(const ::Platform::DeviceFinalizeInfo& info) override;
    ::Platform::Result Cleanup() override;

    ::Platform::Result AddGpuMemoryReferences(uint32_t count, const ::Platform::GpuMemoryRef* references,
                                              ::Platform::IQueue* queue, uint32_t residencyFlags) override;
    ::Platform::Result RemoveGpuMemoryReferences(uint32_t count, ::Platform::IGpuMemory* const* memories,
                                                 ::Platform::IQueue* queue) override;
    ::Platform::Result QueryGpuMemoryKernelAddresses(::Platform::Queue* queue, uint32_t count,
                                                     ::Platform::GpuMemory* const* memories) override;
    ::Platform::Result FetchRetiredVaRanges(void*, uint32_t, bool, bool*) override {
        return ::Platform::ErrorUnavailable;
    }
    ::Platform::Result SendPageTableNotice(uint32_t) override { return ::Platform::ErrorUnavailable; }
    ::Platform::Result ReserveGpuVa(uint32_t kind, uint64_t base, uint64_t size, uint32_t protection,
                                    uint32_t mappingKind, uint64_t* address) override;
    ::Platform::Result FreeGpuVa(uint64_t base, uint64_t size) override;
    ::Platform::Result InitOsObjects() override { return ::Platform::Success; }
    ::Platform::Result AllocateEngineVa(uint32_t, uint64_t*, uint64_t*) override { return ::Platform::Unsupported; }
    ::Platform::Result WaitPagingFenceOnQueue(::Platform::Queue* queue, uint64_t value) override;
    bool ManagesGpuVa() const override { return true; }

    size_t GetGpuMemoryObjectSize() const override;
    size_t GetQueueObjectSize() const override;
    ::Platform::Queue* ConstructQueueObject(const ::Platform::QueueCreateInfo& info, void* placement) override;
    ::Platform::GpuMemory* ConstructGpuMemoryObject(void* placement) override;

    // Residency of the memories' kernel allocations through the paging
    // queue. With an out fence a pending result hands the paging-fence value
    // to the caller (the larger of it and *pagingFence); without one it is
    // waited for on the CPU.
    ::Platform::Result MakeResident(uint32_t count, const ::Platform::GpuMemoryRef* references, uint32_t residencyFlags,
                                    uint64_t* pagingFence);
    ::Platform::Result Evict(uint32_t count, ::Platform::IGpuMemory* const* memories);
    // Remembers a paging-fence value the kernel returned: 2 while it is still
    // to be waited for, else the result of waiting for it now.
    ::Platform::Result RecordPagingFence(uint64_t value);
    ::Platform::Result WaitPagingFenceCpu(uint64_t value);

    uint32_t PagingQueue() const { return hPagingQueue_; }
    uint32_t PagingSyncObject() const { return hPagingSync_; }
    // The kernel's current paging-fence value (0 before Finalize).
    uint64_t PagingFenceValue() const;
    uint64_t LastPagingFence() const { return lastPagingFence_; }
    uint32_t DeviceContext() const { return hDeviceContext_; }
    SvmRange* GetSvmRange() const { return svmRange_; }
    // Whether the last residency request needed more handles than fit on
    // the stack.
    bool LastResidencyUsedHeap() const { return lastResidentOnHeap_; }

private:
    SvmRange* svmRange_ = nullptr;
    uint32_t hPagingQueue_ = 0;
    uint32_t hPagingSync_ = 0;
    const volatile uint64_t* pagingFenceAddress_ = nullptr;
    std::mutex residencyLock_;
    uint64_t lastPagingFence_ = 0;
    uint32_t hDeviceContext_ = 0;
    ::Platform::Result fixedVaStatus_ = ::Platform::ErrorUnavailable;
    std::mutex pendingLock_;
    uint64_t pendingPagingFence_ = 0;
    bool lastResidentOnHeap_ = false;
};

} // namespace Wddm
