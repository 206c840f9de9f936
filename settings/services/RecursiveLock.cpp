#include "RecursiveLock.h"

#include <immintrin.h>

namespace Core {

RecursiveLock::RecursiveLock() : holderCount_(0), ownerThreadId_(0), recursionCount_(0), semaphore_(nullptr) {}

void RecursiveLock::Initialize() {
    holderCount_ = 0;
    ownerThreadId_ = 0;
    recursionCount_ = 0;
    semaphore_ = CreateSemaphoreW(nullptr, 0, 1, nullptr);
}

void RecursiveLock::Close() {
    if (semaphore_) CloseHandle(semaphore_);
}

namespace {

// Holds are short (a cached figure, a table lookup): a contending thread
// that looks for the lock's release this many times usually takes it
// without the kernel wait, which costs microseconds in the wake-up.
constexpr int kSpinCount = 1000;

} // namespace

void RecursiveLock::Acquire() {
    if (InterlockedCompareExchange(&holderCount_, 1, 0) != 0) {
        if (__atomic_load_n(&ownerThreadId_, __ATOMIC_RELAXED) != GetCurrentThreadId()) {
            for (int spin = 0; spin < kSpinCount; ++spin) {
                _mm_pause();
                if (holderCount_ == 0 && InterlockedCompareExchange(&holderCount_, 1, 0) == 0) {
                    __atomic_store_n(&ownerThreadId_, GetCurrentThreadId(), __ATOMIC_RELAXED);
                    ++recursionCount_;
                    return;
                }
            }
        }
        AcquireCounted();
        return;
    }
    __atomic_store_n(&ownerThreadId_, GetCurrentThreadId(), __ATOMIC_RELAXED);
    ++recursionCount_;
}

void RecursiveLock::AcquireCounted() {
    LONG n = InterlockedIncrement(&holderCount_);
    if (n > 1) {
        DWORD self = GetCurrentThreadId();
        // Only the holder can have written its own id here, so a racy read can
        // give a wrong "not me" but never a wrong "me".
        if (__atomic_load_n(&ownerThreadId_, __ATOMIC_RELAXED) == self) {
            ++recursionCount_;
            return;
        }
        WaitForSingleObject(semaphore_, INFINITE);
    }
    __atomic_store_n(&ownerThreadId_, GetCurrentThreadId(), __ATOMIC_RELAXED);
    ++recursionCount_;
}

void RecursiveLock::Release() {
    LONG r = --recursionCount_;
    if (r == 0) __atomic_store_n(&ownerThreadId_, 0u, __ATOMIC_RELAXED);
    LONG old = InterlockedExchangeAdd(&holderCount_, -1);
    if (old == 1) return;
    if (r != 0) return;
    ReleaseSemaphore(semaphore_, 1, nullptr);
}

ScopedLock::ScopedLock(RecursiveLock* lock) : lock_(lock) {
    if (lock_) lock_->Acquire();
}

ScopedLock::~ScopedLock() {
    if (lock_) lock_->Release();
}

} // namespace Core
