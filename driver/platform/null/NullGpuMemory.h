#pragma once
// GPU memory of a device without hardware: ordinary process memory. The GPU
// address of each allocation is where its backing lives, as with shared
// virtual memory, so every allocation has an address of its own and what a
// command stream names can be read back where it was written.
#include "core/GpuMemory.h"

namespace Platform {

class NullGpuMemory final : public GpuMemory {
public:
    explicit NullGpuMemory(Device* device) : GpuMemory(device) {}
    ~NullGpuMemory() override;

    uint64_t GetSharedExternalHandle() const override { return 0; }
    Result KeyedMutexAcquire(Queue*, uint64_t, uint32_t) override { return Success; }
    Result KeyedMutexRelease(Queue*, uint64_t) override { return Success; }
    Result ReserveGpuVirtualAddress(uint64_t, uint64_t, uint64_t, bool) override { return ErrorUnavailable; }
    Result OsSpecific() override { return ErrorUnavailable; }
    Result OsAllocate(uint64_t gpuVirtAddr, uint64_t kernelValue64, uint32_t kernelValue32) override;
    Result OsOpenShared() override { return Success; }
    Result OsOpenPeer() override { return Success; }
    Result OsSetPriority(uint32_t, uint32_t) override { return Success; }
    Result OsMap(void** cpuAddress) override;
    Result OsUnmap() override { return Success; }

    void* Backing() const { return backing_; }

    // Property bit 24: the caller keeps the GPU address it placed.
    static constexpr uint32_t PropKeepAddress = 1u << 24;

private:
    void* block_ = nullptr;
    void* backing_ = nullptr;
};

} // namespace Platform
