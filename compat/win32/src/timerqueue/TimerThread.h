#pragma once
// The process's timer thread: it serves the timers of every timer queue,
// the default one and those made by CreateTimerQueue, sleeping until the
// earliest is due and running its callback. A queue is a group of timers
// that is deleted as one; callbacks of all queues run one after another.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "win32/timerqueue.h"

namespace win32::timerqueue {

class TimerThread {
public:
    // The key of the default queue; other queues get keys from the same
    // counter as timers, so a timer's handle never names a queue.
    static constexpr uint32_t kDefaultQueue = 0;

    static TimerThread& Get();
    ~TimerThread();

    uint32_t AddQueue();
    // 0 when the queue is unknown.
    uint32_t Add(uint32_t queue, WAITORTIMERCALLBACK callback, PVOID parameter, DWORD dueMs, DWORD periodMs);
    // See DeleteTimerQueueTimer.
    BOOL Remove(uint32_t queue, uint32_t id, HANDLE completionEvent);
    // See ChangeTimerQueueTimer.
    BOOL Change(uint32_t queue, uint32_t id, DWORD dueMs, DWORD periodMs);
    // See DeleteTimerQueueEx.
    BOOL RemoveQueue(uint32_t queue, HANDLE completionEvent);

private:
    using Clock = std::chrono::steady_clock;
    struct Timer {
        uint32_t queue;
        WAITORTIMERCALLBACK callback;
        PVOID parameter;
        Clock::time_point due;
        DWORD periodMs;
        bool spent; // a one-shot timer that fired keeps its handle until deleted
    };

    TimerThread() = default;
    uint32_t NextId();
    bool QueueExists(uint32_t queue) const;
    // What a delete does about the callback running now, when it belongs
    // to what was deleted (the lock is held).
    BOOL SettleRunning(std::unique_lock<std::mutex>& lock, HANDLE completionEvent);
    void Run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<uint32_t, Timer> timers_;
    std::set<uint32_t> queues_;
    uint32_t nextId_ = 1;
    // The callback that runs now: its timer and queue, and a count that
    // tells one run from the next.
    uint32_t running_ = 0;
    uint32_t runningQueue_ = 0;
    uint64_t runs_ = 0;
    bool runningNow_ = false;
    std::vector<HANDLE> completionEvents_; // to set when that callback returns
    bool stop_ = false;
    std::thread thread_;
};

} // namespace win32::timerqueue
