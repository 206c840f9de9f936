/*
 * Lets standard containers take their storage from an arena, whose pointer is the only state an
 * allocator holds and which the converting constructor carries over to another element type.
 */
#pragma once
#include "core/Arena.h"

#include <cstddef>

// Standard allocator over an arena: deallocation returns nothing, the arena
// reclaims everything at once.
template <typename T>
class ArenaAllocator {
public:
    using value_type = T;

    explicit ArenaAllocator(Arena* arena) : arena_(arena) {}
    template <typename U>
    ArenaAllocator(const ArenaAllocator<U>& other) : arena_(other.arena())
    {
    }

    T* allocate(std::size_t n) { return static_cast<T*>(arena_->Alloc(n * sizeof(T))); }
    void deallocate(T*, std::size_t) {}
    Arena* arena() const { return arena_; }

    template <typename U>
    bool operator==(const ArenaAllocator<U>& other) const
    {
        // Allocators over one arena compare equal whatever their element types, so containers
        // sharing it may exchange storage.
        return arena_ == other.arena();
    }
    template <typename U>
    bool operator!=(const ArenaAllocator<U>& other) const
    {
        return arena_ != other.arena();
    }

private:
    Arena* arena_;
};
