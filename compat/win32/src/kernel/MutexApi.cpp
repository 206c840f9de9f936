/*
 * Exports the mutex calls of the Win32 API. The narrow-string calls widen the name and go to the
 * wide ones, and CreateMutexW turns its BOOL into the flag of CreateMutexExW. Creation, opening
 * and handle lookup go through the shared templates, and ReleaseMutex leaves the ownership test to
 * Mutex::Release.
 */
#include "core/Wide.h"
#include "kernel/KernelObjects.h"
#include "kernel/Mutex.h"
#include "win32/kernel.h"

using namespace win32;

extern "C" HANDLE WINAPI CreateMutexExW(LPSECURITY_ATTRIBUTES, LPCWSTR lpName, DWORD dwFlags, DWORD dwDesiredAccess) {
    bool owner = dwFlags & CREATE_MUTEX_INITIAL_OWNER;
    // The initial owner is given only to a new mutex, as the platform does.
    return CreateKernelObject<Mutex>(lpName, dwDesiredAccess, [&](ObjectSlot& slot) {
        // TakeNew needs the table's lock, so this relies on the callback being run with it held.
        if (owner) Mutex::TakeNew(slot);
    });
}

extern "C" HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES sa, BOOL bInitialOwner, LPCWSTR lpName) {
    return CreateMutexExW(sa, lpName, bInitialOwner ? CREATE_MUTEX_INITIAL_OWNER : 0, MUTEX_ALL_ACCESS);
}

extern "C" HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES sa, BOOL bInitialOwner, LPCSTR lpName) {
    std::u16string name = lpName ? Widen(lpName) : std::u16string();
    // A null name stays null instead of turning into an empty string.
    return CreateMutexW(sa, bInitialOwner, lpName ? name.c_str() : nullptr);
}

extern "C" HANDLE WINAPI OpenMutexW(DWORD dwDesiredAccess, BOOL, LPCWSTR lpName) {
    return OpenKernelObject<Mutex>(lpName, dwDesiredAccess);
}

extern "C" BOOL WINAPI ReleaseMutex(HANDLE hMutex) {
    // Releasing needs no right of the handle: only ownership counts.
    auto mutex = LookupObject<Mutex>(hMutex, 0);
    return mutex && mutex->Release() ? TRUE : FALSE;
}

extern "C" HANDLE WINAPI OpenMutexA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName) {
    std::u16string name = lpName ? Widen(lpName) : std::u16string();
    return OpenMutexW(dwDesiredAccess, bInheritHandle, lpName ? name.c_str() : nullptr);
}
