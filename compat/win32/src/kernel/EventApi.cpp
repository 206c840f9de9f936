#include "core/Wide.h"
#include "kernel/Event.h"
#include "kernel/KernelObjects.h"
#include "win32/kernel.h"

using namespace win32;

extern "C" HANDLE WINAPI CreateEventExW(LPSECURITY_ATTRIBUTES, LPCWSTR lpName, DWORD dwFlags, DWORD dwDesiredAccess) {
    bool manual = dwFlags & CREATE_EVENT_MANUAL_RESET, initial = dwFlags & CREATE_EVENT_INITIAL_SET;
    return CreateKernelObject<Event>(lpName, dwDesiredAccess,
                                     [&](ObjectSlot& slot) { Event::Init(slot, manual, initial); });
}

extern "C" HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES sa, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName) {
    DWORD flags = (bManualReset ? CREATE_EVENT_MANUAL_RESET : 0) | (bInitialState ? CREATE_EVENT_INITIAL_SET : 0);
    return CreateEventExW(sa, lpName, flags, EVENT_ALL_ACCESS);
}

extern "C" HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES sa, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName) {
    std::u16string name = lpName ? Widen(lpName) : std::u16string();
    return CreateEventW(sa, bManualReset, bInitialState, lpName ? name.c_str() : nullptr);
}

extern "C" HANDLE WINAPI OpenEventW(DWORD dwDesiredAccess, BOOL, LPCWSTR lpName) {
    return OpenKernelObject<Event>(lpName, dwDesiredAccess);
}

extern "C" HANDLE WINAPI OpenEventA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName) {
    std::u16string name = lpName ? Widen(lpName) : std::u16string();
    return OpenEventW(dwDesiredAccess, bInheritHandle, lpName ? name.c_str() : nullptr);
}

extern "C" BOOL WINAPI SetEvent(HANDLE hEvent) {
    auto event = LookupObject<Event>(hEvent, EVENT_MODIFY_STATE);
    if (!event) return FALSE;
    event->Set();
    return TRUE;
}

extern "C" BOOL WINAPI ResetEvent(HANDLE hEvent) {
    auto event = LookupObject<Event>(hEvent, EVENT_MODIFY_STATE);
    if (!event) return FALSE;
    event->Reset();
    return TRUE;
}
