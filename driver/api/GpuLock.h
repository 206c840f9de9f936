#pragma once
// The lock of one GPU record: the device on it is made, ended and changed
// under it. It is not re-entrant, yet the platform announces a change of its
// private screens from inside calls the API makes while it holds the lock
// (a screen made or removed on its behalf). Such a notice, given on the
// thread that holds the lock, is kept and run by that thread right after it
// lets the lock go; notices from any other thread wait for the lock as
// usual.
#include <atomic>
#include <mutex>
#include <thread>

namespace Gr {

class GpuLock {
public:
    using Notice = void (*)(void* userData);

    GpuLock() = default;
    GpuLock(const GpuLock&) = delete;
    GpuLock& operator=(const GpuLock&) = delete;

    // BasicLockable, so std::lock_guard takes it.
    void lock();
    // Lets the lock go, then runs the notice deferred while it was held.
    void unlock();

    bool HeldByThisThread() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

    // True when this thread holds the lock: `notice` is then run once the
    // lock is let go (notices of one lock are changes to look at again, so
    // repeats fold into one; a different one replaces the earlier). False
    // when the caller must take the lock itself.
    bool DeferWhileHeld(Notice notice, void* userData);

private:
    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    // Written and read by the holder only.
    Notice pending_ = nullptr;
    void* pendingData_ = nullptr;
};

} // namespace Gr
