#pragma once
// Thin wrappers over the system's synchronisation objects in the manner of
// the media framework's own interface, and the scope lock that takes any of
// them. They add no locking of their own.
#include <cstdint>

#include <windows.h>

namespace nqs {

// What the scope lock takes: waiting is locking.
class NQSSyncObject {
public:
    virtual ~NQSSyncObject() = default;
    virtual bool Lock(DWORD ms) = 0;
    virtual bool Unlock() = 0;
};

class NQSEvent final : public NQSSyncObject {
public:
    NQSEvent(bool manualReset, bool initialState);
    ~NQSEvent() override;
    NQSEvent(const NQSEvent&) = delete;
    NQSEvent& operator=(const NQSEvent&) = delete;

    // True when the event is signalled within the time.
    bool Wait(DWORD ms);
    // True when signalled or timed out; false when the wait itself fails.
    bool WaitOrTimeout(DWORD ms);
    bool Lock(DWORD ms) override { return Wait(ms); }
    bool Unlock() override { return true; }
    HANDLE Handle() const { return handle_; }
    void Set() { SetEvent(handle_); }
    void Reset() { ResetEvent(handle_); }

private:
    HANDLE handle_;
};

// Re-entrant for the owning thread.
class NQSCriticalSection final : public NQSSyncObject {
public:
    NQSCriticalSection();
    ~NQSCriticalSection() override;
    NQSCriticalSection(const NQSCriticalSection&) = delete;
    NQSCriticalSection& operator=(const NQSCriticalSection&) = delete;

    // The time-out is ignored: entering always waits.
    bool Lock(DWORD ms) override;
    bool Unlock() override;

private:
    CRITICAL_SECTION* section_;
};

// Without a semaphore (a maximum count of 0 or less) waits and releases
// always succeed: the queue it counts is unbounded.
class NQSSemaphore final : public NQSSyncObject {
public:
    NQSSemaphore() = default;
    ~NQSSemaphore() override;
    NQSSemaphore(const NQSSemaphore&) = delete;
    NQSSemaphore& operator=(const NQSSemaphore&) = delete;

    bool Wait(DWORD ms);
    bool Release();
    bool Create(int32_t initialCount, int32_t maximumCount, const char16_t* name);
    bool Lock(DWORD ms) override { return Wait(ms); }
    bool Unlock() override { return Release(); }

private:
    HANDLE handle_ = nullptr;
};

class NQSScopeLock {
public:
    explicit NQSScopeLock(NQSSyncObject* object) : object_(object) {
        if (object_) locked_ = object_->Lock(INFINITE);
    }
    ~NQSScopeLock() {
        if (object_ && locked_) object_->Unlock();
    }
    NQSScopeLock(const NQSScopeLock&) = delete;
    NQSScopeLock& operator=(const NQSScopeLock&) = delete;

private:
    NQSSyncObject* object_;
    bool locked_ = false;
};

} // namespace nqs
