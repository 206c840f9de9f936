#pragma once
// GPU memory of the older kernel interface: the driver's own address manager
// places it, the kernel hears of shared and peer mappings through escapes,
// and the CPU maps it with the kernel's lock.
#include "wddm/GpuMemory.h"

namespace Wddm {

class DeviceWddm1;
class QueueWddm1;
struct RemapRange;

class GpuMemoryWddm1 final : public GpuMemory {
public:
    // What backs one page of virtual memory; an empty page has no memory.
    struct PageRecord {
        ::Platform::GpuMemory* memory;
        uint64_t offset;
    };

    explicit GpuMemoryWddm1(DeviceWddm1* device);
    ~GpuMemoryWddm1() override;

    ::Platform::Result ReserveGpuVirtualAddress(uint64_t hint, uint64_t size, uint64_t alignment, bool commit) override;
    ::Platform::Result OsAllocate(uint64_t gpuVirtAddr, uint64_t kernelValue64, uint32_t kernelValue32) override;
    ::Platform::Result OsOpenShared() override;
    ::Platform::Result OsOpenPeer() override;
    ::Platform::Result OsMap(void** cpuAddress) override;
    ::Platform::Result OsUnmap() override;

    // Virtual memory keeps its own page table: the kernel is told of each
    // change through the queue's page updates, and the table is what later
    // copies of the mappings read. A range past the table is refused (-9)
    // before anything is sent.
    ::Platform::Result MapVirtualPages(QueueWddm1* queue, const RemapRange& range);
    ::Platform::Result UnmapVirtualPages(QueueWddm1* queue, const RemapRange& range);
    uint64_t PageCount() const { return pageCount_; }
    const PageRecord* Pages() const { return pages_; }
    uint64_t VirtualPageSize() const;
    // The page-table slice of a byte range: -9 unless it is whole pages
    // inside the table.
    ::Platform::Result PageRange(uint64_t offset, uint64_t size, uint64_t* first, uint64_t* count) const;

private:
    ::Platform::Result GpuWaitKeyedFence(uint32_t context, uint64_t value) override;
    ::Platform::Result GpuSignalKeyedFence(uint32_t context, uint64_t value) override;
    ::Platform::Result AllocateVa(uint64_t hint, uint64_t alignment);
    ::Platform::Result FreeGpuVirtualAddress();
    DeviceWddm1* DeviceOld() const;

    bool committed_ = false;
    PageRecord* pages_ = nullptr;
    uint64_t pageCount_ = 0;
};

} // namespace Wddm
