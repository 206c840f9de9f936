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
    // Releases everything allocated after position; with decommit, the whole
    // pages past it go back to the system too, so a burst of scratch does not
    // keep its memory. A position outside what was allocated gives -9 and
    // changes nothing.
    Result Rewind(void* position, bool decommit = false);
    void* CommittedEnd() const { return committedEnd_; }
    uint64_t PageSize() const { return pageSize_; }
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
