#pragma once
// The recorder's recursive lock: a thread may take it again while holding it,
// so a handler can subscribe, log or read a setting from inside a call that
// already holds the same lock.
#include <mutex>

namespace Core {

class RecursiveLock {
public:
    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }

private:
    std::recursive_mutex mutex_;
};

// Scope guard; releases on every path out of the scope, exceptions included.
class ScopedLock {
public:
    explicit ScopedLock(RecursiveLock* lock) : lock_(lock) {
        if (lock_) lock_->Lock();
    }
    ~ScopedLock() {
        if (lock_) lock_->Unlock();
    }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    RecursiveLock* lock_;
};

} // namespace Core
