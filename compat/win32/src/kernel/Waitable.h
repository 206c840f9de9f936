#pragma once
// What WaitForSingleObject and WaitForMultipleObjects can wait on. Events,
// mutexes, semaphores and timers derive from it, and so may any object of
// another area (thread and process handles, queue objects): insert it in the
// HandleTable with SYNCHRONIZE in its access and the waits take it as it is.
//
// The wait protocol:
//  1. The waiting thread takes the kernel's wait lock (one lock for the whole
//     machine, see KernelTable), asks IsSignaled() of its objects and, when
//     the wait is satisfied, calls Acquire() on the object(s) that satisfy it
//     under the same lock hold. Both are asked with the lock held: they must
//     be quick, must not block and must not call the API.
//  2. If the wait is not satisfied, the thread registers its WaiterBlock with
//     AddWaiter() on every object and sleeps on the block's futex word, at
//     most RecheckMs() of any object (so states that change without a
//     notification, such as a process that ends or a timer that falls due,
//     are noticed within that period).
//  3. Whoever changes an object's state so that IsSignaled() may turn true
//     calls NotifyStateChanged() AFTER making the change; it wakes every
//     registered waiter, which goes back to step 1. Spurious wake-ups are
//     harmless.
// A local object (state in this process only) keeps its state in atomics or
// under its own lock and uses the default AddWaiter/RemoveWaiter. Objects
// shared between processes (kernel slots) override them to register the
// waiter in the machine-wide table, so a signaller in another process wakes
// it directly.
//
// Example (the process area's thread handle):
//   class ThreadObject : public Waitable {
//    public:
//     ThreadObject() : Waitable(ObjectType::Thread) {}
//     bool IsSignaled(uint32_t) override { return ended_.load(); }
//     void MarkEnded() { ended_ = true; NotifyStateChanged(); }
//    private:
//     std::atomic<bool> ended_{false};
//   };
//   HandleTable::Instance().Insert(thread, THREAD_ALL_ACCESS);
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "kernel/Object.h"

namespace win32 {

struct WaiterBlock;

class Waitable : public Object {
public:
    using Object::Object;

    // Whether a wait by thread `tid` (an id from CurrentTid()) would be
    // satisfied now.
    virtual bool IsSignaled(uint32_t tid) = 0;
    // Takes what a satisfied wait consumes (resets an auto-reset event, counts
    // a semaphore down, makes `tid` own a mutex). Called only right after
    // IsSignaled(tid) returned true in the same lock hold. Returns true when
    // the wait is satisfied by an abandoned mutex (WAIT_ABANDONED). Objects a
    // wait does not change keep the default.
    virtual bool Acquire(uint32_t tid);
    // Longest sleep, in milliseconds, before IsSignaled must be asked again
    // although nobody called NotifyStateChanged(); -1 if notifications are
    // enough. Asked with the wait lock held.
    virtual int64_t RecheckMs();

    // Registration of a sleeping waiter, called WITHOUT the wait lock held.
    virtual void AddWaiter(WaiterBlock* waiter);
    virtual void RemoveWaiter(WaiterBlock* waiter);

    // Wakes the threads waiting on this object (any process's for shared
    // objects). Call after each change that may make IsSignaled true.
    virtual void NotifyStateChanged();

private:
    std::mutex waitersMutex_;
    std::vector<WaiterBlock*> waiters_;
};

namespace kernel {
// Wakes every thread of this process that waits on a process-local
// Waitable, for callers that cannot name the object that changed.
void NotifyStateChanged();
} // namespace kernel

} // namespace win32
