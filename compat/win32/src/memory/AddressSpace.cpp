#include "memory/AddressSpace.h"

#include <sys/mman.h>

#include <cerrno>

#include "win32/errors.h"

namespace win32 {

namespace {

// Reserved pages take no swap or commit charge until they are written.
constexpr int kMapFlags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;

} // namespace

AddressSpace& AddressSpace::Instance() {
    // Never destroyed: static destructors of other modules may still free
    // what they reserved after this one's would have run.
    static AddressSpace* space = new AddressSpace;
    return *space;
}

bool AddressSpace::InOneRegion(uintptr_t address, size_t size) const {
    auto it = regions_.upper_bound(address);
    if (it == regions_.begin()) return false;
    --it;
    return address - it->first <= it->second && size <= it->second - (address - it->first);
}

DWORD AddressSpace::Reserve(uintptr_t base, size_t size, size_t alignment, uintptr_t* reserved) {
    std::lock_guard lock(mutex_);
    if (base != 0) {
        void* p = mmap(reinterpret_cast<void*>(base), size, PROT_NONE, kMapFlags | MAP_FIXED_NOREPLACE, -1, 0);
        if (p == MAP_FAILED) return errno == EEXIST ? ERROR_INVALID_ADDRESS : ERROR_NOT_ENOUGH_MEMORY;
        // A kernel that predates the no-replace flag takes the address as a hint.
        if (reinterpret_cast<uintptr_t>(p) != base) {
            munmap(p, size);
            return ERROR_INVALID_ADDRESS;
        }
    } else {
        if (size > SIZE_MAX - alignment) return ERROR_NOT_ENOUGH_MEMORY;
        // Host mappings are aligned to pages only: map more, keep the aligned
        // part and give back the rest.
        const size_t wide = size + alignment;
        void* p = mmap(nullptr, wide, PROT_NONE, kMapFlags, -1, 0);
        if (p == MAP_FAILED) return ERROR_NOT_ENOUGH_MEMORY;
        const uintptr_t start = reinterpret_cast<uintptr_t>(p);
        base = (start + alignment - 1) / alignment * alignment;
        if (base > start) munmap(p, base - start);
        const uintptr_t end = base + size;
        if (start + wide > end) munmap(reinterpret_cast<void*>(end), start + wide - end);
    }
    regions_.emplace(base, size);
    *reserved = base;
    return ERROR_SUCCESS;
}

DWORD AddressSpace::Commit(uintptr_t address, size_t size, int protection) {
    std::lock_guard lock(mutex_);
    if (!InOneRegion(address, size)) return ERROR_INVALID_ADDRESS;
    return mprotect(reinterpret_cast<void*>(address), size, protection) == 0 ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

DWORD AddressSpace::Decommit(uintptr_t address, size_t size) {
    std::lock_guard lock(mutex_);
    if (size == 0) {
        auto it = regions_.find(address);
        if (it == regions_.end()) return ERROR_INVALID_ADDRESS;
        size = it->second;
    } else if (!InOneRegion(address, size)) {
        return ERROR_INVALID_ADDRESS;
    }
    // Fresh inaccessible pages in place of the old ones: their contents are gone
    // and the next commit reads zero.
    void* p = mmap(reinterpret_cast<void*>(address), size, PROT_NONE, kMapFlags | MAP_FIXED, -1, 0);
    return p == MAP_FAILED ? ERROR_NOT_ENOUGH_MEMORY : ERROR_SUCCESS;
}

DWORD AddressSpace::Release(uintptr_t base) {
    std::lock_guard lock(mutex_);
    auto it = regions_.find(base);
    if (it == regions_.end()) return ERROR_INVALID_ADDRESS;
    munmap(reinterpret_cast<void*>(base), it->second);
    regions_.erase(it);
    return ERROR_SUCCESS;
}

} // namespace win32
