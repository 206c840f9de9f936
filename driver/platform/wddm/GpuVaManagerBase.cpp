/*
 * Carves the address space into fixed reservations and partition sections, and takes it apart
 * again. InitPartitions needs the range manager that the derived class creates, and it reserves
 * the fixed ranges before any section is made.
 */
#include "wddm/GpuVaManagerBase.h"

namespace Wddm {

Platform::Result GpuVaManagerBase::InitPartitions(const ::Platform::MemoryProperties& props) {
    if (manager_ == nullptr) {
        return ::Platform::ErrorOutOfGpuMemory;
    }
    // Reads at most 8 reserved ranges, even if the properties report more.
    const uint32_t fixedCount = props.reservedRangeCount < 8 ? props.reservedRangeCount : 8;
    for (uint32_t i = 0; i < fixedCount; ++i) {
        const auto& fixed = props.reservedRanges[i];
        if (manager_->ReserveFixedRange({fixed.base, fixed.size}) != VaSuccess) {
            return ::Platform::ErrorOutOfGpuMemory;
        }
    }
    for (uint32_t j = 0; j < VaPartitionCount; ++j) {
        const auto& part = props.partitions[j];
        if (part.size == 0) {
            // A null section marks an empty partition; ReleasePartitions skips it.
            partitions_[j] = nullptr;
            continue;
        }
        partitions_[j] = manager_->CreateSection(part.size, 0, 0, part.base);
        if (partitions_[j] == nullptr) {
            return ::Platform::ErrorOutOfGpuMemory;
        }
    }
    return ::Platform::Success;
}

Platform::Result GpuVaManagerBase::ReleasePartitions() {
    if (manager_ != nullptr) {
        for (VaSection*& section : partitions_) {
            // Sections are destroyed through the manager, so they must go before it does.
            if (section != nullptr) {
                manager_->DestroySection(section);
            }
            section = nullptr;
        }
        manager_->Destroy();
        manager_ = nullptr;
    }
    return ::Platform::Success;
}

} // namespace Wddm
