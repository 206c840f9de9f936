#include "wddm/SvmRange.h"

#include "core/AllocCallbacks.h"
#include "core/BuddyAllocator.h"
#include "wddm/DeviceWddm2.h"

namespace Wddm {

SvmRange::~SvmRange() {
    if (buddy_ != nullptr) {
        ::Platform::Delete(device_->GetAllocCallbacks(), buddy_);
        buddy_ = nullptr;
    }
}

::Platform::Result SvmRange::Init() {
    const auto& partition = device_->GetMemoryProperties().partitions[::Platform::VaPartSvm];
    base_ = partition.base;
    size_ = partition.size;
    uint32_t top = 0;
    for (uint64_t s = size_; s > 1; s >>= 1) {
        ++top;
    }
    if (top <= MinOrder) {
        return ::Platform::ErrorInvalidValue;
    }
    // The allocator's top level holds the two halves of the range.
    buddy_ = ::Platform::New<::Platform::BuddyAllocator>(device_->GetAllocCallbacks(), ::Platform::AllocInternal,
                                                         device_->GetAllocCallbacks(), top, MinOrder);
    if (buddy_ == nullptr) {
        return ::Platform::ErrorOutOfMemory;
    }
    ::Platform::Result r = buddy_->Init();
    if (r != ::Platform::Success) {
        return r;
    }
    if (device_->GpuIndex() == 0) {
        uint64_t reserved = 0;
        r = device_->ReserveGpuVa(::Platform::VaRangeSvm, base_, size_, 0, 0, &reserved);
        reserved_ = r == ::Platform::Success;
    }
    return r;
}

::Platform::Result SvmRange::Allocate(uint64_t size, uint64_t alignment, uint64_t* address) {
    if (buddy_ == nullptr) {
        return ::Platform::ErrorUnavailable;
    }
    std::lock_guard guard(lock_);
    uint64_t offset = 0;
    const ::Platform::Result r = buddy_->Allocate(size, alignment, &offset);
    if (r == ::Platform::Success) {
        *address = base_ + offset;
    }
    return r;
}

::Platform::Result SvmRange::Free(uint64_t address) {
    if (buddy_ == nullptr || address < base_) {
        return ::Platform::ErrorInvalidValue;
    }
    std::lock_guard guard(lock_);
    const ::Platform::Result r = buddy_->FreeBlock(MinOrder, address - base_);
    buddy_->DropAllocationCount();
    return r;
}

uint32_t SvmRange::AllocationCount() const { return buddy_ == nullptr ? 0 : buddy_->AllocationCount(); }

} // namespace Wddm
