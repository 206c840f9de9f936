#pragma once

#include "ArenaVector.h"

#include <cstdint>

namespace sc {

// Append-only array carved from an arena in chunks of a fixed size. Growth
// copies nothing and never asks for one large block: a walk that records a
// million entries takes them chunk by chunk from the arena's blocks instead
// of leaving every smaller copy behind in fresh memory.
template <class T, uint32_t kChunkShift = 10> class ArenaChunkedVector {
    static_assert(std::is_trivially_copyable_v<T>, "arena vectors hold plain data");

public:
    static constexpr uint32_t kChunkSize = 1u << kChunkShift;

    explicit ArenaChunkedVector(Arena* arena) : arena_(arena), chunks_(arena) {}

    uint32_t Size() const { return size_; }

    void PushBack(const T& value) {
        if ((size_ & (kChunkSize - 1)) == 0 && (size_ >> kChunkShift) == chunks_.Size())
            chunks_.PushBack(static_cast<T*>(arena_->Alloc(sizeof(T) * kChunkSize)));
        chunks_.At(size_ >> kChunkShift)[size_ & (kChunkSize - 1)] = value;
        ++size_;
    }

    // Bounds-free access to an element already pushed.
    const T& At(uint32_t i) const { return chunks_.At(i >> kChunkShift)[i & (kChunkSize - 1)]; }
    T& At(uint32_t i) { return chunks_.At(i >> kChunkShift)[i & (kChunkSize - 1)]; }

private:
    Arena* arena_;
    ArenaVector<T*> chunks_;
    uint32_t size_ = 0;
};

} // namespace sc
