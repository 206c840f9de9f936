#include "core/VirtualMemory.h"

#include <sys/mman.h>
#include <unistd.h>

namespace Platform {

namespace {

void* ReserveAt(void* hint, uint64_t size) {
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | (hint != nullptr ? MAP_FIXED_NOREPLACE : 0);
    void* p = ::mmap(hint, size, PROT_NONE, flags, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

} // namespace

uint64_t VirtualPageSize() { return static_cast<uint64_t>(::sysconf(_SC_PAGE_SIZE)); }

Result VirtualReserve(uint64_t size, void** address, void* baseHint, uint64_t alignment) {
    if (size == 0) {
        return ErrorInvalidValue;
    }
    if (address == nullptr) {
        return ErrorInvalidPointer;
    }
    void* p = ReserveAt(baseHint, size);
    if (p == nullptr) {
        return ErrorOutOfMemory;
    }
    const auto addr = reinterpret_cast<uint64_t>(p);
    if (alignment > 1 && (addr & (alignment - 1)) != 0) {
        if (::munmap(p, size) != 0) {
            return ErrorOutOfMemory;
        }
        const uint64_t aligned = (addr + alignment - 1) & ~(alignment - 1);
        p = ReserveAt(reinterpret_cast<void*>(aligned), size);
        if (p == nullptr) {
            // The aligned address was taken; over-reserve and trim instead.
            void* wide = ReserveAt(nullptr, size + alignment);
            if (wide == nullptr) {
                return ErrorOutOfMemory;
            }
            const auto w = reinterpret_cast<uint64_t>(wide);
            const uint64_t start = (w + alignment - 1) & ~(alignment - 1);
            if (start > w) {
                ::munmap(wide, start - w);
            }
            const uint64_t tail = (w + size + alignment) - (start + size);
            if (tail > 0) {
                ::munmap(reinterpret_cast<void*>(start + size), tail);
            }
            p = reinterpret_cast<void*>(start);
        }
    }
    *address = p;
    return Success;
}

Result VirtualCommit(void* address, uint64_t size, bool executable) {
    if (size == 0) {
        return ErrorInvalidValue;
    }
    if (address == nullptr) {
        return ErrorInvalidPointer;
    }
    const int prot = PROT_READ | PROT_WRITE | (executable ? PROT_EXEC : 0);
    return ::mprotect(address, size, prot) == 0 ? Success : ErrorOutOfMemory;
}

Result VirtualDecommit(void* address, uint64_t size) {
    if (size == 0) {
        return ErrorInvalidValue;
    }
    if (address == nullptr) {
        return ErrorInvalidPointer;
    }
    if (::madvise(address, size, MADV_DONTNEED) != 0 || ::mprotect(address, size, PROT_NONE) != 0) {
        return ErrorOutOfMemory;
    }
    return Success;
}

Result VirtualRelease(void* address, uint64_t size) {
    if (size == 0) {
        return ErrorInvalidValue;
    }
    if (address == nullptr) {
        return ErrorInvalidPointer;
    }
    return ::munmap(address, size) == 0 ? Success : ErrorOutOfMemory;
}

} // namespace Platform
