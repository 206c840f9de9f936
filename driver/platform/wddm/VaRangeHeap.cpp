/*
 * Hands out and takes back address ranges by keeping a record for each free part in a doubly
 * linked list sorted by address. An allocation walks the list from its low end and cuts its range
 * out of a record; a free finds the records on either side, by list walk or tree descent, and
 * merges with those it touches. List, tree and block count must change together, so edits go
 * through the link, SetBlock and RemoveBlock helpers. Init comes before use, and ReleaseAll before
 * a second Init or the end of the heap.
 */
#include "wddm/VaRangeHeap.h"

#include <cstdlib>
#include <new>

namespace Wddm {

namespace {

void* DefaultAlloc(void*, size_t size) { return std::malloc(size); }
void DefaultFree(void*, void* memory) { std::free(memory); }

VaAllocHooks g_hooks = {&DefaultAlloc, &DefaultFree};

// The last two arguments are dropped because the hook has no place for them.
void* TreeNodeAlloc(void* userData, uint64_t size, uint64_t, uint32_t) { return g_hooks.alloc(userData, size); }
void TreeNodeFree(void* userData, void* memory) { g_hooks.free(userData, memory); }

// Division rather than masking lets a be any nonzero step, not just a power of two.
uint64_t AlignDown(uint64_t v, uint64_t a) { return v / a * a; }
uint64_t AlignUp(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }
// A block's range in the tree; an emptied block is erased right after.
uint64_t LastByte(uint64_t start, uint64_t size) { return size == 0 ? start : start + size - 1; }

} // namespace

// Records do not note which hook made them, so the pair belongs in place before the first record
// exists; after a swap, older memory goes to the new free function.
void SetVaAllocHooks(const VaAllocHooks& hooks) { g_hooks = hooks; }
const VaAllocHooks& GetVaAllocHooks() { return g_hooks; }

VaFreeRange::VaFreeRange(void* user, uint64_t s, uint64_t sz) : userData(user), start(s), size(sz) {}

VaFreeRange* VaFreeRange::Create(void* userData, uint64_t start, uint64_t size) {
    void* memory = g_hooks.alloc(userData, sizeof(VaFreeRange));
    return memory == nullptr ? nullptr : new (memory) VaFreeRange(userData, start, size);
}

void VaFreeRange::Delete(VaFreeRange* range) {
    // Copied out first, since the destructor ends the record's life before the hook takes its
    // memory back.
    void* user = range->userData;
    range->~VaFreeRange();
    g_hooks.free(user, range);
}

// Members are built in declaration order, so treeAlloc_ has to stay declared ahead of tree_, which
// receives its address.
VaRangeHeap::VaRangeHeap(void* userData)
    : userData_(userData), treeAlloc_{userData, &TreeNodeAlloc, &TreeNodeFree}, tree_(&treeAlloc_) {}

VaResult VaRangeHeap::Init(uint64_t base, uint64_t size) {
    // Obtained before any field changes, so a failure leaves the heap as it was.
    VaFreeRange* block = VaFreeRange::Create(userData_, base, size);
    if (block == nullptr) {
        return VaInitFailed;
    }
    base_ = base;
    size_ = size;
    allocationCount_ = 0;
    granularity_ = 4096;
    freeBytes_ = size;
    head_ = tail_ = block;
    blockCount_ = 1;
    tree_.Clear();
    treeMode_ = false;
    return VaSuccess;
}

bool VaRangeHeap::LinkAfter(VaFreeRange* block, VaFreeRange* added) {
    // The insert goes first because it is the step that can fail; the caller can then simply
    // delete the unlinked record.
    if (treeMode_ && !TreeInsert(added)) {
        return false;
    }
    added->prev = block;
    added->next = block->next;
    if (block->next != nullptr) {
        block->next->prev = added;
    } else {
        tail_ = added;
    }
    block->next = added;
    ++blockCount_;
    return true;
}

// A null next means the end of the list, which also covers an empty list, where added becomes both
// head and tail.
bool VaRangeHeap::LinkBefore(VaFreeRange* next, VaFreeRange* added) {
    if (treeMode_ && !TreeInsert(added)) {
        return false;
    }
    if (next == nullptr) {
        added->prev = tail_;
        added->next = nullptr;
        if (tail_ != nullptr) {
            tail_->next = added;
        } else {
            head_ = added;
        }
        tail_ = added;
    } else {
        added->next = next;
        added->prev = next->prev;
        if (next->prev != nullptr) {
            next->prev->next = added;
        } else {
            head_ = added;
        }
        next->prev = added;
    }
    ++blockCount_;
    return true;
}

void VaRangeHeap::SetBlock(VaFreeRange* block, uint64_t start, uint64_t size) {
    // Blocks never overlap, so a block changed in place keeps its place in
    // the address order; only the tree's copy of the range follows.
    block->start = start;
    block->size = size;
    if (block->node != nullptr) {
        tree_.Move(block->node, start, LastByte(start, size));
    }
}

void VaRangeHeap::Unlink(VaFreeRange* block) {
    (block->prev != nullptr ? block->prev->next : head_) = block->next;
    (block->next != nullptr ? block->next->prev : tail_) = block->prev;
    --blockCount_;
}

void VaRangeHeap::RemoveBlock(VaFreeRange* block) {
    Unlink(block);
    // The record still holds its node pointer here; deleting the record first would lose it.
    if (treeMode_) {
        TreeRemove(block);
    }
    VaFreeRange::Delete(block);
}

// Uses size as given, without rounding, and divides by alignment, which must not be zero.
// VaOutOfRecords answers both a search without a fit and a record that could not be made; out is
// left unwritten in either case.
VaResult VaRangeHeap::AllocateFirstFit(uint64_t size, uint64_t alignment, VaRange* out) {
    for (VaFreeRange* block = head_; block != nullptr; block = block->next) {
        if (block->size < size) {
            continue;
        }
        const uint64_t r = block->start % alignment;
        if (r == 0) {
            *out = {block->start, size};
            SetBlock(block, block->start + size, block->size - size);
            if (block->size == 0) {
                RemoveBlock(block);
            }
        } else {
            // The gap up to the next aligned address stays free in this block. With a block at
            // 0x1000 of 0x8000 bytes, alignment 0x4000 and size 0x2000, pad is 0x3000: the range
            // is 0x4000 to 0x6000, the block keeps 0x3000 bytes and a tail of 0x3000 starts at
            // 0x6000.
            const uint64_t pad = alignment - r;
            if (pad + size > block->size) {
                continue;
            }
            if (pad + size < block->size) {
                // The tail is made and linked before the block shrinks, so a failure returns with
                // the free space unchanged.
                VaFreeRange* tail = VaFreeRange::Create(userData_, block->start + pad + size, block->size - pad - size);
                if (tail == nullptr) {
                    return VaOutOfRecords;
                }
                if (!LinkAfter(block, tail)) {
                    VaFreeRange::Delete(tail);
                    return VaOutOfRecords;
                }
            }
            SetBlock(block, block->start, pad);
            *out = {block->start + pad, size};
        }
        freeBytes_ -= size;
        ++allocationCount_;
        return VaSuccess;
    }
    return VaOutOfRecords;
}

// Widens the request to whole granules: address 0x12345 with size 0x1000 becomes 0x12000 to
// 0x14000, and out reports that 0x2000 byte range. A heap with no free block answers
// VaOutOfRecords, while a search that finds no room answers VaRangeNotFree.
VaResult VaRangeHeap::AllocateAt(uint64_t address, uint64_t size, bool moveUp, VaRange* out) {
    if (head_ == nullptr) {
        return VaOutOfRecords;
    }
    uint64_t start = AlignDown(address, granularity_);
    uint64_t end = address + size == 0 ? granularity_ : AlignUp(address + size, granularity_);
    uint64_t length = end - start;
    for (VaFreeRange* block = head_; block != nullptr; block = block->next) {
        // Blocks come in rising order, so the request slides up to the lowest later block that is
        // large enough. The length is worked out again from size because the new start may need
        // fewer granules: the 0x2000 bytes above shrink to 0x1000 at 0x20000.
        if (moveUp && block->start > start && block->size >= length) {
            start = block->start;
            end = AlignUp(block->start + size, granularity_);
            length = end - start;
        }
        if (start < block->start || start + length > block->start + block->size) {
            continue;
        }
        if (start == block->start) {
            SetBlock(block, block->start + length, block->size - length);
            if (block->size == 0) {
                RemoveBlock(block);
            }
        } else {
            // The range starts inside the block, so the block keeps the front part and any rest
            // becomes a record of its own.
            const uint64_t front = start - block->start;
            const uint64_t rest = block->size - front - length;
            if (rest > 0) {
                VaFreeRange* tail = VaFreeRange::Create(userData_, start + length, rest);
                if (tail == nullptr) {
                    return VaOutOfRecords;
                }
                if (!LinkAfter(block, tail)) {
                    VaFreeRange::Delete(tail);
                    return VaOutOfRecords;
                }
            }
            SetBlock(block, block->start, front);
        }
        *out = {start, length};
        freeBytes_ -= length;
        ++allocationCount_;
        return VaSuccess;
    }
    return VaRangeNotFree;
}

// Start and size are rounded separately, so the range should be given back in the form the
// allocation reported, not as first requested.
VaResult VaRangeHeap::Free(uint64_t address, uint64_t size) {
    if (size == 0 || address < base_ || address >= base_ + size_ || address + size - 1 > base_ + size_ - 1 ||
        address + size < address) {
        return VaBadRange;
    }
    const uint64_t start = AlignDown(address, granularity_);
    const uint64_t length = AlignUp(size, granularity_);
    VaResult result;
    if (treeMode_) {
        result = FreeByTree(start, length);
    } else {
        result = FreeByList(start, length);
        // The switch is tried after a list free, once the block count is known. Tree mode then
        // lasts until Init or ReleaseAll, even if the count drops again.
        if (result == VaSuccess && blockCount_ >= TreeThreshold) {
            EnterTreeMode();
        }
    }
    if (result == VaSuccess) {
        freeBytes_ += length;
        // A range given back in pieces lowers the count once per piece; the test keeps it from
        // wrapping below zero.
        if (allocationCount_ > 0) {
            --allocationCount_;
        }
    }
    return result;
}

namespace {

// True when the range is already free in this block, which is how a double free is caught. A
// missing neighbour contains nothing.
bool Contains(const VaFreeRange* b, uint64_t start, uint64_t length) {
    return b != nullptr && b->start <= start && start + length <= b->start + b->size;
}

} // namespace

VaResult VaRangeHeap::FreeByList(uint64_t start, uint64_t length) {
    VaFreeRange* prev = nullptr;
    VaFreeRange* next = nullptr;
    if (blockCount_ >= 2) {
        // Starts from the end that is likely nearer: with head at 0x10000 and tail at 0x90000 the
        // midpoint is 0x50000, and lower addresses walk forward from the head.
        if (start < (head_->start + tail_->start) / 2) {
            for (VaFreeRange* b = head_; b != nullptr; b = b->next) {
                if (Contains(b, start, length)) {
                    return VaBadRange;
                }
                if (b->start > start) {
                    next = b;
                    break;
                }
                prev = b;
            }
        } else {
            for (VaFreeRange* b = tail_; b != nullptr; b = b->prev) {
                if (Contains(b, start, length)) {
                    return VaBadRange;
                }
                if (b->start < start) {
                    prev = b;
                    break;
                }
                next = b;
            }
        }
    } else if (blockCount_ == 1) {
        if (Contains(head_, start, length)) {
            return VaBadRange;
        }
        (start < head_->start ? next : prev) = head_;
    }
    return Coalesce(prev, next, start, length);
}

VaResult VaRangeHeap::FreeByTree(uint64_t start, uint64_t length) {
    VaFreeRange* prev = nullptr;
    VaFreeRange* next = nullptr;
    VaFreeRange* last = nullptr;
    // The descent ends at the block just below or just above start, and the list link supplies the
    // other side. With blocks at 0x1000, 0x5000 (root) and 0x9000, a free at 0x6000 ends on
    // 0x9000, whose prev is 0x5000.
    for (const ::Platform::TreeMap::Node* n = tree_.Root(); n != tree_.Nil();) {
        last = reinterpret_cast<VaFreeRange*>(static_cast<uintptr_t>(n->value));
        n = n->start > start ? n->left : n->right;
    }
    if (last != nullptr) {
        if (last->start > start) {
            next = last;
            prev = last->prev;
        } else {
            prev = last;
            next = last->next;
        }
    }
    if (Contains(prev, start, length) || Contains(next, start, length)) {
        return VaBadRange;
    }
    return Coalesce(prev, next, start, length);
}

// Needs memory only when the range touches neither neighbour, so merging frees cannot fail.
VaResult VaRangeHeap::Coalesce(VaFreeRange* prev, VaFreeRange* next, uint64_t start, uint64_t length) {
    if (prev != nullptr && prev->start + prev->size == start) {
        uint64_t size = prev->size + length;
        // Fills the hole between two blocks: prev 0x1000 to 0x2000, freed 0x2000 to 0x3000 and
        // next 0x3000 to 0x5000 become one block of 0x4000 bytes. The size of next is read before
        // its record is deleted.
        if (next != nullptr && prev->start + size == next->start) {
            size += next->size;
            RemoveBlock(next);
        }
        SetBlock(prev, prev->start, size);
        return VaSuccess;
    }
    if (next != nullptr && start + length == next->start) {
        SetBlock(next, start, next->size + length);
        return VaSuccess;
    }
    VaFreeRange* added = VaFreeRange::Create(userData_, start, length);
    if (added == nullptr) {
        return VaOutOfRecords;
    }
    if (!LinkBefore(next, added)) {
        VaFreeRange::Delete(added);
        return VaOutOfRecords;
    }
    return VaSuccess;
}

// Leaves base_ and size_ in place, and the manager reads them afterwards to give a section's range
// back.
void VaRangeHeap::ReleaseAll() {
    // The tree goes first: its nodes would otherwise outlive the records
    // and a later Init would build on them.
    tree_.Clear();
    treeMode_ = false;
    for (VaFreeRange* b = tail_; b != nullptr;) {
        VaFreeRange* prev = b->prev;
        VaFreeRange::Delete(b);
        b = prev;
    }
    head_ = tail_ = nullptr;
    blockCount_ = 0;
}

// ---- Tree of the records, by start address ----

bool VaRangeHeap::TreeInsert(VaFreeRange* block) {
    block->node = tree_.Insert(block->start, LastByte(block->start, block->size), reinterpret_cast<uintptr_t>(block));
    return block->node != nullptr;
}

void VaRangeHeap::TreeRemove(VaFreeRange* block) {
    tree_.Erase(block->node);
    block->node = nullptr;
}

// Sets treeMode_ last, once every block has a node, because the mode makes later frees rely on the
// tree alone for the search.
void VaRangeHeap::EnterTreeMode() {
    for (VaFreeRange* b = head_; b != nullptr; b = b->next) {
        if (!TreeInsert(b)) {
            // The list alone still answers every call; try again on a later free.
            tree_.Clear();
            // SetBlock looks at node, not at treeMode_, so a pointer left over from the cleared
            // tree would be passed to Move.
            for (VaFreeRange* c = head_; c != nullptr; c = c->next) {
                c->node = nullptr;
            }
            return;
        }
    }
    treeMode_ = true;
}

} // namespace Wddm
