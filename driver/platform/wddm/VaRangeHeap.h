#pragma once
// Free ranges of one stretch of GPU virtual address space: first-fit
// allocation, allocation at an address, and frees that coalesce with their
// neighbours. The free blocks form an address-ordered list; once
// fragmentation reaches 256 blocks a red-black tree keyed by start address
// finds the neighbours of a free.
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
    VaFreeRange* left = nullptr;
    VaFreeRange* right = nullptr;
    VaFreeRange* parent = nullptr;
    uint32_t red = 0;
    uint64_t start;
    uint64_t size;
};

class VaRangeHeap {
public:
    static constexpr uint32_t TreeThreshold = 256;

    explicit VaRangeHeap(void* userData = nullptr);
    ~VaRangeHeap() = default;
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
    uint32_t TreeNodeCount() const { return treeCount_; }
    const VaFreeRange* Head() const { return head_; }

private:
    void LinkAfter(VaFreeRange* block, VaFreeRange* added);
    void LinkBefore(VaFreeRange* next, VaFreeRange* added);
    void Unlink(VaFreeRange* block);
    void RemoveBlock(VaFreeRange* block);
    VaResult FreeByList(uint64_t start, uint64_t length);
    VaResult FreeByTree(uint64_t start, uint64_t length);
    VaResult Coalesce(VaFreeRange* prev, VaFreeRange* next, uint64_t start, uint64_t length);

    void TreeInsert(VaFreeRange* node);
    void TreeRemove(VaFreeRange* node);
    void RotateLeft(VaFreeRange* x);
    void RotateRight(VaFreeRange* x);
    void Transplant(VaFreeRange* u, VaFreeRange* v);

    uint64_t base_ = 0;
    uint64_t size_ = 0;
    uint32_t allocationCount_ = 0;
    uint32_t granularity_ = 4096;
    void* userData_;
    uint64_t freeBytes_ = 0;
    VaFreeRange* head_ = nullptr;
    VaFreeRange* tail_ = nullptr;
    uint32_t blockCount_ = 0;
    VaFreeRange sentinel_;
    VaFreeRange* root_;
    uint32_t treeCount_ = 0;
    bool treeMode_ = false;
};

} // namespace Wddm
