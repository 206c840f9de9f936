#include "core/VirtualLinearAllocator.h"

#include "core/VirtualMemory.h"

namespace Platform {

VirtualLinearAllocator::~VirtualLinearAllocator() {
    if (base_ != nullptr && reservedSize_ != 0) {
        VirtualRelease(base_, reservedSize_);
    }
}

Result VirtualLinearAllocator::Init() {
    pageSize_ = VirtualPageSize();
    if (pageSize_ == 0) {
        return ErrorInvalidValue;
    }
    reservedSize_ = (reservedSize_ + pageSize_ - 1) / pageSize_ * pageSize_;
    void* base = nullptr;
    Result result = VirtualReserve(reservedSize_, &base, nullptr, 1);
    if (result != Success) {
        return result;
    }
    base_ = static_cast<char*>(base);
    result = VirtualCommit(base_, pageSize_, false);
    if (result != Success) {
        return result;
    }
    current_ = base_;
    committedEnd_ = base_ + pageSize_;
    return Success;
}

void* VirtualLinearAllocator::Allocate(uint64_t size, uint64_t alignment) {
    if (committedEnd_ == nullptr) {
        return nullptr;
    }
    const uint64_t align = alignment == 0 ? 1 : alignment;
    if ((align & (align - 1)) != 0) {
        return nullptr;
    }
    // Measured as room left in the reserve so that a huge size or alignment
    // cannot wrap the end address back below the limit.
    const auto cur = reinterpret_cast<uint64_t>(current_);
    const uint64_t limit = reinterpret_cast<uint64_t>(base_) + reservedSize_;
    const uint64_t padding = (align - (cur & (align - 1))) & (align - 1);
    if (padding > limit - cur || size > limit - cur - padding) {
        return nullptr;
    }
    const uint64_t start = cur + padding;
    const uint64_t end = start + size;
    const uint64_t pageEnd = (end + pageSize_ - 1) / pageSize_ * pageSize_;
    const auto committed = reinterpret_cast<uint64_t>(committedEnd_);
    if (pageEnd > committed) {
        if (VirtualCommit(committedEnd_, pageEnd - committed, false) != Success) {
            return nullptr;
        }
        committedEnd_ = reinterpret_cast<char*>(pageEnd);
    }
    current_ = reinterpret_cast<char*>(end);
    return reinterpret_cast<void*>(start);
}

Result VirtualLinearAllocator::Rewind(void* position, bool decommit) {
    char* mark = static_cast<char*>(position);
    if (mark < base_ || mark > current_) {
        return ErrorInvalidValue;
    }
    current_ = mark;
    if (!decommit || pageSize_ == 0) {
        return Success;
    }
    const auto offset = static_cast<uint64_t>(mark - base_);
    char* keep = base_ + (offset + pageSize_ - 1) / pageSize_ * pageSize_;
    if (keep >= committedEnd_) {
        return Success;
    }
    const Result result = VirtualDecommit(keep, static_cast<uint64_t>(committedEnd_ - keep));
    if (result == Success) {
        committedEnd_ = keep;
    }
    return result;
}

} // namespace Platform
