// The process list of the Toolhelp interface.
#include <memory>

#include "kernel/HandleTable.h"
#include "system/ProcessSnapshot.h"
#include "win32/errors.h"
#include "win32/system.h"

namespace {

using win32::system::ProcessSnapshot;

// Only the process list is kept by snapshots here; module, thread and heap
// lists are not.
constexpr DWORD kSnapKinds =
    TH32CS_SNAPHEAPLIST | TH32CS_SNAPPROCESS | TH32CS_SNAPTHREAD | TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32;

std::shared_ptr<ProcessSnapshot> SnapshotFor(HANDLE handle, LPPROCESSENTRY32W entry) {
    auto snapshot = win32::HandleTable::Instance().Get<ProcessSnapshot>(handle);
    if (!snapshot) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!entry || entry->dwSize < sizeof(PROCESSENTRY32W)) {
        SetLastError(ERROR_BAD_LENGTH);
        return nullptr;
    }
    return snapshot;
}

} // namespace

extern "C" {

HANDLE WINAPI CreateToolhelp32Snapshot(DWORD flags, DWORD) {
    const DWORD kinds = flags & kSnapKinds;
    if (kinds != TH32CS_SNAPPROCESS) {
        SetLastError(kinds == 0 ? ERROR_INVALID_PARAMETER : ERROR_NOT_SUPPORTED);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = win32::HandleTable::Instance().Insert(std::make_shared<ProcessSnapshot>(), 0);
    return handle ? handle : INVALID_HANDLE_VALUE;
}

BOOL WINAPI Process32FirstW(HANDLE handle, LPPROCESSENTRY32W entry) {
    auto snapshot = SnapshotFor(handle, entry);
    if (!snapshot) return FALSE;
    if (!snapshot->ReadFirst(entry)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI Process32NextW(HANDLE handle, LPPROCESSENTRY32W entry) {
    auto snapshot = SnapshotFor(handle, entry);
    if (!snapshot) return FALSE;
    if (!snapshot->ReadNext(entry)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return TRUE;
}

} // extern "C"
