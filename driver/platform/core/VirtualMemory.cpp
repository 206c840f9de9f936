#include "core/VirtualMemory.h"

#include <windows.h>

namespace Platform {

namespace {

void* Reserve(void* base, uint64_t size) { return VirtualAlloc(base, size, MEM_RESERVE, PAGE_NOACCESS); }

} // namespace

uint64_t VirtualPageSize() {
    // The system's answer reads the processor's description as well: once
    // is enough.
    static const uint64_t pageSize = [] {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return uint64_t{info.dwPageSize};
    }();
    return pageSize;
}

Result VirtualReserve(uint64_t size, void** address, void* baseHint, uint64_t alignment) {
    if (size == 0) {
        return ErrorInvalidValue;
    }
    if (address == nullptr) {
        return ErrorInvalidPointer;
    }
    void* p = Reserve(baseHint, size);
    if (p == nullptr) {
        return ErrorOutOfMemory;
    }
    if (alignment <= 1 || (reinterpret_cast<uint64_t>(p) & (alignment - 1)) == 0) {
        *address = p;
        return Success;
    }
    VirtualFree(p, 0, MEM_RELEASE);
    if (size > UINT64_MAX - alignment) {
        return ErrorOutOfMemory;
    }
    // Reservations start at the allocation granularity only: a coarser
    // alignment is found by reserving room for the size plus the alignment,
    // then the aligned part of that room alone. Another thread may take the
    // room in between, so the search is tried a few times.
    constexpr int kAlignedTries = 4;
    for (int i = 0; i < kAlignedTries; ++i) {
        void* room = Reserve(nullptr, size + alignment);
        if (room == nullptr) {
            return ErrorOutOfMemory;
        }
        const uint64_t aligned = (reinterpret_cast<uint64_t>(room) + alignment - 1) & ~(alignment - 1);
        VirtualFree(room, 0, MEM_RELEASE);
        p = Reserve(reinterpret_cast<void*>(aligned), size);
        if (p != nullptr) {
            *address = p;
            return Success;
        }
    }
    return ErrorOutOfMemory;
}

Result VirtualCommit(void* address, uint64_t size, bool executable) {
    if (size == 0) {
        return ErrorInvalidValue;
    }
    if (address == nullptr) {
        return ErrorInvalidPointer;
    }
    const DWORD protect = executable ? PAGE_EXECUTE_READWRITE : PAGE_READWRITE;
    return VirtualAlloc(address, size, MEM_COMMIT, protect) != nullptr ? Success : ErrorOutOfMemory;
}

Result VirtualDecommit(void* address, uint64_t size) {
    if (size == 0) {
        return ErrorInvalidValue;
    }
    if (address == nullptr) {
        return ErrorInvalidPointer;
    }
    return VirtualFree(address, size, MEM_DECOMMIT) ? Success : ErrorOutOfMemory;
}

Result VirtualRelease(void* address, uint64_t size) {
    if (size == 0) {
        return ErrorInvalidValue;
    }
    if (address == nullptr) {
        return ErrorInvalidPointer;
    }
    return VirtualFree(address, 0, MEM_RELEASE) ? Success : ErrorOutOfMemory;
}

} // namespace Platform
