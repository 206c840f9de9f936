#pragma once
// A library context: the caller's allocation callback and the machine it
// sees, as read at creation or at the last refresh.
#include <set>
#include <utility>

#include "MachineModel.h"
#include "oxl/oxl.h"

#define OXL_EXPORT extern "C" __attribute__((visibility("default")))

namespace oxl {

struct Context {
    OXL_MAIN_MALLOC_CALLBACK alloc = nullptr;
    MachineModel model;
    // (adapter index, video source) pairs whose frame metrics run.
    std::set<std::pair<int, int>> frameMetrics;
};

// The context behind a handle; null for a handle this library did not make
// or has destroyed.
Context* Checked(void* handle);

// The context and the GPU behind an adapter index, or the error to answer:
// OXL_ERR for a handle this library did not make, an invalid adapter index
// for an index out of range.
int ResolveAdapter(void* handle, int adapterIndex, const Gpu** gpu, Context** context = nullptr);

// An array of count records of type T through the caller's allocator,
// zero-filled; null when count is 0 or the allocation fails.
template <typename T> T* AllocArray(const Context* c, size_t count);

} // namespace oxl

#include <cstring>

template <typename T> T* oxl::AllocArray(const Context* c, size_t count) {
    if (count == 0) return nullptr;
    void* block = c->alloc(static_cast<int>(sizeof(T) * count));
    if (block) std::memset(block, 0, sizeof(T) * count);
    return static_cast<T*>(block);
}
