// The raw input entry points. The two readers keep a patchable entry so that
// a detour can take every caller of the process (see win32/rawinput.h).
#include <cstring>

#include "rawinput/RawInputStore.h"
#include "win32/errors.h"

using win32::rawinput::RawInputStore;

#define VALTOR_PATCHABLE __attribute__((patchable_function_entry(7, 5)))

namespace {

constexpr UINT kFailed = static_cast<UINT>(-1);

UINT Fail(DWORD error) {
    SetLastError(error);
    return kFailed;
}

} // namespace

extern "C" {

BOOL WINAPI RegisterRawInputDevices(PCRAWINPUTDEVICE devices, UINT count, UINT cbSize) {
    if (!devices || count == 0 || cbSize != sizeof(RAWINPUTDEVICE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return RawInputStore::Get().Register(devices, count);
}

VALTOR_PATCHABLE UINT WINAPI GetRawInputData(HRAWINPUT handle, UINT command, LPVOID data, PUINT size, UINT headerSize) {
    if (headerSize != sizeof(RAWINPUTHEADER) || !size || (command != RID_INPUT && command != RID_HEADER))
        return Fail(ERROR_INVALID_PARAMETER);
    RAWINPUT record;
    if (!RawInputStore::Get().Find(handle, &record)) return Fail(ERROR_INVALID_HANDLE);
    const UINT need = command == RID_HEADER ? static_cast<UINT>(sizeof(RAWINPUTHEADER)) : record.header.dwSize;
    if (!data) {
        *size = need;
        return 0;
    }
    if (*size < need) {
        *size = need;
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(data, &record, need);
    return need;
}

// Takes the WM_INPUT messages of the calling thread's queue, oldest first, as
// long as their records fit.
VALTOR_PATCHABLE UINT WINAPI GetRawInputBuffer(PRAWINPUT data, PUINT size, UINT headerSize) {
    if (headerSize != sizeof(RAWINPUTHEADER) || !size) return Fail(ERROR_INVALID_PARAMETER);
    RawInputStore& store = RawInputStore::Get();
    UINT used = 0;
    UINT count = 0;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_INPUT, WM_INPUT, PM_NOREMOVE)) {
        RAWINPUT record;
        if (!store.Find(reinterpret_cast<HRAWINPUT>(msg.lParam), &record)) {
            PeekMessageW(&msg, nullptr, WM_INPUT, WM_INPUT, PM_REMOVE);
            continue;
        }
        if (!data) {
            *size = record.header.dwSize;
            return 0;
        }
        const UINT step = static_cast<UINT>(RAWINPUT_ALIGN(record.header.dwSize));
        if (used + record.header.dwSize > *size) {
            if (count == 0) {
                *size = record.header.dwSize;
                return Fail(ERROR_INSUFFICIENT_BUFFER);
            }
            break;
        }
        std::memcpy(reinterpret_cast<BYTE*>(data) + used, &record, record.header.dwSize);
        PeekMessageW(&msg, nullptr, WM_INPUT, WM_INPUT, PM_REMOVE);
        used += step;
        ++count;
    }
    if (!data) *size = 0;
    SetLastError(ERROR_SUCCESS);
    return count;
}

} // extern "C"
