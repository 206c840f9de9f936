#pragma once

#include "Arena.h"

#include <cstddef>

namespace sc {

// Standard allocator over an arena, for node-based containers whose nodes
// live as long as the arena: deallocation gives nothing back.
template <class T> class ArenaAllocator {
public:
    using value_type = T;

    explicit ArenaAllocator(Arena* arena) : arena_(arena) {}
    template <class U> ArenaAllocator(const ArenaAllocator<U>& other) : arena_(other.GetArena()) {}

    T* allocate(size_t n) { return static_cast<T*>(arena_->Alloc(n * sizeof(T))); }
    void deallocate(T*, size_t) {}

    Arena* GetArena() const { return arena_; }

    template <class U> bool operator==(const ArenaAllocator<U>& other) const { return arena_ == other.GetArena(); }
    template <class U> bool operator!=(const ArenaAllocator<U>& other) const { return arena_ != other.GetArena(); }

private:
    Arena* arena_;
};

} // namespace sc
