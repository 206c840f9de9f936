/*
 * A double-ended queue kept as a linked chain of fixed-size blocks, in which pushes fill a block
 * towards its outer edge and pops drain it from there. A block is added when the end being pushed
 * has no slot left, and is unlinked as soon as its last item is popped, so a linked block holds at
 * least one item between calls. Callers check IsEmpty before reading or popping, and the class
 * does no locking.
 */
#pragma once
#include "core/AllocCallbacks.h"
#include "core/Result.h"

#include <cstdint>
#include <type_traits>

namespace Platform {

// Block deque of trivially copyable records, BlockSize per block. One emptied
// block is kept as a spare so a queue that drains and refills does not churn
// the allocator; further emptied blocks are freed at once.
template <typename T, uint32_t BlockSize> class Deque {
    // Items are assigned into raw block storage and dropped without a destructor call, which needs
    // a trivially copyable type.
    static_assert(std::is_trivially_copyable_v<T>);

    struct Block {
        Block* prev;
        Block* next;
        // Live items occupy the slots from first up to, but not including, end.
        uint32_t first;
        uint32_t end;
        T items[BlockSize];
    };

public:
    explicit Deque(const AllocCallbacks* callbacks) : callbacks_(callbacks) {}
    Deque(const Deque&) = delete;
    Deque& operator=(const Deque&) = delete;
    ~Deque() { FreeAll(); }

    bool IsEmpty() const { return count_ == 0; }
    uint64_t Count() const { return count_; }

    Result PushBack(const T& value) {
        if (back_ == nullptr || back_->end == BlockSize) {
            // Nothing has changed yet when this fails, so the queue stays intact.
            Block* b = NewBlock();
            if (b == nullptr) {
                return ErrorOutOfMemory;
            }
            b->first = b->end = 0;
            b->prev = back_;
            if (back_ != nullptr) {
                back_->next = b;
            } else {
                front_ = b;
            }
            back_ = b;
        }
        back_->items[back_->end++] = value;
        ++count_;
        return Success;
    }

    Result PushFront(const T& value) {
        if (front_ == nullptr || front_->first == 0) {
            Block* b = NewBlock();
            if (b == nullptr) {
                return ErrorOutOfMemory;
            }
            // A front block fills downwards. With BlockSize 4, first and end start at 4, the first
            // item goes into slot 3 and first becomes 3. A later PushBack sees end at 4 and opens
            // another block.
            b->first = b->end = BlockSize;
            b->next = front_;
            if (front_ != nullptr) {
                front_->prev = b;
            } else {
                back_ = b;
            }
            front_ = b;
        }
        front_->items[--front_->first] = value;
        ++count_;
        return Success;
    }

    // Front, Back and both pops need a non-empty queue; with no blocks they would go through a
    // null pointer.
    T& Front() { return front_->items[front_->first]; }
    T& Back() { return back_->items[back_->end - 1]; }

    T PopBack() {
        // The value is copied out before the block can be retired, since retiring may free it.
        T value = back_->items[--back_->end];
        --count_;
        if (back_->first == back_->end) {
            Block* empty = back_;
            back_ = empty->prev;
            if (back_ != nullptr) {
                back_->next = nullptr;
            } else {
                front_ = nullptr;
            }
            RetireBlock(empty);
        }
        return value;
    }

    T PopFront() {
        T value = front_->items[front_->first++];
        --count_;
        if (front_->first == front_->end) {
            Block* empty = front_;
            front_ = empty->next;
            if (front_ != nullptr) {
                front_->prev = nullptr;
            } else {
                back_ = nullptr;
            }
            RetireBlock(empty);
        }
        return value;
    }

    void FreeAll() {
        for (Block* b = front_; b != nullptr;) {
            Block* next = b->next;
            Release(*callbacks_, b);
            b = next;
        }
        Release(*callbacks_, spare_);
        front_ = back_ = spare_ = nullptr;
        count_ = 0;
    }

private:
    Block* NewBlock() {
        Block* b = spare_;
        if (b != nullptr) {
            spare_ = nullptr;
        } else {
            b = static_cast<Block*>(Allocate(*callbacks_, sizeof(Block), 8, AllocInternal));
            if (b == nullptr) {
                return nullptr;
            }
        }
        // A spare block still carries links from its earlier use. The caller sets first and end,
        // which differ for the two directions.
        b->prev = b->next = nullptr;
        return b;
    }

    void RetireBlock(Block* b) {
        if (spare_ == nullptr) {
            spare_ = b;
        } else {
            Release(*callbacks_, b);
        }
    }

    const AllocCallbacks* callbacks_;
    Block* front_ = nullptr;
    Block* back_ = nullptr;
    Block* spare_ = nullptr;
    uint64_t count_ = 0;
};

} // namespace Platform
