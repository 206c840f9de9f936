#include "InputDetours.h"

#include "HookState.h"
#include "detours.h"

namespace hook {
namespace {

using GetRawInputDataFn = UINT(WINAPI*)(HRAWINPUT, UINT, LPVOID, PUINT, UINT);
using GetRawInputBufferFn = UINT(WINAPI*)(PRAWINPUT, PUINT, UINT);

PVOID Real(PVOID* pointer) { return __atomic_load_n(pointer, __ATOMIC_ACQUIRE); }

bool Blocking() { return State().blocking.load(std::memory_order_acquire) != 0; }

UINT WINAPI HookedGetRawInputData(HRAWINPUT handle, UINT command, LPVOID data, PUINT size, UINT headerSize) {
    // A call that reached the replacement just as it was detached finds the
    // pointer cleared; the function itself is then the original again.
    auto real = reinterpret_cast<GetRawInputDataFn>(Real(&State().realGetRawInputData));
    const UINT result =
        real ? real(handle, command, data, size, headerSize) : GetRawInputData(handle, command, data, size, headerSize);
    // Only a whole mouse record that the real function wrote is touched: after a
    // failed call the buffer holds the caller's bytes and may be shorter.
    constexpr UINT kMouseRecord = sizeof(RAWINPUTHEADER) + sizeof(RAWMOUSE);
    if (Blocking() && command == RID_INPUT && data && result != static_cast<UINT>(-1) && result >= kMouseRecord) {
        auto* input = static_cast<RAWINPUT*>(data);
        if (input->header.dwType == RIM_TYPEMOUSE) {
            input->data.mouse.usButtonFlags = 0;
            input->data.mouse.ulRawButtons = 0;
            input->data.mouse.lLastX = 0;
            input->data.mouse.lLastY = 0;
        }
    }
    return result;
}

UINT WINAPI HookedGetRawInputBuffer(PRAWINPUT data, PUINT size, UINT headerSize) {
    if (Blocking()) {
        if (size) *size = 0;
        return 0;
    }
    auto real = reinterpret_cast<GetRawInputBufferFn>(Real(&State().realGetRawInputBuffer));
    return real ? real(data, size, headerSize) : GetRawInputBuffer(data, size, headerSize);
}

} // namespace

void InstallInputDetours() {
    HookState& s = State();
    if (s.realGetRawInputData || s.realGetRawInputBuffer) return;
    DetourTransactionBegin();
    DetourUpdateThread(GetCurrentThread());
    PVOID data = DetourFindFunction("user32.dll", "GetRawInputData");
    PVOID buffer = DetourFindFunction("user32.dll", "GetRawInputBuffer");
    if (!data || !buffer) {
        DetourTransactionAbort();
        return;
    }
    s.realGetRawInputData = data;
    s.realGetRawInputBuffer = buffer;
    DetourAttach(&s.realGetRawInputData, reinterpret_cast<PVOID>(&HookedGetRawInputData));
    DetourAttach(&s.realGetRawInputBuffer, reinterpret_cast<PVOID>(&HookedGetRawInputBuffer));
    if (DetourTransactionCommit() != NO_ERROR) {
        s.realGetRawInputData = nullptr;
        s.realGetRawInputBuffer = nullptr;
    }
}

bool RemoveInputDetours() {
    HookState& s = State();
    if (!s.realGetRawInputData && !s.realGetRawInputBuffer) return true;
    DetourTransactionBegin();
    DetourUpdateThread(GetCurrentThread());
    if (s.realGetRawInputData) DetourDetach(&s.realGetRawInputData, reinterpret_cast<PVOID>(&HookedGetRawInputData));
    if (s.realGetRawInputBuffer)
        DetourDetach(&s.realGetRawInputBuffer, reinterpret_cast<PVOID>(&HookedGetRawInputBuffer));
    if (DetourTransactionCommit() != NO_ERROR) return false;
    __atomic_store_n(&s.realGetRawInputData, nullptr, __ATOMIC_RELEASE);
    __atomic_store_n(&s.realGetRawInputBuffer, nullptr, __ATOMIC_RELEASE);
    return true;
}

} // namespace hook
