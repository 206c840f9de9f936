// Thread-local slots: a process-wide table of allocated indexes and a
// per-thread array of values, as the platform offers them (at least 1088).
#include <mutex>

#include "win32/errors.h"
#include "win32/thread.h"

namespace {
constexpr DWORD kSlots = 1088;
std::mutex g_mutex;
bool g_used[kSlots];
thread_local LPVOID t_values[kSlots];
} // namespace

extern "C" {

DWORD WINAPI TlsAlloc(void) {
    std::lock_guard lock(g_mutex);
    for (DWORD i = 0; i < kSlots; ++i) {
        if (!g_used[i]) {
            g_used[i] = true;
            t_values[i] = nullptr;
            return i;
        }
    }
    SetLastError(ERROR_NO_MORE_ITEMS);
    return TLS_OUT_OF_INDEXES;
}

BOOL WINAPI TlsFree(DWORD index) {
    std::lock_guard lock(g_mutex);
    if (index >= kSlots || !g_used[index]) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    g_used[index] = false;
    return TRUE;
}

LPVOID WINAPI TlsGetValue(DWORD index) {
    if (index >= kSlots) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS); // callers tell a stored null from a failure this way
    return t_values[index];
}

BOOL WINAPI TlsSetValue(DWORD index, LPVOID value) {
    if (index >= kSlots) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    t_values[index] = value;
    return TRUE;
}

} // extern "C"
