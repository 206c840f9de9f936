/*
 * Exports the semaphore calls of the Win32 API. The narrow-string calls widen the name and go to
 * the wide ones, which create or open the object through the shared templates. ReleaseSemaphore
 * looks the handle up with the right it needs and lets Semaphore::Release change the count.
 */
#include "core/Wide.h"
#include "kernel/KernelObjects.h"
#include "kernel/Semaphore.h"
#include "win32/kernel.h"

using namespace win32;

extern "C" HANDLE WINAPI CreateSemaphoreExW(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount,
                                            LPCWSTR lpName, DWORD, DWORD dwDesiredAccess) {
    // Rejects bad counts before they are stored as unsigned values. An initial count of 0 is valid
    // and makes waits block until a release.
    if (lMaximumCount <= 0 || lInitialCount < 0 || lInitialCount > lMaximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateKernelObject<Semaphore>(
        lpName, dwDesiredAccess, [&](ObjectSlot& slot) { Semaphore::Init(slot, lInitialCount, lMaximumCount); });
}

extern "C" HANDLE WINAPI CreateSemaphoreW(LPSECURITY_ATTRIBUTES sa, LONG lInitialCount, LONG lMaximumCount,
                                          LPCWSTR lpName) {
    return CreateSemaphoreExW(sa, lInitialCount, lMaximumCount, lpName, 0, SEMAPHORE_ALL_ACCESS);
}

extern "C" HANDLE WINAPI OpenSemaphoreW(DWORD dwDesiredAccess, BOOL, LPCWSTR lpName) {
    return OpenKernelObject<Semaphore>(lpName, dwDesiredAccess);
}

extern "C" BOOL WINAPI ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount) {
    if (lReleaseCount <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto semaphore = LookupObject<Semaphore>(hSemaphore, SEMAPHORE_MODIFY_STATE);
    if (!semaphore) return FALSE;
    // Release writes the old count even when it fails, so a local takes it and the caller's
    // variable changes on success alone.
    int32_t previous = 0;
    bool ok = semaphore->Release(lReleaseCount, &previous);
    if (ok && lpPreviousCount) *lpPreviousCount = previous;
    return ok ? TRUE : FALSE;
}

extern "C" HANDLE WINAPI CreateSemaphoreA(LPSECURITY_ATTRIBUTES sa, LONG lInitialCount, LONG lMaximumCount,
                                          LPCSTR lpName) {
    std::u16string name = lpName ? Widen(lpName) : std::u16string();
    return CreateSemaphoreW(sa, lInitialCount, lMaximumCount, lpName ? name.c_str() : nullptr);
}

extern "C" HANDLE WINAPI OpenSemaphoreA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName) {
    std::u16string name = lpName ? Widen(lpName) : std::u16string();
    return OpenSemaphoreW(dwDesiredAccess, bInheritHandle, lpName ? name.c_str() : nullptr);
}
