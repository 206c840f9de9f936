#pragma once
// The Windows layer of GPU memory: one platform memory becomes one or more
// kernel allocations (128 MiB pieces for large memory the CPU cannot see),
// each with the kernel driver's private data. What differs between the two
// kernel interfaces (addresses, CPU mapping, opening) is left to the variants.
#include "core/GpuMemory.h"

#include <cstdint>

namespace Wddm {

class Device;

class GpuMemory : public ::Platform::GpuMemory {
public:
    static constexpr uint64_t SplitThreshold = 0x10000000;
    static constexpr uint64_t SplitSize = 0x8000000;

    static constexpr uint32_t OsOwnsAllocations = 1u << 0;
    static constexpr uint32_t OsCountedPrimary = 1u << 1;
    static constexpr uint32_t OsNtShared = 1u << 2;

    explicit GpuMemory(Device* device);
    ~GpuMemory() override;

    ::Platform::Result Init(const ::Platform::GpuMemoryCreateInfo& createInfo,
                            const ::Platform::GpuMemoryInternalCreateInfo& internalInfo) override;
    uint64_t GetSharedExternalHandle() const override;
    ::Platform::Result OsSetPriority(uint32_t priority, uint32_t offset) override;
    ::Platform::Result OsOpenShared() override;
    ::Platform::Result OsOpenPeer() override;

    // Creates the kernel allocations; the GPU address in their private data
    // is the memory's current address, the CPU address backs pinned memory.
    ::Platform::Result CreateAllocations(const void* cpuAddress);

    Device* GetWddmDevice() const { return device_; }
    uint32_t AllocationCount() const { return allocationCount_; }
    uint32_t Allocation(uint32_t index) const { return allocations_[index]; }
    uint32_t FirstAllocation() const { return allocationCount_ > 0 ? allocations_[0] : inlineAllocation_; }
    uint32_t ResourceHandle() const { return hResource_; }
    uint32_t OsFlags() const { return osFlags_; }
    uint64_t OpenedAddress() const { return openedAddress_; }
    uint64_t Reserved() const { return reserved_; }

protected:
    // Destroys the kernel allocations the memory owns; the variants' destructors call it.
    void ReleaseKernelObjects();
    uint32_t InternalFlags() const { return PropertyFlags(); }
    bool SvmCapable() const;

    Device* device_;
    uint32_t* allocations_;
    uint32_t allocationCount_ = 1;
    uint32_t hResource_ = 0;
    uint64_t openedAddress_ = 0;
    uint64_t reserved_ = 0;
    uint32_t hGlobalShare_ = 0;
    uint32_t hKeyedMutex_ = 0;
    uint32_t hKeyedSync_ = 0;
    uint64_t keyedFence_ = 0;
    uint32_t osFlags_ = OsOwnsAllocations;
    uint32_t inlineAllocation_ = 0;
    uint32_t extraCount_ = 0;
    uint32_t* extraAllocations_ = nullptr;

private:
    void ChooseSplit(const ::Platform::GpuMemoryCreateInfo& createInfo,
                     const ::Platform::GpuMemoryInternalCreateInfo& internalInfo);
    ::Platform::Result CopyHandlesFrom(const GpuMemory& source);
};

} // namespace Wddm
