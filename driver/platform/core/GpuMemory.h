#pragma once
#include "core/IGpuMemory.h"
#include "core/Result.h"

#include <cstdint>

namespace Platform {

class Device;
class Queue;

inline constexpr uint32_t MaxGpuMemoryHeaps = 4;

// What an object needs of the GPU memory bound to it: images, palettes and
// every other object that lives in memory it does not own.
struct GpuMemoryRequirements {
    uint64_t size;
    uint64_t alignment;
    uint32_t heapCount;
    uint32_t heaps[MaxGpuMemoryHeaps];
};

enum GpuHeap : uint32_t {
    GpuHeapLocalVis = 0,
    GpuHeapLocalInvis = 1,
    GpuHeapSysUswc = 2,
    GpuHeapSysCache = 3,
};

enum GpuVaRange : uint32_t {
    VaRangeDefault = 0,
    VaRangeDefaultToo = 1,
    VaRangeMirror = 2,
    VaRangeSvm = 3,
};

struct GpuMemoryExtension {
    void* pointer;
    uint32_t values[5];
};

struct GpuMemoryCreateInfo {
    uint32_t flags;
    uint64_t size;
    uint64_t alignment;
    uint32_t vaRange;
    uint64_t placement;
    uint32_t priority;
    uint32_t priorityOffset;
    uint32_t heapCount;
    uint32_t heaps[MaxGpuMemoryHeaps];
    uint64_t storedValue;
    GpuMemoryExtension extension;
    uint32_t kernelValue;
};

struct GpuMemoryInternalCreateInfo {
    uint32_t flags;
    uint64_t gpuVirtAddr;
    uint32_t osValues[2];
    uint64_t kernelValue;
    uint64_t osValue64;
    uint32_t osValue32;
};

struct PinnedGpuMemoryCreateInfo {
    void* sysMem;
    uint64_t size;
    uint32_t vaRange;
    uint32_t flags;
};

struct SvmGpuMemoryCreateInfo {
    uint32_t flags;
    uint64_t size;
    uint64_t alignment;
    const class GpuMemory* placement;
    bool kernelManagedFlag;
};

// What the developer callback receives for allocation (0) and release (1) events.
struct GpuMemoryEventData {
    uint64_t size;
    uint32_t firstHeap;
    uint32_t flags;
    uint32_t subtype;
    uint32_t reserved;
};

enum GpuMemoryEventSubtype : uint32_t {
    GpuMemoryEventRelease = 0,
    GpuMemoryEventOrdinary = 1,
    GpuMemoryEventPinned = 2,
    GpuMemoryEventPeer = 3,
    GpuMemoryEventShared = 5,
    GpuMemoryEventSvm = 6,
};

// Base of every GPU memory allocation. Everything that talks to the kernel
// driver is an operating-system operation supplied by the derived class.
class GpuMemory : public IGpuMemory {
public:
    explicit GpuMemory(Device* device);

    // Below every layer a memory is of this kind; null stays null.
    static GpuMemory* Of(IGpuMemory* memory) { return memory == nullptr ? nullptr : memory->BaseGpuMemory(); }
    static const GpuMemory* Of(const IGpuMemory* memory) {
        return memory == nullptr ? nullptr : memory->BaseGpuMemory();
    }

    void Destroy() override { this->~GpuMemory(); }
    ~GpuMemory() override;
    Result SetPriority(uint32_t priority, uint32_t offset) override;
    Result Map(void** cpuAddress) override;
    Result Unmap() override;
    uint64_t GetSharedExternalHandle() const override { return 0; }
    GpuMemory* BaseGpuMemory() override { return this; }
    const GpuMemory* BaseGpuMemory() const override { return this; }
    virtual Result Init(const GpuMemoryCreateInfo& createInfo, const GpuMemoryInternalCreateInfo& internalInfo);
    virtual Result KeyedMutexAcquire(Queue* queue, uint64_t key, uint32_t timeout);
    virtual Result KeyedMutexRelease(Queue* queue, uint64_t key);
    virtual Result ReserveGpuVirtualAddress(uint64_t baseAddress, uint64_t size, uint64_t alignment, bool svm);
    virtual Result OsSpecific() { return Unsupported; }
    virtual Result OsAllocate(uint64_t gpuVirtAddr, uint64_t kernelValue64, uint32_t kernelValue32) = 0;
    virtual Result OsOpenShared() = 0;
    virtual Result OsOpenPeer() = 0;
    virtual Result OsSetPriority(uint32_t priority, uint32_t offset) = 0;
    virtual Result OsMap(void** cpuAddress) = 0;
    virtual Result OsUnmap() = 0;
    virtual void ReportEvent(uint32_t subtype);

    Result InitPinned(const PinnedGpuMemoryCreateInfo& info);
    Result InitSharedVirtualMemory(const SvmGpuMemoryCreateInfo& info);
    Result InitShared(GpuMemory* source);
    Result InitPeer(GpuMemory* source);

    // Destroys driver-internal memory and frees it through the device's callbacks.
    void DestroyInternal();

    uint64_t GpuVirtAddr() const { return gpuVirtAddr_; }
    uint64_t Size() const { return size_; }
    uint64_t Alignment() const { return alignment_; }
    uint32_t FirstHeap() const { return firstHeap_; }
    uint32_t KindFlags() const { return kindFlags_; }
    uint32_t PropertyFlags() const { return propertyFlags_; }
    uint32_t VaRange() const { return vaRange_; }
    uint32_t HeapCount() const { return heapCount_; }
    uint32_t Heap(uint32_t i) const { return heaps_[i]; }
    uint32_t Priority() const { return priority_; }
    uint32_t PriorityOffset() const { return priorityOffset_; }
    Device* GetDevice() const { return device_; }
    GpuMemory* Source() const { return source_; }
    void* CpuPointer() const { return cpuPointer_; }
    const uint32_t* InternalOsValues() const { return internalOsValues_; }

    bool IsVirtual() const { return (kindFlags_ & KindVirtual) != 0; }
    // Virtual memory whose pages were remapped onto peer memory remembers
    // that memory as its source and carries PropRemappedPeer.
    void RecordRemappedPeer(GpuMemory* peer) {
        source_ = peer;
        propertyFlags_ |= PropRemappedPeer;
    }
    bool IsCpuVisible() const { return (propertyFlags_ & PropCpuVisible) != 0; }
    bool IsPooled() const { return (propertyFlags_ & PropPooled) != 0; }

    static constexpr uint32_t KindVirtual = 1u << 0;
    static constexpr uint32_t KindPeer = 1u << 1;
    static constexpr uint32_t KindOpened = 1u << 2;
    static constexpr uint32_t KindInternalOpened = 1u << 3;
    static constexpr uint32_t KindKernelSvm = 1u << 4;
    static constexpr uint32_t KindKernelSvmFlag = 1u << 5;
    static constexpr uint32_t KindNoBacking = 1u << 6;
    static constexpr uint32_t KindPinnedFlag = 1u << 7;

    static constexpr uint32_t PropCpuPointer = 1u << 0;
    static constexpr uint32_t PropPooled = 1u << 15;
    static constexpr uint32_t PropNoSystemHeap = 1u << 16;
    static constexpr uint32_t PropNoLocalHeap = 1u << 17;
    static constexpr uint32_t PropCpuVisible = 1u << 18;
    static constexpr uint32_t PropNoPriority = 1u << 28;
    static constexpr uint32_t PropRemappedPeer = 1u << 30;

protected:
    void SetGpuVirtAddr(uint64_t address) { gpuVirtAddr_ = address; }
    // The operating-system layer adds description bits before the base Init
    // derives the rest.
    void AddKindFlags(uint32_t flags) { kindFlags_ |= flags; }

private:
    void DeriveFlags(const GpuMemoryCreateInfo& createInfo, const GpuMemoryInternalCreateInfo& internalInfo);
    void SetPinnedHeaps();
    Result InitOpened(GpuMemory* source, bool peer);

    uint64_t gpuVirtAddr_ = 0;
    uint64_t size_ = 0;
    uint64_t alignment_ = 0;
    uint32_t firstHeap_ = 0;
    uint32_t kindFlags_ = 0;
    Device* device_;
    uint32_t vaRange_ = 0;
    uint32_t heapCount_ = 0;
    uint32_t heaps_[MaxGpuMemoryHeaps] = {};
    uint32_t priority_ = 0;
    uint32_t priorityOffset_ = 0;
    void* cpuPointer_ = nullptr;
    uint64_t storedValue_ = 0;
    uint32_t internalOsValues_[2] = {};
    GpuMemoryExtension extension_ = {};
    uint32_t propertyFlags_ = 0;
    uint64_t internalOsValue64_ = 0;
    uint32_t internalOsValue32_ = 0;
    GpuMemory* source_ = nullptr;
};

// Whether an object that needs `required` bytes may bind memory at offset:
// -2 for virtual memory (it has no pages of its own), -11 when the memory
// ends before offset + required; null (unbinding) is always fine.
Result CheckBindable(const GpuMemory* memory, uint64_t offset, uint64_t required);

// Unmaps the GPU memory named by the first word of the record.
void UnmapBoundMemory(void* record);

} // namespace Platform
