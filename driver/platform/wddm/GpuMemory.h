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
    // The kernel mapped this memory's shared surface: only then does the
    // destructor unmap it (a failed mapping may name another's surface).
    static constexpr uint32_t OsSurfaceMapped = 1u << 3;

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
    // Opens memory of size bytes over the one allocation of a resource
    // another process shares by global handle (a window's redirection
    // surface); the memory closes the opened resource when destroyed.
    ::Platform::Result OpenExternal(uint32_t globalShare, uint64_t size);

    // Takes the keyed mutex of shared memory for a key, opening it first when
    // needed; the fence value of its last release becomes keyedFence.
    ::Platform::Result AcquireKeyedMutex(uint64_t key, uint32_t milliseconds);
    uint32_t KeyedMutexHandle() const { return hKeyedMutex_; }
    uint32_t KeyedSyncHandle() const { return hKeyedSync_; }
    uint64_t KeyedFence() const { return keyedFence_; }
    uint32_t GlobalShareHandle() const { return hGlobalShare_; }
    // The queue's GPU work waits for the keyed mutex's fence; releasing
    // signals the next fence value after that work, then hands the key on.
    ::Platform::Result KeyedMutexAcquire(::Platform::Queue* queue, uint64_t key, uint32_t milliseconds) override;
    ::Platform::Result KeyedMutexRelease(::Platform::Queue* queue, uint64_t key) override;

    // Tells the kernel driver a CPU access begins (0) or has ended (1),
    // when it wants to know.
    ::Platform::Result NotifyCpuAccess(uint32_t op) const;
    // Reads where the kernel placed the memory into its address fields
    // (memories created for the query only; else -5).
    ::Platform::Result QueryKernelAddresses();
    // The kernel's answer for one value of the memory (an allocation handle
    // or an address field): the 32-bit and 64-bit words at reply offset 272
    // and the 64-bit word at 280.
    struct KernelAddressReply {
        int32_t value272Low;
        uint64_t value272;
        uint64_t value280;
    };
    ::Platform::Result QueryKernelAddress(uint64_t value, KernelAddressReply* reply) const;

    // The memory's two address fields (given by the creation record of a
    // mapped shared surface, or read back from the kernel) and the third
    // one derived from them.
    uint64_t AddressField(uint32_t index) const { return index < 3 ? addressFields_[index] : 0; }
    void SetAddressFields(uint64_t first, uint64_t second, uint64_t third) {
        addressFields_[0] = first;
        addressFields_[1] = second;
        addressFields_[2] = third;
    }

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
    // The kernel context of an operating-system queue; 0 for another queue.
    static uint32_t QueueContext(::Platform::Queue* queue);
    // The kernel calls by which a context's GPU work waits for, or signals,
    // a value of the keyed mutex's fence; each interface has its own.
    virtual ::Platform::Result GpuWaitKeyedFence(uint32_t context, uint64_t value) = 0;
    virtual ::Platform::Result GpuSignalKeyedFence(uint32_t context, uint64_t value) = 0;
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
    uint64_t addressFields_[3] = {};

private:
    void ChooseSplit(const ::Platform::GpuMemoryCreateInfo& createInfo,
                     const ::Platform::GpuMemoryInternalCreateInfo& internalInfo);
    ::Platform::Result CopyHandlesFrom(const GpuMemory& source);
    ::Platform::Result OpenKeyedMutex();
};

} // namespace Wddm
