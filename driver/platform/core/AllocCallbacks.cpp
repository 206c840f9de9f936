/*
 * Serves allocations from jemalloc when a client brings no callbacks, ignoring the user data and
 * the kind.
 */
#include "core/AllocCallbacks.h"

#include <jemalloc/jemalloc.h>

namespace Platform {

void* DefaultAlloc(void*, uint64_t size, uint64_t alignment, uint32_t) {
    // jemalloc wants a power-of-two alignment of at least the pointer size.
    uint64_t align = (alignment + 7) & ~uint64_t{7};
    if (align == 0) {
        align = 8;
    }
    // A multiple of 8 need not be a power of two: 24 goes up to 32.
    if ((align & (align - 1)) != 0) {
        uint64_t p = 8;
        while (p < align) {
            p <<= 1;
        }
        align = p;
    }
    // mallocx has undefined behaviour for size 0.
    if (size == 0) {
        size = 1;
    }
    return mallocx(size, MALLOCX_ALIGN(align));
}

void DefaultFree(void*, void* memory) {
    if (memory != nullptr) {
        dallocx(memory, 0);
    }
}

AllocCallbacks DefaultAllocCallbacks() { return AllocCallbacks{nullptr, &DefaultAlloc, &DefaultFree}; }

} // namespace Platform
