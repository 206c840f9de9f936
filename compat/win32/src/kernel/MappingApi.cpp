#include <sys/mman.h>
#include <unistd.h>

#include "core/Wide.h"
#include "kernel/FileMapping.h"
#include "kernel/KernelObjects.h"
#include "kernel/MappedViews.h"
#include "win32/kernel.h"

using namespace win32;

namespace {

constexpr uint64_t kAllocationGranularity = 64 * 1024;

HANDLE InsertMapping(std::shared_ptr<FileMapping> mapping, uint32_t access) {
    if (!mapping->Valid()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return HandleTable::Instance().Insert(std::move(mapping), MapGenericAccess(FileMapping::kType, access));
}

} // namespace

extern "C" HANDLE WINAPI CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES, DWORD flProtect,
                                            DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCWSTR lpName) {
    // Mappings of files would need file handles, which the layer does not have.
    if (hFile != INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    DWORD protect = flProtect & 0xFF;
    if (protect != PAGE_READONLY && protect != PAGE_READWRITE && protect != PAGE_WRITECOPY &&
        protect != PAGE_EXECUTE_READ && protect != PAGE_EXECUTE_READWRITE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    uint64_t size = (static_cast<uint64_t>(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow;
    if (size == 0 || static_cast<uint64_t>(static_cast<size_t>(size)) != size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::u16string_view name;
    if (!ParseObjectName(lpName, &name)) return nullptr;
    KernelTable* table = KernelTable::Get();
    if (!table) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    bool existed = false;
    std::shared_ptr<FileMapping> mapping;
    {
        KernelLockGuard guard(table);
        int32_t index = table->Create(FileMapping::kType, name, &existed);
        if (index < 0) return nullptr;
        ObjectSlot& slot = table->Slot(static_cast<uint32_t>(index));
        if (!existed) {
            slot.size = size;
            slot.flags = (protect == PAGE_READONLY || protect == PAGE_EXECUTE_READ) ? kSlotReadOnly : 0;
        }
        mapping = std::make_shared<FileMapping>(table, static_cast<uint32_t>(index));
    }
    HANDLE handle = InsertMapping(std::move(mapping), SECTION_ALL_ACCESS);
    if (handle) SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

extern "C" HANDLE WINAPI CreateFileMappingA(HANDLE hFile, LPSECURITY_ATTRIBUTES sa, DWORD flProtect,
                                            DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCSTR lpName) {
    std::u16string name = lpName ? Widen(lpName) : std::u16string();
    return CreateFileMappingW(hFile, sa, flProtect, dwMaximumSizeHigh, dwMaximumSizeLow,
                              lpName ? name.c_str() : nullptr);
}

extern "C" HANDLE WINAPI OpenFileMappingW(DWORD dwDesiredAccess, BOOL, LPCWSTR lpName) {
    HANDLE handle = OpenKernelObject<FileMapping>(lpName, dwDesiredAccess);
    if (!handle) return nullptr;
    auto mapping = HandleTable::Instance().Get<FileMapping>(handle);
    if (!mapping->Valid()) {
        CloseHandle(handle);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return handle;
}

extern "C" HANDLE WINAPI OpenFileMappingA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName) {
    std::u16string name = lpName ? Widen(lpName) : std::u16string();
    return OpenFileMappingW(dwDesiredAccess, bInheritHandle, lpName ? name.c_str() : nullptr);
}

extern "C" LPVOID WINAPI MapViewOfFileEx(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                                         DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap, LPVOID lpBaseAddress) {
    // FILE_MAP_COPY shares its bit with SECTION_QUERY, so it means
    // copy-on-write only without read or write (FILE_MAP_ALL_ACCESS has it).
    const bool copy = (dwDesiredAccess & FILE_MAP_COPY) && !(dwDesiredAccess & (FILE_MAP_READ | FILE_MAP_WRITE));
    const bool write = dwDesiredAccess & FILE_MAP_WRITE;
    const bool execute = dwDesiredAccess & FILE_MAP_EXECUTE;
    // A handle opened for writing maps read/write views.
    uint32_t rights = (write ? SECTION_MAP_WRITE : SECTION_MAP_READ) | (execute ? SECTION_MAP_EXECUTE : 0);
    if (!(dwDesiredAccess & (FILE_MAP_READ | FILE_MAP_WRITE | FILE_MAP_COPY))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto mapping = LookupObject<FileMapping>(hFileMappingObject, rights);
    if (!mapping) return nullptr;
    if (write && mapping->ReadOnly()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    uint64_t offset = (static_cast<uint64_t>(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
    if (offset % kAllocationGranularity != 0) {
        SetLastError(ERROR_MAPPED_ALIGNMENT);
        return nullptr;
    }
    if (offset >= mapping->Size()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    uint64_t bytes = dwNumberOfBytesToMap ? dwNumberOfBytesToMap : mapping->Size() - offset;
    if (bytes > mapping->Size() - offset) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    int prot = PROT_READ | (write || copy ? PROT_WRITE : 0) | (execute ? PROT_EXEC : 0);
    int flags = (copy ? MAP_PRIVATE : MAP_SHARED) | (lpBaseAddress ? MAP_FIXED_NOREPLACE : 0);
    void* view =
        ::mmap(lpBaseAddress, static_cast<size_t>(bytes), prot, flags, mapping->Fd(), static_cast<off_t>(offset));
    if (view == MAP_FAILED) {
        SetLastError(lpBaseAddress ? ERROR_INVALID_ADDRESS : ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (lpBaseAddress && view != lpBaseAddress) { // kernels that ignore MAP_FIXED_NOREPLACE
        ::munmap(view, static_cast<size_t>(bytes));
        SetLastError(ERROR_INVALID_ADDRESS);
        return nullptr;
    }
    MappedViews::Instance().Add(view, bytes, std::move(mapping));
    return view;
}

extern "C" LPVOID WINAPI MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                                       DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap) {
    return MapViewOfFileEx(hFileMappingObject, dwDesiredAccess, dwFileOffsetHigh, dwFileOffsetLow, dwNumberOfBytesToMap,
                           nullptr);
}

extern "C" BOOL WINAPI UnmapViewOfFile(LPCVOID lpBaseAddress) {
    uint64_t size = 0;
    if (!MappedViews::Instance().Remove(lpBaseAddress, &size)) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    ::munmap(const_cast<void*>(lpBaseAddress), static_cast<size_t>(size));
    return TRUE;
}

extern "C" BOOL WINAPI FlushViewOfFile(LPCVOID lpBaseAddress, SIZE_T dwNumberOfBytesToFlush) {
    void* base = nullptr;
    uint64_t size = 0;
    if (!MappedViews::Instance().Find(lpBaseAddress, &base, &size)) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    uintptr_t from = reinterpret_cast<uintptr_t>(lpBaseAddress) & ~(page - 1);
    uintptr_t end = reinterpret_cast<uintptr_t>(base) + size;
    if (dwNumberOfBytesToFlush != 0 && reinterpret_cast<uintptr_t>(lpBaseAddress) + dwNumberOfBytesToFlush < end)
        end = reinterpret_cast<uintptr_t>(lpBaseAddress) + dwNumberOfBytesToFlush;
    if (::msync(reinterpret_cast<void*>(from), end - from, MS_SYNC) != 0) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    return TRUE;
}
