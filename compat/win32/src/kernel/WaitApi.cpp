#include <algorithm>

#include "kernel/Event.h"
#include "kernel/KernelObjects.h"
#include "kernel/Mutex.h"
#include "kernel/Semaphore.h"
#include "kernel/Wait.h"
#include "win32/kernel.h"

using namespace win32;

namespace {

// Resolves the handles; false (last error set) for a handle that is not
// open, cannot be waited on, or lacks SYNCHRONIZE.
bool Resolve(DWORD count, const HANDLE* handles, std::vector<std::shared_ptr<Waitable>>* out) {
    out->reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        auto object = LookupObject<Waitable>(handles[i], SYNCHRONIZE);
        if (!object) return false;
        out->push_back(std::move(object));
    }
    return true;
}

} // namespace

extern "C" DWORD WINAPI WaitForMultipleObjectsEx(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                                 DWORD dwMilliseconds, BOOL) {
    if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<Waitable>> objects;
    if (!Resolve(nCount, lpHandles, &objects)) return WAIT_FAILED;
    if (bWaitAll) {
        // One object twice in a wait-all could never be taken atomically.
        std::vector<Waitable*> seen;
        for (const auto& o : objects) seen.push_back(o.get());
        std::sort(seen.begin(), seen.end());
        if (std::adjacent_find(seen.begin(), seen.end()) != seen.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return WAIT_FAILED;
        }
    }
    return WaitForObjects(objects, bWaitAll != FALSE, dwMilliseconds);
}

extern "C" DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                               DWORD dwMilliseconds) {
    return WaitForMultipleObjectsEx(nCount, lpHandles, bWaitAll, dwMilliseconds, FALSE);
}

extern "C" DWORD WINAPI WaitForSingleObjectEx(HANDLE hHandle, DWORD dwMilliseconds, BOOL bAlertable) {
    return WaitForMultipleObjectsEx(1, &hHandle, FALSE, dwMilliseconds, bAlertable);
}

extern "C" DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    return WaitForMultipleObjectsEx(1, &hHandle, FALSE, dwMilliseconds, FALSE);
}

extern "C" DWORD WINAPI SignalObjectAndWait(HANDLE hObjectToSignal, HANDLE hObjectToWaitOn, DWORD dwMilliseconds,
                                            BOOL) {
    std::vector<std::shared_ptr<Waitable>> objects;
    if (!Resolve(1, &hObjectToWaitOn, &objects)) return WAIT_FAILED;
    auto target = HandleTable::Instance().GetObject(hObjectToSignal);
    BOOL signalled;
    if (!target) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    } else if (target->Type() == ObjectType::Event) {
        signalled = SetEvent(hObjectToSignal);
    } else if (target->Type() == ObjectType::Mutex) {
        signalled = ReleaseMutex(hObjectToSignal);
    } else if (target->Type() == ObjectType::Semaphore) {
        signalled = ReleaseSemaphore(hObjectToSignal, 1, nullptr);
    } else {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    if (!signalled) return WAIT_FAILED;
    return WaitForObjects(objects, false, dwMilliseconds);
}
