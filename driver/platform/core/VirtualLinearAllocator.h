#pragma once
#include "core/IntrusiveList.h"
#include "core/Result.h"

#include <cstdint>

namespace Platform {

// Bump allocator over a reserved address range; pages are committed as the
// current pointer moves into them. Command buffers use it as scratch space.
class VirtualLinearAllocator {
public:
    explicit VirtualLinearAllocator(uint64_t reserveSize) : reservedSize_(reserveSize) { node.data = this; }
    ~VirtualLinearAllocator();
    VirtualLinearAllocator(const VirtualLinearAllocator&) = delete;
    VirtualLinearAllocator& operator=(const VirtualLinearAllocator&) = delete;

    Result Init();
    void* Allocate(uint64_t size, uint64_t alignment);
    void* Current() const { return current_; }
    void Rewind(void* position) { current_ = static_cast<char*>(position); }
    void* Base() const { return base_; }

    ListNode<VirtualLinearAllocator> node;

private:
    char* base_ = nullptr;
    char* current_ = nullptr;
    char* committedEnd_ = nullptr;
    uint64_t reservedSize_;
    uint64_t pageSize_ = 0;
};

} // namespace Platform
