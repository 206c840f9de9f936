#pragma once
// The range of CPU-shared GPU addresses of a device on the GPU-virtual-address
// interface: the partition of VA-range kind 3, handed out in power-of-two
// blocks of at least 64 KiB.
#include "core/Result.h"

#include <cstdint>
#include <mutex>

namespace Platform {
class BuddyAllocator;
}

namespace Wddm {

class DeviceWddm2;

class SvmRange {
public:
    static constexpr uint32_t MinOrder = 16;

    explicit SvmRange(DeviceWddm2* device) : device_(device) {}
    virtual ~SvmRange();
    SvmRange(const SvmRange&) = delete;
    SvmRange& operator=(const SvmRange&) = delete;

    ::Platform::Result Init();
    ::Platform::Result Allocate(uint64_t size, uint64_t alignment, uint64_t* address);
    ::Platform::Result Free(uint64_t address);

    // The range is reserved in the kernel: on GPU 0, after a successful Init.
    bool HoldsReservation() const { return reserved_; }
    uint64_t Base() const { return base_; }
    uint64_t Size() const { return size_; }
    uint32_t AllocationCount() const;

private:
    DeviceWddm2* device_;
    uint64_t base_ = 0;
    uint64_t size_ = 0;
    ::Platform::BuddyAllocator* buddy_ = nullptr;
    bool reserved_ = false;
    std::mutex lock_;
};

} // namespace Wddm
