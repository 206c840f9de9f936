/*
 * Array in arena memory that stretches to cover whatever index is used, even for a read. Elements
 * start as zero bytes and move by memcpy, so T must be trivially copyable.
 */
#pragma once
// Minimal growable arena array for the machine-IR tests (see Arena.h).
#include "Arena.h"

#include <cstdint>
#include <cstring>

template <typename T>
class ArenaVector {
public:
    explicit ArenaVector(Arena* a) : arena(a)
    {
        data = static_cast<T*>(arena->Alloc(sizeof(T) * capacity));
        std::memset(static_cast<void*>(data), 0, sizeof(T) * capacity);
    }
    T& operator[](uint32_t i)
    {
        if (i >= capacity)
            return Grow(i);
        if (i >= size) {
            // Clears the slots newly taken in, up to and including i.
            std::memset(static_cast<void*>(data + size), 0, sizeof(T) * (i + 1 - size));
            size = i + 1;
        }
        return data[i];
    }
    // The argument may be an element of this array, since Grow leaves the old storage intact in
    // the arena.
    void PushBack(const T& v)
    {
        if (size < capacity)
            data[size++] = v;
        else
            Grow(size) = v;
    }
    T& Grow(uint32_t i)
    {
        // Doubles until i fits: from 2, index 5 gives 8.
        uint32_t cap = capacity;
        while (cap <= i)
            cap *= 2;
        T* fresh = static_cast<T*>(arena->Alloc(sizeof(T) * cap));
        std::memset(static_cast<void*>(fresh), 0, sizeof(T) * cap);
        std::memcpy(static_cast<void*>(fresh), data, sizeof(T) * size);
        data = fresh;
        capacity = cap;
        if (size < i + 1)
            size = i + 1;
        return data[i];
    }

    uint32_t capacity = 2;
    uint32_t size = 0;
    T* data = nullptr;
    Arena* arena = nullptr;
    bool zeroFill = false;
};
