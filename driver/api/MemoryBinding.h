#pragma once
#include "core/Image.h"
#include "core/QueryPool.h"
#include "gr/GrApi.h"

#include <cstdint>

namespace Gr {

class GpuMemory;

// Where a bindable object's memory is, set only through BindObjectMemory.
// The memory keeps every binding that names it in a list, so that freeing
// it first unbinds those objects: an image must never go on naming memory
// that is gone (a later query would answer a dead handle, and recording
// would reach freed memory).
struct ObjectMemoryBinding {
    GpuMemory* memory = nullptr;
    GR_GPU_MEMORY handle = nullptr;
    uint64_t offset = 0;
    // What the memory unbinds when it goes first (the platform object and
    // how it is bound anew), and whom it tells.
    void* platform = nullptr;
    Platform::Result (*rebind)(void* platform, Platform::IGpuMemory* memory, uint64_t offset) = nullptr;
    void (*unbound)(void* owner) = nullptr;
    void* owner = nullptr;
    ObjectMemoryBinding* prev = nullptr;
    ObjectMemoryBinding* next = nullptr;
};

class Object;

// Binds (memory null: unbinds) a platform image (through the debug layers) at an offset its
// requirements allow; the record changes only when the platform agreed.
GR_RESULT BindObjectMemory(ObjectMemoryBinding* binding, const Object* object, Platform::IImage* platform,
                           GpuMemory* memory, GR_GPU_MEMORY handle, uint64_t offset);
// The same for a platform query pool.
GR_RESULT BindObjectMemory(ObjectMemoryBinding* binding, const Object* object, Platform::IQueryPool* platform,
                           GpuMemory* memory, GR_GPU_MEMORY handle, uint64_t offset);

// The bound object goes: its memory forgets the binding.
void ReleaseObjectMemory(ObjectMemoryBinding* binding);

// The memory goes: every object still bound to it is unbound, its record
// cleared. `head` is the memory's list, emptied.
void UnbindAllFromMemory(ObjectMemoryBinding** head);

} // namespace Gr
