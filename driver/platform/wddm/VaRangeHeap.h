#pragma once
// Free ranges of one stretch of GPU virtual address space: first-fit
// allocation, allocation at an address, and frees that coalesce with their
// neighbours. The free blocks form an address-ordered list; once
// fragmentation reaches 256 blocks an interval tree ordered by start address
// finds the neighbours of a free.
#include "core/TreeMap.h"

#include <cstddef>
#include <cstdint>

namespace Wddm {

enum VaResult : uint32_t {
    VaSuccess = 0,
    VaInitFailed = 1,
    VaBadRange = 2,
    VaRangeNotFree = 3,
    VaCoarseSearchFailed = 4,
    VaCoarseMisaligned = 5,
    VaSectionBusy = 7,
    VaOutOfRecords = 8,
    VaNoPageTableBlock = 9,
};
// The range manager answers 1 when its owner's lock callback refuses.
inline constexpr VaResult VaLockRefused = VaInitFailed;

// Process-wide allocation hook of the address managers; every free-block
// record comes from it.
struct VaAllocHooks {
    void* (*alloc)(void* userData, size_t size);
    void (*free)(void* userData, void* memory);
};
void SetVaAllocHooks(const VaAllocHooks& hooks);
const VaAllocHooks& GetVaAllocHooks();

struct VaRange {
    uint64_t address;
    uint64_t size;
};

class VaFreeRange {
public:
    VaFreeRange(void* userData, uint64_t start, uint64_t size);
    virtual ~VaFreeRange() = default;
    // Frees a record made by Create through the global hook.
    static VaFreeRange* Create(void* userData, uint64_t start, uint64_t size);
    static void Delete(VaFreeRange* range);

    void* userData;
    VaFreeRange* next = nullptr;
    VaFreeRange* prev = nullptr;
    // The record's tree node while the heap is in tree mode.
    ::Platform::TreeMap::Node* node = nullptr;
    uint64_t start;
    uint64_t size;
};

class VaRangeHeap {
public:
    static constexpr uint32_t TreeThreshold = 256;

    explicit VaRangeHeap(void* userData = nullptr);
    ~VaRangeHeap() = default; // the records go with ReleaseAll
    VaRangeHeap(const VaRangeHeap&) = delete;
    VaRangeHeap& operator=(const VaRangeHeap&) = delete;

    VaResult Init(uint64_t base, uint64_t size);
    VaResult AllocateFirstFit(uint64_t size, uint64_t alignment, VaRange* out);
    VaResult AllocateAt(uint64_t address, uint64_t size, bool moveUp, VaRange* out);
    VaResult Free(uint64_t address, uint64_t size);
    void ReleaseAll();

    uint64_t Base() const { return base_; }
    uint64_t Size() const { return size_; }
    uint64_t FreeBytes() const { return freeBytes_; }
    uint32_t AllocationCount() const { return allocationCount_; }
    uint32_t BlockCount() const { return blockCount_; }
    bool TreeMode() const { return treeMode_; }
    uint32_t TreeNodeCount() const { return static_cast<uint32_t>(tree_.Count()); }
    const VaFreeRange* Head() const { return head_; }

private:
    // Both fail, with nothing linked, only when the tree has no memory for
    // the record's node.
    bool LinkAfter(VaFreeRange* block, VaFreeRange* added);
    bool LinkBefore(VaFreeRange* next, VaFreeRange* added);
    void SetBlock(VaFreeRange* block, uint64_t start, uint64_t size);
    void EnterTreeMode();
    void Unlink(VaFreeRange* block);
    void RemoveBlock(VaFreeRange* block);
    VaResult FreeByList(uint64_t start, uint64_t length);
    VaResult FreeByTree(uint64_t start, uint64_t length);
    VaResult Coalesce(VaFreeRange* prev, VaFreeRange* next, uint64_t start, uint64_t length);

    bool TreeInsert(VaFreeRange* block);
    void TreeRemove(VaFreeRange* block);

    uint64_t base_ = 0;
    uint64_t size_ = 0;
    uint32_t allocationCount_ = 0;
    uint32_t granularity_ = 4096;
    void* userData_;
    uint64_t freeBytes_ = 0;
    VaFreeRange* head_ = nullptr;
    VaFreeRange* tail_ = nullptr;
    uint32_t blockCount_ = 0;
    // Tree nodes come from the same hook as the records.
    ::Platform::AllocCallbacks treeAlloc_;
    ::Platform::TreeMap tree_;
    bool treeMode_ = false;
};

} // namespace Wddm
