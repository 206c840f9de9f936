#pragma once
// The process's default timer queue: one thread that sleeps until the
// earliest timer is due and runs its callback.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

#include "win32/timerqueue.h"

namespace win32::timerqueue {

class TimerQueue {
public:
    static TimerQueue& Default();
    ~TimerQueue();

    uint32_t Add(WAITORTIMERCALLBACK callback, PVOID parameter, DWORD dueMs, DWORD periodMs);
    // See DeleteTimerQueueTimer.
    BOOL Remove(uint32_t id, HANDLE completionEvent);
    // See ChangeTimerQueueTimer.
    BOOL Change(uint32_t id, DWORD dueMs, DWORD periodMs);

private:
    using Clock = std::chrono::steady_clock;
    struct Timer {
        WAITORTIMERCALLBACK callback;
        PVOID parameter;
        Clock::time_point due;
        DWORD periodMs;
        bool spent; // a one-shot timer that fired keeps its handle until deleted
    };

    TimerQueue() = default;
    void Run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<uint32_t, Timer> timers_;
    uint32_t nextId_ = 1;
    uint32_t running_ = 0; // id of the timer whose callback runs now
    HANDLE completionEvent_ = nullptr; // to set when that callback returns
    bool stop_ = false;
    std::thread thread_;
};

} // namespace win32::timerqueue
