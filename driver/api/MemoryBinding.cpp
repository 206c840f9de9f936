/*
 * Binds images and query pools to GPU memory and keeps each memory's list of the bindings that
 * name it. A bind asks the platform object for its requirements, checks the range, lets the
 * platform bind, and then moves the record from the old memory's list to the new one's. Either
 * side may go first: a dying object takes itself off the list, while dying memory unbinds whatever
 * its list still holds. The lists are guarded by each memory's own binding lock.
 */
#include "api/MemoryBinding.h"

#include "api/GpuMemory.h"
#include "api/ObjectInfo.h"
#include "api/ResultCodes.h"

#include <mutex>

namespace Gr {

namespace {

// Both run under the memory's binding lock.
void Unlink(ObjectMemoryBinding* binding, ObjectMemoryBinding** head) {
    // The head moves only when it is this very binding, so unlinking a record that is in no list
    // (no neighbours, not the head) changes nothing.
    if (binding->prev != nullptr) {
        binding->prev->next = binding->next;
    } else if (*head == binding) {
        *head = binding->next;
    }
    if (binding->next != nullptr) {
        binding->next->prev = binding->prev;
    }
    binding->prev = nullptr;
    binding->next = nullptr;
}

void Link(ObjectMemoryBinding* binding, ObjectMemoryBinding** head) {
    binding->prev = nullptr;
    binding->next = *head;
    if (*head != nullptr) {
        (*head)->prev = binding;
    }
    *head = binding;
}

void Forget(ObjectMemoryBinding* binding) {
    GpuMemory* old = binding->memory;
    if (old != nullptr) {
        std::lock_guard<std::recursive_mutex> hold(old->BindingLock());
        Unlink(binding, old->BoundObjects());
    }
}

// Binds through `rebind` once the memory is known to hold `size` bytes at
// the offset; the record changes only when the platform agreed.
GR_RESULT BindChecked(ObjectMemoryBinding* binding, const Object* object, void* platform,
                      Platform::Result (*rebind)(void*, Platform::IGpuMemory*, uint64_t), uint64_t size,
                      uint64_t alignment, GpuMemory* memory, GR_GPU_MEMORY handle, uint64_t offset) {
    if (memory != nullptr) {
        const GR_RESULT fits = CheckMemoryBinding(object, memory, offset, size, alignment);
        if (fits != GR_RESULT_SUCCESS) {
            return fits;
        }
    }
    // Null memory reaches the platform as a null pointer with offset 0, whatever offset the caller
    // gave, and the record stores the same below.
    const Platform::Result bound =
        rebind(platform, memory != nullptr ? memory->LayeredMemory() : nullptr, memory != nullptr ? offset : 0);
    if (Platform::IsError(bound)) {
        return ConvertPlatformResult(bound);
    }
    // Forget finds the old list through binding->memory, so it has to run before that field is
    // overwritten. It releases the old memory's lock before the new one's is taken, so this
    // function never holds both, and binding again to the same memory simply moves the record to
    // the front of its list.
    Forget(binding);
    binding->platform = platform;
    binding->rebind = rebind;
    binding->memory = memory;
    binding->handle = memory != nullptr ? handle : nullptr;
    binding->offset = memory != nullptr ? offset : 0;
    if (memory != nullptr) {
        std::lock_guard<std::recursive_mutex> hold(memory->BindingLock());
        Link(binding, memory->BoundObjects());
    }
    return GR_RESULT_SUCCESS;
}

// Images and query pools take the memory as the device handed it out,
// through every layer.
Platform::Result BindBelow(Platform::IImage* image, Platform::IGpuMemory* memory, uint64_t offset) {
    return image->BindGpuMemory(memory, offset);
}
Platform::Result BindBelow(Platform::IQueryPool* pool, Platform::IGpuMemory* memory, uint64_t offset) {
    return pool->BindGpuMemory(memory, offset);
}

// Any platform object with memory requirements and a bind of its own.
template <typename Requirements, typename P>
GR_RESULT BindPlatformObject(ObjectMemoryBinding* binding, const Object* object, P* platform, GpuMemory* memory,
                             GR_GPU_MEMORY handle, uint64_t offset) {
    Requirements req{};
    const Platform::Result got = platform->GetGpuMemoryRequirements(&req);
    if (Platform::IsError(got)) {
        return ConvertPlatformResult(got);
    }
    // The lambda captures nothing, so it converts to the plain function pointer the record keeps.
    // It casts the untyped pointer back to the P it came from, which lets UnbindAllFromMemory call
    // it later without knowing the kind of object.
    return BindChecked(
        binding, object, platform,
        [](void* below, Platform::IGpuMemory* memory, uint64_t at) {
            return BindBelow(static_cast<P*>(below), memory, at);
        },
        req.size, req.alignment, memory, handle, offset);
}

} // namespace

GR_RESULT BindObjectMemory(ObjectMemoryBinding* binding, const Object* object, Platform::IImage* platform,
                           GpuMemory* memory, GR_GPU_MEMORY handle, uint64_t offset) {
    return BindPlatformObject<Platform::GpuMemoryRequirements>(binding, object, platform, memory, handle, offset);
}

GR_RESULT BindObjectMemory(ObjectMemoryBinding* binding, const Object* object, Platform::IQueryPool* platform,
                           GpuMemory* memory, GR_GPU_MEMORY handle, uint64_t offset) {
    return BindPlatformObject<Platform::QueryPoolMemoryRequirements>(binding, object, platform, memory, handle, offset);
}

void ReleaseObjectMemory(ObjectMemoryBinding* binding) {
    // Only the list and the record change here; the platform is not asked to unbind.
    Forget(binding);
    binding->memory = nullptr;
    binding->handle = nullptr;
    binding->offset = 0;
}

void UnbindAllFromMemory(ObjectMemoryBinding** head) {
    while (*head != nullptr) {
        ObjectMemoryBinding* binding = *head;
        // Unlinking first makes the loop advance whatever the calls below do, and the head is read
        // anew each round. No lock is taken here, so the caller has to hold the memory's binding
        // lock.
        Unlink(binding, head);
        // Unbinding cannot be refused; the record is cleared whatever the
        // platform answers, as nothing it names is left.
        if (binding->platform != nullptr) {
            (void)binding->rebind(binding->platform, nullptr, 0);
        }
        binding->memory = nullptr;
        binding->handle = nullptr;
        binding->offset = 0;
        // The owner is told last, when its record already reads as unbound.
        if (binding->unbound != nullptr) {
            binding->unbound(binding->owner);
        }
    }
}

} // namespace Gr
