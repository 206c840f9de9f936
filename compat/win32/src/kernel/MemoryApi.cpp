#include <cstdlib>
#include <cstring>

#include "win32/errors.h"
#include "win32/kernel.h"

namespace {

// Every block starts with this header, so sizes can be asked for and blocks
// not made here are told apart (ERROR_INVALID_HANDLE instead of a crash in
// free()). 16 bytes keep the caller's data 16-byte aligned.
struct alignas(16) BlockHeader {
    uint64_t size;
    uint32_t magic;
    uint32_t reserved;
};
static_assert(sizeof(BlockHeader) == 16, "block header");
constexpr uint32_t kBlockMagic = 0x4B4C4F42; // "BLOK"

// The process heap's handle: any distinct address serves.
char g_processHeap;

BlockHeader* HeaderOf(const void* p) {
    if (!p) return nullptr;
    auto* h = reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(p)) - sizeof(BlockHeader));
    return h->magic == kBlockMagic ? h : nullptr;
}

void* Allocate(SIZE_T bytes, bool zero) {
    if (bytes > SIZE_MAX - sizeof(BlockHeader)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* raw = zero ? std::calloc(1, sizeof(BlockHeader) + bytes) : std::malloc(sizeof(BlockHeader) + bytes);
    if (!raw) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* h = static_cast<BlockHeader*>(raw);
    h->size = bytes;
    h->magic = kBlockMagic;
    return h + 1;
}

bool Release(void* p) {
    BlockHeader* h = HeaderOf(p);
    if (!h) return false;
    h->magic = 0;
    std::free(h);
    return true;
}

void* Reallocate(void* p, SIZE_T bytes, bool zero) {
    BlockHeader* h = HeaderOf(p);
    if (!h) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (bytes > SIZE_MAX - sizeof(BlockHeader)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    uint64_t old = h->size;
    auto* n = static_cast<BlockHeader*>(std::realloc(h, sizeof(BlockHeader) + bytes));
    if (!n) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (zero && bytes > old) std::memset(reinterpret_cast<char*>(n + 1) + old, 0, bytes - old);
    n->size = bytes;
    return n + 1;
}

bool IsProcessHeap(HANDLE heap) { return heap == &g_processHeap; }

} // namespace

extern "C" HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes) { return Allocate(uBytes, uFlags & LMEM_ZEROINIT); }

extern "C" HLOCAL WINAPI LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags) {
    return Reallocate(hMem, uBytes, uFlags & LMEM_ZEROINIT);
}

extern "C" HLOCAL WINAPI LocalFree(HLOCAL hMem) {
    if (!hMem) return nullptr;
    if (!Release(hMem)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return hMem;
    }
    return nullptr;
}

// Movable memory is fixed here: a block's handle is its address.
extern "C" LPVOID WINAPI LocalLock(HLOCAL hMem) {
    if (!HeaderOf(hMem)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return hMem;
}

extern "C" BOOL WINAPI LocalUnlock(HLOCAL hMem) {
    // The platform answers FALSE with ERROR_NOT_LOCKED (here: success) for fixed blocks.
    SetLastError(HeaderOf(hMem) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE);
    return FALSE;
}

extern "C" SIZE_T WINAPI LocalSize(HLOCAL hMem) {
    BlockHeader* h = HeaderOf(hMem);
    if (!h) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return static_cast<SIZE_T>(h->size);
}

extern "C" HANDLE WINAPI GetProcessHeap(void) { return &g_processHeap; }

extern "C" LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
    if (!IsProcessHeap(hHeap)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return Allocate(dwBytes, dwFlags & HEAP_ZERO_MEMORY);
}

extern "C" LPVOID WINAPI HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes) {
    if (!IsProcessHeap(hHeap)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Moving is all this heap can do to grow a block.
    if (dwFlags & HEAP_REALLOC_IN_PLACE_ONLY) {
        BlockHeader* h = HeaderOf(lpMem);
        if (!h || dwBytes > h->size) {
            SetLastError(h ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_HANDLE);
            return nullptr;
        }
        h->size = dwBytes;
        return lpMem;
    }
    return Reallocate(lpMem, dwBytes, dwFlags & HEAP_ZERO_MEMORY);
}

extern "C" BOOL WINAPI HeapFree(HANDLE hHeap, DWORD, LPVOID lpMem) {
    if (!IsProcessHeap(hHeap)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!lpMem) return TRUE;
    if (!Release(lpMem)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

extern "C" SIZE_T WINAPI HeapSize(HANDLE hHeap, DWORD, LPCVOID lpMem) {
    BlockHeader* h = IsProcessHeap(hHeap) ? HeaderOf(lpMem) : nullptr;
    if (!h) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return static_cast<SIZE_T>(-1);
    }
    return static_cast<SIZE_T>(h->size);
}
