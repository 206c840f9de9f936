#include "Arena.h"

#include "HugePages.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace sc {

namespace {
#ifdef NDEBUG
constexpr bool kFillFreshBlocks = false;
#else
constexpr bool kFillFreshBlocks = true;
#endif
constexpr int kFreshFill = 0xA5;
} // namespace

Arena::Arena(ArenaHost* owner) : owner_(owner) {}

Arena::~Arena() { ReleaseAll(); }

void* Arena::Alloc(size_t n) {
    if (n > std::numeric_limits<uint32_t>::max()) owner_->Fail(ArenaHost::kErrorOutOfMemory, -1);
    n = Round8(n);
    if (n > Remaining()) Grow(n);
    char* result = cursor_;
    cursor_ += n;
    return result;
}

void* Arena::AllocZeroed(size_t count, size_t size) {
    if (size != 0 && count > std::numeric_limits<uint32_t>::max() / size)
        owner_->Fail(ArenaHost::kErrorOutOfMemory, -1);
    void* memory = Alloc(count * size);
    std::memset(memory, 0, count * size);
    return memory;
}

void* Arena::AllocObject(size_t n) {
    void* raw = Alloc(n + sizeof(Arena*));
    *static_cast<Arena**>(raw) = this;
    return static_cast<char*>(raw) + sizeof(Arena*);
}

void Arena::Grow(size_t n) {
    size_t payload = Round8(n);
    if (payload < static_cast<size_t>(blockSize_)) payload = static_cast<size_t>(blockSize_);
    const bool onHugePages = payload >= kOnHugePages;
    if (onHugePages) payload = (payload + kHugePageSize - 1) & ~(kHugePageSize - 1);
    const size_t total = payload + kBlockHeader + (onHugePages ? kHugePageSize : 0);
    // The client callback takes a 32-bit byte count; a larger request cannot
    // be satisfied and must not be truncated.
    if (total > std::numeric_limits<uint32_t>::max()) owner_->Fail(ArenaHost::kErrorOutOfMemory, -1);
    void* memory = owner_->ClientAllocate(static_cast<uint32_t>(total));
    if (!memory) owner_->Fail(ArenaHost::kErrorOutOfMemory, -1);
    char* start = static_cast<char*>(memory) + kBlockHeader;
    if (onHugePages) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(start);
        start += ((at + kHugePageSize - 1) & ~(kHugePageSize - 1)) - at;
    }
    // Before the first touch, so the pages are faulted in large. Of a block
    // on huge pages only its payload: the slack is never touched.
    if (onHugePages)
        AdviseHugePages(start, payload);
    else
        AdviseHugePages(memory, total);
    // Fresh blocks are not cleared: what is carved from them is written
    // before it is read (AllocZeroed clears its own bytes). Builds with
    // assertions fill them with a pattern instead, so a reader counting on
    // zero shows in their tests.
    if (kFillFreshBlocks) std::memset(memory, kFreshFill, total);
    auto* block = static_cast<BlockHeader*>(memory);
    block->previous = blocks_;
    block->totalSize = static_cast<uint32_t>(total);
    blocks_ = block;
    cursor_ = start;
    end_ = start + payload;
    if (blockSize_ < largestBlock_) blockSize_ = std::min(2 * blockSize_, largestBlock_);
}

void Arena::ReleaseAll() {
    BlockHeader* block = blocks_;
    while (block) {
        BlockHeader* previous = block->previous;
        owner_->ClientFree(block);
        block = previous;
    }
    blocks_ = nullptr;
    cursor_ = nullptr;
    spare_ = nullptr;
    end_ = nullptr;
    blockSize_ = kBlockSize;
}

bool Arena::Holds(const void* address) const {
    const auto at = reinterpret_cast<uintptr_t>(address);
    for (const BlockHeader* block = blocks_; block != nullptr; block = block->previous) {
        const auto begin = reinterpret_cast<uintptr_t>(block);
        if (at >= begin && at - begin < block->totalSize) return true;
    }
    return false;
}

} // namespace sc
