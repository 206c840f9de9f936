#include "kernel/HandleTable.h"
#include "win32/errors.h"
#include "win32/kernel.h"

using namespace win32;

namespace {
// GetCurrentProcess()'s pseudo-handle: handles are duplicated only within
// this process (no other process's handle table is reachable).
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
} // namespace

extern "C" BOOL WINAPI CloseHandle(HANDLE hObject) {
    if (!HandleTable::Instance().Close(hObject)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL WINAPI DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                                       LPHANDLE lpTargetHandle, DWORD dwDesiredAccess, BOOL, DWORD dwOptions) {
    if (hSourceProcessHandle != kCurrentProcess || hTargetProcessHandle != kCurrentProcess) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    HandleTable& table = HandleTable::Instance();
    uint32_t access = 0;
    std::shared_ptr<Object> object = table.GetObject(hSourceHandle, &access);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    HANDLE handle = nullptr;
    if (lpTargetHandle) {
        // A duplicate never gains rights the source lacked.
        uint32_t newAccess = (dwOptions & DUPLICATE_SAME_ACCESS) ? access : (dwDesiredAccess & access);
        handle = table.Insert(std::move(object), newAccess);
    }
    // The source is closed even when the duplicate could not be made.
    if (dwOptions & DUPLICATE_CLOSE_SOURCE) table.Close(hSourceHandle);
    if (!lpTargetHandle) return TRUE;
    if (!handle) return FALSE;
    *lpTargetHandle = handle;
    return TRUE;
}
