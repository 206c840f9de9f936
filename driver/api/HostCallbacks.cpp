/*
 * Routes allocation, release and message reporting through three process-wide slots, with aligned
 * C allocation standing in while an allocation slot is null. The platform's requests enter through
 * two adapters that end in the same slots as the driver's own. Each slot is loaded and stored on
 * its own, so a thread running beside an install or reset can see one slot changed and another not
 * yet.
 */
#include "api/HostCallbacks.h"

#include <atomic>
#include <cstdlib>

namespace Gr {

namespace {

// Atomics: a game may tear the driver down on one thread while another still
// reports or allocates.
std::atomic<GR_DBG_MSG_CALLBACK> g_message{nullptr};
std::atomic<GR_ALLOC_FUNCTION> g_alloc{nullptr};
std::atomic<GR_FREE_FUNCTION> g_free{nullptr};

void* AdapterAlloc(void*, uint64_t size, uint64_t alignment, uint32_t type) {
    return HostAlloc(size, alignment, TranslatePlatformAllocType(type));
}

void AdapterFree(void*, void* memory) { HostFree(memory); }

const Platform::AllocCallbacks kAdapters{nullptr, &AdapterAlloc, &AdapterFree};

} // namespace

void* DefaultAlloc(size_t size, size_t alignment) {
    const size_t a = alignment < sizeof(void*) ? sizeof(void*) : alignment;
    if ((a & (a - 1)) != 0) {
        return nullptr;
    }
    // std::aligned_alloc wants a multiple of the alignment: 20 bytes at 16 become (20 + 15) / 16 *
    // 16 = 32, and a zero size becomes one full alignment unit.
    const size_t rounded = (size + a - 1) / a * a;
    return std::aligned_alloc(a, rounded == 0 ? a : rounded);
}

void DefaultFree(void* memory) { std::free(memory); }

void* HostAlloc(size_t size, size_t alignment, GR_ENUM allocType) {
    if (GR_ALLOC_FUNCTION f = g_alloc.load()) {
        return f(size, alignment, allocType);
    }
    return DefaultAlloc(size, alignment);
}

void HostFree(void* memory) {
    if (memory == nullptr) {
        return;
    }
    if (GR_FREE_FUNCTION f = g_free.load()) {
        f(memory);
        return;
    }
    DefaultFree(memory);
}

GR_DBG_MSG_CALLBACK MessageCallback() { return g_message.load(); }

void InstallHostCallbacks(const GR_HOST_CALLBACKS& callbacks) {
    g_message.store(callbacks.pfnMessage);
    g_alloc.store(callbacks.pfnAlloc);
    g_free.store(callbacks.pfnFree);
}

void ResetHostCallbacks() {
    g_message.store(nullptr);
    g_alloc.store(nullptr);
    g_free.store(nullptr);
}

GR_ENUM TranslatePlatformAllocType(uint32_t platformType) {
    static constexpr GR_ENUM kTypes[4] = {GR_ALLOC_TYPE_API_OBJECT, GR_ALLOC_TYPE_INTERNAL, GR_ALLOC_TYPE_TEMP,
                                          GR_ALLOC_TYPE_INTERNAL_SHADER};
    if ((platformType & 0x80000000u) == 0) {
        return platformType;
    }
    // The low two bits pick the entry, so 0x80000002 gives GR_ALLOC_TYPE_TEMP.
    return kTypes[platformType & 3u];
}

const Platform::AllocCallbacks& PlatformAdapterCallbacks() { return kAdapters; }

} // namespace Gr
