// VirtualAlloc and VirtualFree: the argument checks, the rounding to pages and
// to the allocation granularity, and the error codes the platform gives.
#include <sys/mman.h>

#include <cstdint>

#include "memory/AddressSpace.h"
#include "win32/errors.h"
#include "win32/memory.h"
#include "win32/system.h"

using namespace win32;

namespace {

// Page size, allocation granularity and the bounds of the user address
// space, as GetSystemInfo reports them to the program.
struct Geometry {
    uintptr_t page;
    uintptr_t granularity;
    uintptr_t lowest;
    uintptr_t highest;
};

const Geometry& SystemGeometry() {
    static const Geometry geometry = [] {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return Geometry{info.dwPageSize, info.dwAllocationGranularity,
                        reinterpret_cast<uintptr_t>(info.lpMinimumApplicationAddress),
                        reinterpret_cast<uintptr_t>(info.lpMaximumApplicationAddress)};
    }();
    return geometry;
}

bool HostProtection(DWORD protect, int* prot) {
    switch (protect) {
    case PAGE_NOACCESS: *prot = PROT_NONE; return true;
    case PAGE_READONLY: *prot = PROT_READ; return true;
    case PAGE_READWRITE: *prot = PROT_READ | PROT_WRITE; return true;
    case PAGE_EXECUTE: *prot = PROT_EXEC; return true;
    case PAGE_EXECUTE_READ: *prot = PROT_READ | PROT_EXEC; return true;
    case PAGE_EXECUTE_READWRITE: *prot = PROT_READ | PROT_WRITE | PROT_EXEC; return true;
    default: return false;
    }
}

// The pages holding any byte of [address, address + size): false when the
// range runs past the end of the address space.
bool PagesOf(uintptr_t address, size_t size, uintptr_t* start, uintptr_t* end) {
    const uintptr_t page = SystemGeometry().page;
    if (address > UINTPTR_MAX - size || address + size > UINTPTR_MAX - (page - 1)) return false;
    *start = address / page * page;
    *end = (address + size + page - 1) / page * page;
    return true;
}

} // namespace

extern "C" LPVOID WINAPI VirtualAlloc(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType, DWORD flProtect) {
    int prot = PROT_NONE;
    uintptr_t start = 0;
    uintptr_t end = 0;
    const uintptr_t address = reinterpret_cast<uintptr_t>(lpAddress);
    if (dwSize == 0 || (flAllocationType & (MEM_COMMIT | MEM_RESERVE)) == 0 ||
        (flAllocationType & ~(MEM_COMMIT | MEM_RESERVE | MEM_TOP_DOWN)) != 0 || !HostProtection(flProtect, &prot) ||
        !PagesOf(address, dwSize, &start, &end)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const Geometry& geometry = SystemGeometry();
    // Without an address a commit reserves its region as well; a reservation
    // starts at a multiple of the allocation granularity.
    const bool reserve = (flAllocationType & MEM_RESERVE) != 0 || address == 0;
    if (reserve) start = address / geometry.granularity * geometry.granularity;
    if (address != 0 && (start < geometry.lowest || end - 1 > geometry.highest)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    AddressSpace& space = AddressSpace::Instance();
    uintptr_t base = start;
    if (reserve) {
        const DWORD error = space.Reserve(start, end - start, geometry.granularity, &base);
        if (error != ERROR_SUCCESS) {
            SetLastError(error);
            return nullptr;
        }
    }
    if ((flAllocationType & MEM_COMMIT) != 0) {
        const DWORD error = space.Commit(base, end - start, prot);
        if (error != ERROR_SUCCESS) {
            if (reserve) space.Release(base);
            SetLastError(error);
            return nullptr;
        }
    }
    return reinterpret_cast<LPVOID>(base);
}

extern "C" BOOL WINAPI VirtualFree(LPVOID lpAddress, SIZE_T dwSize, DWORD dwFreeType) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(lpAddress);
    AddressSpace& space = AddressSpace::Instance();
    DWORD error = ERROR_INVALID_PARAMETER;
    if (dwFreeType == MEM_RELEASE) {
        // A release always gives back a whole region, named by its base.
        if (dwSize == 0) error = space.Release(address);
    } else if (dwFreeType == MEM_DECOMMIT) {
        uintptr_t start = 0;
        uintptr_t end = 0;
        if (dwSize == 0) {
            error = space.Decommit(address, 0);
        } else if (PagesOf(address, dwSize, &start, &end)) {
            error = space.Decommit(start, end - start);
        }
    }
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}
