#include "wddm/VaRangeHeap.h"

#include <cstdlib>
#include <new>

namespace Wddm {

namespace {

void* DefaultAlloc(void*, size_t size) { return std::malloc(size); }
void DefaultFree(void*, void* memory) { std::free(memory); }

VaAllocHooks g_hooks = {&DefaultAlloc, &DefaultFree};

uint64_t AlignDown(uint64_t v, uint64_t a) { return v / a * a; }
uint64_t AlignUp(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

} // namespace

void SetVaAllocHooks(const VaAllocHooks& hooks) { g_hooks = hooks; }
const VaAllocHooks& GetVaAllocHooks() { return g_hooks; }

VaFreeRange::VaFreeRange(void* user, uint64_t s, uint64_t sz) : userData(user), start(s), size(sz) {}

VaFreeRange* VaFreeRange::Create(void* userData, uint64_t start, uint64_t size) {
    void* memory = g_hooks.alloc(userData, sizeof(VaFreeRange));
    return memory == nullptr ? nullptr : new (memory) VaFreeRange(userData, start, size);
}

void VaFreeRange::Delete(VaFreeRange* range) {
    void* user = range->userData;
    range->~VaFreeRange();
    g_hooks.free(user, range);
}

VaRangeHeap::VaRangeHeap(void* userData) : userData_(userData), sentinel_(userData, 0, 0), root_(&sentinel_) {
    sentinel_.left = sentinel_.right = sentinel_.parent = &sentinel_;
}

VaResult VaRangeHeap::Init(uint64_t base, uint64_t size) {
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
    treeMode_ = false;
    return VaSuccess;
}

void VaRangeHeap::LinkAfter(VaFreeRange* block, VaFreeRange* added) {
    added->prev = block;
    added->next = block->next;
    if (block->next != nullptr) {
        block->next->prev = added;
    } else {
        tail_ = added;
    }
    block->next = added;
    ++blockCount_;
    if (treeMode_) {
        TreeInsert(added);
    }
}

void VaRangeHeap::LinkBefore(VaFreeRange* next, VaFreeRange* added) {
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
    if (treeMode_) {
        TreeInsert(added);
    }
}

void VaRangeHeap::Unlink(VaFreeRange* block) {
    (block->prev != nullptr ? block->prev->next : head_) = block->next;
    (block->next != nullptr ? block->next->prev : tail_) = block->prev;
    --blockCount_;
}

void VaRangeHeap::RemoveBlock(VaFreeRange* block) {
    Unlink(block);
    if (treeMode_) {
        TreeRemove(block);
    }
    VaFreeRange::Delete(block);
}

VaResult VaRangeHeap::AllocateFirstFit(uint64_t size, uint64_t alignment, VaRange* out) {
    for (VaFreeRange* block = head_; block != nullptr; block = block->next) {
        if (block->size < size) {
            continue;
        }
        const uint64_t r = block->start % alignment;
        if (r == 0) {
            *out = {block->start, size};
            block->start += size;
            block->size -= size;
            if (block->size == 0) {
                RemoveBlock(block);
            }
        } else {
            const uint64_t pad = alignment - r;
            if (pad + size > block->size) {
                continue;
            }
            if (pad + size < block->size) {
                VaFreeRange* tail = VaFreeRange::Create(userData_, block->start + pad + size, block->size - pad - size);
                if (tail == nullptr) {
                    return VaOutOfRecords;
                }
                LinkAfter(block, tail);
            }
            block->size = pad;
            *out = {block->start + pad, size};
        }
        freeBytes_ -= size;
        ++allocationCount_;
        return VaSuccess;
    }
    return VaOutOfRecords;
}

VaResult VaRangeHeap::AllocateAt(uint64_t address, uint64_t size, bool moveUp, VaRange* out) {
    if (head_ == nullptr) {
        return VaOutOfRecords;
    }
    uint64_t start = AlignDown(address, granularity_);
    uint64_t end = address + size == 0 ? granularity_ : AlignUp(address + size, granularity_);
    uint64_t length = end - start;
    for (VaFreeRange* block = head_; block != nullptr; block = block->next) {
        if (moveUp && block->start > start && block->size >= length) {
            start = block->start;
            end = AlignUp(block->start + size, granularity_);
            length = end - start;
        }
        if (start < block->start || start + length > block->start + block->size) {
            continue;
        }
        if (start == block->start) {
            block->start += length;
            block->size -= length;
            if (block->size == 0) {
                RemoveBlock(block);
            }
        } else {
            const uint64_t front = start - block->start;
            const uint64_t rest = block->size - front - length;
            if (rest > 0) {
                VaFreeRange* tail = VaFreeRange::Create(userData_, start + length, rest);
                if (tail == nullptr) {
                    return VaOutOfRecords;
                }
                LinkAfter(block, tail);
            }
            block->size = front;
        }
        *out = {start, length};
        freeBytes_ -= length;
        ++allocationCount_;
        return VaSuccess;
    }
    return VaRangeNotFree;
}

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
        if (result == VaSuccess && blockCount_ >= TreeThreshold) {
            for (VaFreeRange* b = head_; b != nullptr; b = b->next) {
                TreeInsert(b);
            }
            treeMode_ = true;
        }
    }
    if (result == VaSuccess) {
        freeBytes_ += length;
        if (allocationCount_ > 0) {
            --allocationCount_;
        }
    }
    return result;
}

namespace {

bool Contains(const VaFreeRange* b, uint64_t start, uint64_t length) {
    return b != nullptr && b->start <= start && start + length <= b->start + b->size;
}

} // namespace

VaResult VaRangeHeap::FreeByList(uint64_t start, uint64_t length) {
    VaFreeRange* prev = nullptr;
    VaFreeRange* next = nullptr;
    if (blockCount_ >= 2) {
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
    for (VaFreeRange* n = root_; n != &sentinel_;) {
        last = n;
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

VaResult VaRangeHeap::Coalesce(VaFreeRange* prev, VaFreeRange* next, uint64_t start, uint64_t length) {
    if (prev != nullptr && prev->start + prev->size == start) {
        prev->size += length;
        if (next != nullptr && prev->start + prev->size == next->start) {
            prev->size += next->size;
            RemoveBlock(next);
        }
        return VaSuccess;
    }
    if (next != nullptr && start + length == next->start) {
        next->start = start;
        next->size += length;
        return VaSuccess;
    }
    VaFreeRange* added = VaFreeRange::Create(userData_, start, length);
    if (added == nullptr) {
        return VaOutOfRecords;
    }
    LinkBefore(next, added);
    return VaSuccess;
}

void VaRangeHeap::ReleaseAll() {
    for (VaFreeRange* b = tail_; b != nullptr;) {
        VaFreeRange* prev = b->prev;
        VaFreeRange::Delete(b);
        b = prev;
    }
    head_ = tail_ = nullptr;
    blockCount_ = 0;
}

// ---- Red-black tree (sentinel for every absent child and the root's parent) ----

void VaRangeHeap::RotateLeft(VaFreeRange* x) {
    VaFreeRange* y = x->right;
    x->right = y->left;
    if (y->left != &sentinel_) {
        y->left->parent = x;
    }
    y->parent = x->parent;
    if (x->parent == &sentinel_) {
        root_ = y;
    } else if (x == x->parent->left) {
        x->parent->left = y;
    } else {
        x->parent->right = y;
    }
    y->left = x;
    x->parent = y;
}

void VaRangeHeap::RotateRight(VaFreeRange* x) {
    VaFreeRange* y = x->left;
    x->left = y->right;
    if (y->right != &sentinel_) {
        y->right->parent = x;
    }
    y->parent = x->parent;
    if (x->parent == &sentinel_) {
        root_ = y;
    } else if (x == x->parent->right) {
        x->parent->right = y;
    } else {
        x->parent->left = y;
    }
    y->right = x;
    x->parent = y;
}

void VaRangeHeap::TreeInsert(VaFreeRange* z) {
    VaFreeRange* y = &sentinel_;
    for (VaFreeRange* x = root_; x != &sentinel_;) {
        y = x;
        x = x->start > z->start ? x->left : x->right;
    }
    z->parent = y;
    if (y == &sentinel_) {
        root_ = z;
    } else if (y->start > z->start) {
        y->left = z;
    } else {
        y->right = z;
    }
    z->left = z->right = &sentinel_;
    z->red = 1;
    while (z->parent->red) {
        VaFreeRange* gp = z->parent->parent;
        if (z->parent == gp->left) {
            VaFreeRange* uncle = gp->right;
            if (uncle->red) {
                z->parent->red = 0;
                uncle->red = 0;
                gp->red = 1;
                z = gp;
            } else {
                if (z == z->parent->right) {
                    z = z->parent;
                    RotateLeft(z);
                }
                z->parent->red = 0;
                z->parent->parent->red = 1;
                RotateRight(z->parent->parent);
            }
        } else {
            VaFreeRange* uncle = gp->left;
            if (uncle->red) {
                z->parent->red = 0;
                uncle->red = 0;
                gp->red = 1;
                z = gp;
            } else {
                if (z == z->parent->left) {
                    z = z->parent;
                    RotateRight(z);
                }
                z->parent->red = 0;
                z->parent->parent->red = 1;
                RotateLeft(z->parent->parent);
            }
        }
    }
    root_->red = 0;
    sentinel_.red = 0;
    ++treeCount_;
}

void VaRangeHeap::Transplant(VaFreeRange* u, VaFreeRange* v) {
    if (u->parent == &sentinel_) {
        root_ = v;
    } else if (u == u->parent->left) {
        u->parent->left = v;
    } else {
        u->parent->right = v;
    }
    v->parent = u->parent;
}

void VaRangeHeap::TreeRemove(VaFreeRange* z) {
    // The successor takes z's place by relinking, never by copying: records
    // are list members too.
    VaFreeRange* y = z;
    uint32_t yRed = y->red;
    VaFreeRange* x;
    if (z->left == &sentinel_) {
        x = z->right;
        Transplant(z, z->right);
    } else if (z->right == &sentinel_) {
        x = z->left;
        Transplant(z, z->left);
    } else {
        y = z->right;
        while (y->left != &sentinel_) {
            y = y->left;
        }
        yRed = y->red;
        x = y->right;
        if (y->parent == z) {
            x->parent = y;
        } else {
            Transplant(y, y->right);
            y->right = z->right;
            y->right->parent = y;
        }
        Transplant(z, y);
        y->left = z->left;
        y->left->parent = y;
        y->red = z->red;
    }
    if (!yRed) {
        while (x != root_ && !x->red) {
            if (x == x->parent->left) {
                VaFreeRange* w = x->parent->right;
                if (w->red) {
                    w->red = 0;
                    x->parent->red = 1;
                    RotateLeft(x->parent);
                    w = x->parent->right;
                }
                if (!w->left->red && !w->right->red) {
                    w->red = 1;
                    x = x->parent;
                } else {
                    if (!w->right->red) {
                        w->left->red = 0;
                        w->red = 1;
                        RotateRight(w);
                        w = x->parent->right;
                    }
                    w->red = x->parent->red;
                    x->parent->red = 0;
                    w->right->red = 0;
                    RotateLeft(x->parent);
                    x = root_;
                }
            } else {
                VaFreeRange* w = x->parent->left;
                if (w->red) {
                    w->red = 0;
                    x->parent->red = 1;
                    RotateRight(x->parent);
                    w = x->parent->left;
                }
                if (!w->right->red && !w->left->red) {
                    w->red = 1;
                    x = x->parent;
                } else {
                    if (!w->left->red) {
                        w->right->red = 0;
                        w->red = 1;
                        RotateLeft(w);
                        w = x->parent->left;
                    }
                    w->red = x->parent->red;
                    x->parent->red = 0;
                    w->left->red = 0;
                    RotateRight(x->parent);
                    x = root_;
                }
            }
        }
        x->red = 0;
    }
    sentinel_.parent = &sentinel_;
    sentinel_.red = 0;
    --treeCount_;
}

} // namespace Wddm
