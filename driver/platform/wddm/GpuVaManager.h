#pragma once
// The GPU virtual-address manager of a device on the older kernel interface,
// where the driver places every allocation and builds the page tables: the
// page directory and page-table blocks are GPU memory of the device, ranges
// come from the partition of their VA-range kind, and freed ranges wait until
// the kernel driver reports them retired.
#include "wddm/GpuVaManagerBase.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace Platform {
class GpuMemory;
}

namespace Wddm {

class Device;

// Offsets of the address-manager values in GPU information block 2.
namespace VaBlock2 {
inline constexpr uint32_t DirectoryEntrySize = 10776;
inline constexpr uint32_t TableEntrySize = 10780;
inline constexpr uint32_t DirectorySpan = 10784;
inline constexpr uint32_t CoarseGranularity = 10788;
inline constexpr uint32_t FreeBatchSetting = 11380;
inline constexpr uint32_t BlockMultiplier = 11596;
} // namespace VaBlock2

// Memory-property flag bits read here.
namespace VaMemoryFlag {
inline constexpr uint32_t SystemPageTables = 1u << 4;
inline constexpr uint32_t NotifyFullDirectory = 1u << 6;
inline constexpr uint32_t PartitionByKind = 1u << 7;
inline constexpr uint32_t Partition1Fallback = 1u << 8;
} // namespace VaMemoryFlag

class GpuVaManager final : public GpuVaManagerBase {
public:
    static constexpr uint32_t BatchBytes = 16384;
    static constexpr uint64_t DeferredLimit = 2728;
    static constexpr uint32_t FlagFullDirectory = 1u << 0;
    static constexpr uint32_t FlagKernelNotified = 1u << 1;

    explicit GpuVaManager(Device* device);
    ~GpuVaManager() override;

    ::Platform::Result CreateRangeManager() override;
    ::Platform::Result Finalize();
    ::Platform::Result Release();
    ::Platform::Result AllocateVa(const GpuVaRequest& request, uint64_t* address) override;
    void CountDeferredFree() override;
    uint64_t AllocateTableBlock(uint64_t spanAddress) override;
    void FreeTableBlock(uint64_t handle) override;
    ::Platform::Result FlushDeferredFrees(bool force) override;

    Device* GetDevice() const { return device_; }
    uint64_t TableBlockSize() const { return tableBlockSize_; }
    uint32_t SpanShift() const { return spanShift_; }
    uint64_t SpanCount() const { return spanCount_; }
    uint32_t Flags() const { return flags_; }
    uint64_t TableBlockCount() const { return tableBlockCount_.load(); }
    uint64_t DeferredCount() const { return deferredCount_; }
    ::Platform::GpuMemory* PageDirectory() const { return pageDirectory_.load(); }

private:
    uint32_t Block2Value(uint32_t offset) const;
    ::Platform::Result AllocateDirectory(bool full);
    ::Platform::Result AllocateIn(uint32_t partition, const GpuVaRequest& request, uint64_t* address);
    ::Platform::Result FetchAndFree(bool wait);

    uint64_t tableBlockSize_ = 0;
    Device* device_;
    std::recursive_mutex managerLock_;
    uint64_t spanCount_ = 0;
    uint32_t spanShift_ = 0;
    std::atomic<::Platform::GpuMemory*> pageDirectory_{nullptr};
    uint32_t flags_ = 0;
    std::atomic<uint64_t> tableBlockCount_{0};
    uint64_t deferredCount_ = 0;
    std::mutex deferredLock_;
    VaFreeBatch* batch_ = nullptr;
};

} // namespace Wddm
