#pragma once
// Futex wait and wake on words in memory shared between processes (never the
// private flavour: waiters and wakers may live in different processes and
// bitnesses).
#include <atomic>
#include <cstdint>

namespace win32 {

// Sleeps while *word == expected, at most timeoutMs (negative: no limit).
// Returns false on time-out.
bool FutexWait(std::atomic<uint32_t>* word, uint32_t expected, int64_t timeoutMs);
void FutexWake(std::atomic<uint32_t>* word, int count);
inline void FutexWakeAll(std::atomic<uint32_t>* word) { FutexWake(word, 0x7fffffff); }

} // namespace win32
