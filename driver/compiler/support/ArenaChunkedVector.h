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

    // The last chunk is kept at hand: a push looks up no chunk.
    void PushBack(const T& value) {
        const uint32_t offset = size_ & (kChunkSize - 1);
        if (offset == 0) {
            last_ = static_cast<T*>(arena_->Alloc(sizeof(T) * kChunkSize));
            chunks_.PushBack(last_);
        }
        last_[offset] = value;
        ++size_;
    }

    // Calls `visit` with each element in order, a chunk at a time.
    template <class Visit> void ForEach(Visit visit) const {
        for (uint32_t c = 0; c < chunks_.Size(); ++c) {
            const T* chunk = chunks_.At(c);
            const uint32_t end = c + 1 < chunks_.Size() ? kChunkSize : size_ - (c << kChunkShift);
            for (uint32_t i = 0; i < end; ++i) visit(chunk[i]);
        }
    }

    // Bounds-free access to an element already pushed.
    const T& At(uint32_t i) const { return chunks_.At(i >> kChunkShift)[i & (kChunkSize - 1)]; }
    T& At(uint32_t i) { return chunks_.At(i >> kChunkShift)[i & (kChunkSize - 1)]; }

private:
    Arena* arena_;
    ArenaVector<T*> chunks_;
    T* last_ = nullptr;
    uint32_t size_ = 0;
};

} // namespace sc
