#include "null/NullGpuMemory.h"

#include "core/Device.h"

#include <cstring>

namespace Platform {

NullGpuMemory::~NullGpuMemory() {
    Release(GetDevice()->GetAllocCallbacks(), block_);
    block_ = backing_ = nullptr;
}

Result NullGpuMemory::OsAllocate(uint64_t gpuVirtAddr, uint64_t, uint32_t) {
    // Virtual memory only reserves addresses for pages mapped later; with no
    // page tables to map them into, there is nothing it could stand for.
    if (IsVirtual()) {
        return ErrorUnavailable;
    }
    const uint64_t alignment = Alignment() == 0 ? 1 : Alignment();
    if (Size() > UINT64_MAX - alignment) {
        return ErrorOutOfMemory;
    }
    block_ = Allocate(GetDevice()->GetAllocCallbacks(), Size() + alignment, 1, AllocInternal);
    if (block_ == nullptr) {
        return ErrorOutOfMemory;
    }
    const uint64_t start = reinterpret_cast<uint64_t>(block_);
    backing_ = reinterpret_cast<void*>((start + alignment - 1) / alignment * alignment);
    // A fresh allocation reads as zeros, as new GPU memory does.
    std::memset(backing_, 0, Size());
    const bool keep = (PropertyFlags() & PropKeepAddress) != 0;
    if (!keep) {
        SetGpuVirtAddr(gpuVirtAddr != 0 ? gpuVirtAddr : reinterpret_cast<uint64_t>(backing_));
    }
    return keep ? Unsupported : Success;
}

Result NullGpuMemory::OsMap(void** cpuAddress) {
    *cpuAddress = backing_;
    return backing_ != nullptr ? Success : ErrorUnavailable;
}

} // namespace Platform
