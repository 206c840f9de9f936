// Critical sections: recursive in-process locks. LockCount is the futex word
// (0 free, 1 held, 2 held with sleepers), OwningThread the owner's thread id.
#include <atomic>

#include "core/Futex.h"
#include "core/Liveness.h"
#include "win32/kernel.h"

using namespace win32;

namespace {

std::atomic<uint32_t>* Word(LPCRITICAL_SECTION cs) { return reinterpret_cast<std::atomic<uint32_t>*>(&cs->LockCount); }

uintptr_t Owner(LPCRITICAL_SECTION cs) {
    return __atomic_load_n(reinterpret_cast<uintptr_t*>(&cs->OwningThread), __ATOMIC_RELAXED);
}

void SetOwner(LPCRITICAL_SECTION cs, uintptr_t tid) {
    __atomic_store_n(reinterpret_cast<uintptr_t*>(&cs->OwningThread), tid, __ATOMIC_RELAXED);
}

bool TryTake(std::atomic<uint32_t>* word) {
    uint32_t expected = 0;
    return word->compare_exchange_strong(expected, 1, std::memory_order_acquire);
}

} // namespace

extern "C" BOOL WINAPI InitializeCriticalSectionEx(LPCRITICAL_SECTION cs, DWORD dwSpinCount, DWORD) {
    cs->DebugInfo = nullptr;
    cs->LockCount = 0;
    cs->RecursionCount = 0;
    cs->OwningThread = nullptr;
    cs->LockSemaphore = nullptr;
    cs->SpinCount = dwSpinCount & 0x00FFFFFFu;
    return TRUE;
}

extern "C" void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION cs) { InitializeCriticalSectionEx(cs, 0, 0); }

extern "C" BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD dwSpinCount) {
    return InitializeCriticalSectionEx(cs, dwSpinCount, 0);
}

extern "C" DWORD WINAPI SetCriticalSectionSpinCount(LPCRITICAL_SECTION cs, DWORD dwSpinCount) {
    DWORD previous = static_cast<DWORD>(cs->SpinCount);
    cs->SpinCount = dwSpinCount & 0x00FFFFFFu;
    return previous;
}

extern "C" void WINAPI EnterCriticalSection(LPCRITICAL_SECTION cs) {
    const uintptr_t me = CurrentTid();
    if (Owner(cs) == me) {
        ++cs->RecursionCount;
        return;
    }
    std::atomic<uint32_t>* word = Word(cs);
    bool taken = TryTake(word);
    for (ULONG_PTR spin = cs->SpinCount; !taken && spin > 0; --spin) {
        __builtin_ia32_pause();
        taken = word->load(std::memory_order_relaxed) == 0 && TryTake(word);
    }
    if (!taken) {
        // Once we sleep, the word stays 2 so the holder's leave wakes someone.
        while (word->exchange(2, std::memory_order_acquire) != 0) FutexWait(word, 2, -1);
    }
    SetOwner(cs, me);
    cs->RecursionCount = 1;
}

extern "C" BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
    const uintptr_t me = CurrentTid();
    if (Owner(cs) == me) {
        ++cs->RecursionCount;
        return TRUE;
    }
    if (!TryTake(Word(cs))) return FALSE;
    SetOwner(cs, me);
    cs->RecursionCount = 1;
    return TRUE;
}

extern "C" void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION cs) {
    // Leaving a section this thread does not hold is a caller's fault the
    // platform leaves undefined; here it is ignored rather than corrupting
    // the lock of its real owner.
    if (Owner(cs) != CurrentTid() || cs->RecursionCount <= 0) return;
    if (--cs->RecursionCount > 0) return;
    SetOwner(cs, 0);
    if (Word(cs)->exchange(0, std::memory_order_release) == 2) FutexWake(Word(cs), 1);
}

extern "C" void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs) {
    cs->LockCount = 0;
    cs->RecursionCount = 0;
    cs->OwningThread = nullptr;
}
