// Slim reader/writer locks in the low 32 bits of the lock's pointer-sized
// word: bit 31 a writer holds it, bit 30 someone sleeps, the rest the number
// of readers. Not recursive, no owner: as on the platform.
#include <atomic>

#include "core/Futex.h"
#include "win32/kernel.h"

using namespace win32;

namespace {

constexpr uint32_t kWriter = 0x80000000u;
constexpr uint32_t kSleepers = 0x40000000u;
constexpr uint32_t kReaders = 0x3FFFFFFFu;

std::atomic<uint32_t>* Word(PSRWLOCK lock) { return reinterpret_cast<std::atomic<uint32_t>*>(&lock->Ptr); }

// Marks that a sleeper waits on `seen`, then sleeps until the word changes.
void Sleep(std::atomic<uint32_t>* word, uint32_t seen) {
    if (!(seen & kSleepers) && !word->compare_exchange_strong(seen, seen | kSleepers)) return;
    FutexWait(word, seen | kSleepers, -1);
}

void WakeSleepers(std::atomic<uint32_t>* word) { FutexWakeAll(word); }

} // namespace

extern "C" void WINAPI InitializeSRWLock(PSRWLOCK SRWLock) { SRWLock->Ptr = nullptr; }

extern "C" BOOLEAN WINAPI TryAcquireSRWLockExclusive(PSRWLOCK SRWLock) {
    std::atomic<uint32_t>* word = Word(SRWLock);
    uint32_t v = word->load(std::memory_order_relaxed);
    while ((v & (kWriter | kReaders)) == 0)
        if (word->compare_exchange_weak(v, v | kWriter, std::memory_order_acquire)) return TRUE;
    return FALSE;
}

extern "C" BOOLEAN WINAPI TryAcquireSRWLockShared(PSRWLOCK SRWLock) {
    std::atomic<uint32_t>* word = Word(SRWLock);
    uint32_t v = word->load(std::memory_order_relaxed);
    while (!(v & kWriter))
        if (word->compare_exchange_weak(v, v + 1, std::memory_order_acquire)) return TRUE;
    return FALSE;
}

extern "C" void WINAPI AcquireSRWLockExclusive(PSRWLOCK SRWLock) {
    std::atomic<uint32_t>* word = Word(SRWLock);
    for (;;) {
        uint32_t v = word->load(std::memory_order_relaxed);
        if ((v & (kWriter | kReaders)) == 0) {
            if (word->compare_exchange_weak(v, v | kWriter, std::memory_order_acquire)) return;
            continue;
        }
        Sleep(word, v);
    }
}

extern "C" void WINAPI AcquireSRWLockShared(PSRWLOCK SRWLock) {
    std::atomic<uint32_t>* word = Word(SRWLock);
    for (;;) {
        uint32_t v = word->load(std::memory_order_relaxed);
        if (!(v & kWriter)) {
            if (word->compare_exchange_weak(v, v + 1, std::memory_order_acquire)) return;
            continue;
        }
        Sleep(word, v);
    }
}

extern "C" void WINAPI ReleaseSRWLockExclusive(PSRWLOCK SRWLock) {
    std::atomic<uint32_t>* word = Word(SRWLock);
    if (word->exchange(0, std::memory_order_release) & kSleepers) WakeSleepers(word);
}

extern "C" void WINAPI ReleaseSRWLockShared(PSRWLOCK SRWLock) {
    std::atomic<uint32_t>* word = Word(SRWLock);
    uint32_t v = word->fetch_sub(1, std::memory_order_release) - 1;
    // The last reader out wakes the sleepers (writers waiting for it).
    if ((v & kReaders) == 0 && (v & kSleepers)) {
        if (word->compare_exchange_strong(v, v & ~kSleepers)) WakeSleepers(word);
    }
}
