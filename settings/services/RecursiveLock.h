#pragma once
// A recursive lock that costs one interlocked instruction when uncontended;
// the kernel semaphore is touched only when a second thread really contends.
#include <windows.h>

namespace Core {

class RecursiveLock {
public:
    RecursiveLock();
    void Initialize();
    void Close();

    // Used by ScopedLock only.
    void Acquire();
    void Release();

    LONG HolderCount() const { return holderCount_; }
    DWORD OwnerThreadId() const { return ownerThreadId_; }
    LONG RecursionCount() const { return recursionCount_; }

private:
    // The counted acquire: announce in the holder count, then wait for the
    // hand-off unless the lock is free or already ours.
    void AcquireCounted();

    volatile LONG holderCount_;
    volatile DWORD ownerThreadId_;
    LONG recursionCount_;
    HANDLE semaphore_;
};

// Takes the lock for one scope; a null lock makes a guard that does nothing.
class ScopedLock {
public:
    explicit ScopedLock(RecursiveLock* lock);
    ~ScopedLock();
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    RecursiveLock* lock_;
};

} // namespace Core
