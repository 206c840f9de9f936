#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace Platform {

using AllocFunc = void* (*)(void* userData, uint64_t size, uint64_t alignment, uint32_t kind);
using FreeFunc = void (*)(void* userData, void* memory);

// What an allocation is for; clients may place the kinds in different heaps.
enum AllocKind : uint32_t {
    AllocObject = 0x80000000,
    AllocInternal = 0x80000001,
    AllocTemp = 0x80000002,
    AllocPlatformChain = 0x2E01,
};

struct AllocCallbacks {
    void* userData;
    AllocFunc alloc;
    FreeFunc free;
};

// The defaults when a client gives no callbacks: aligned blocks from jemalloc.
void* DefaultAlloc(void* userData, uint64_t size, uint64_t alignment, uint32_t kind);
void DefaultFree(void* userData, void* memory);
AllocCallbacks DefaultAllocCallbacks();

inline void* Allocate(const AllocCallbacks& cb, uint64_t size, uint64_t alignment, uint32_t kind) {
    return cb.alloc(cb.userData, size, alignment, kind);
}

inline void* AllocateZeroed(const AllocCallbacks& cb, uint64_t size, uint64_t alignment, uint32_t kind) {
    void* p = cb.alloc(cb.userData, size, alignment, kind);
    if (p != nullptr) {
        __builtin_memset(p, 0, size);
    }
    return p;
}

inline void Release(const AllocCallbacks& cb, void* memory) {
    if (memory != nullptr) {
        cb.free(cb.userData, memory);
    }
}

// Builds a T in memory from the callbacks; null when the memory is not there.
template <typename T, typename... Args> T* New(const AllocCallbacks& cb, uint32_t kind, Args&&... args) {
    void* p = Allocate(cb, sizeof(T), alignof(T) < 8 ? 8 : alignof(T), kind);
    return p == nullptr ? nullptr : new (p) T(std::forward<Args>(args)...);
}

template <typename T> void Delete(const AllocCallbacks& cb, T* object) {
    if (object != nullptr) {
        object->~T();
        cb.free(cb.userData, object);
    }
}

} // namespace Platform
