#include "timerqueue/TimerQueue.h"

#include "win32/errors.h"
#include "win32/kernel.h"

namespace win32::timerqueue {

TimerQueue& TimerQueue::Default() {
    static TimerQueue queue;
    return queue;
}

TimerQueue::~TimerQueue() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

uint32_t TimerQueue::Add(WAITORTIMERCALLBACK callback, PVOID parameter, DWORD dueMs, DWORD periodMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint32_t id = nextId_++;
    if (nextId_ == 0) nextId_ = 1;
    timers_[id] = Timer{callback, parameter, Clock::now() + std::chrono::milliseconds(dueMs), periodMs, false};
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    changed_.notify_all();
    return id;
}

BOOL TimerQueue::Remove(uint32_t id, HANDLE completionEvent) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (timers_.erase(id) == 0 && running_ != id) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (running_ != id) {
        if (completionEvent && completionEvent != INVALID_HANDLE_VALUE) SetEvent(completionEvent);
        return TRUE;
    }
    if (completionEvent == INVALID_HANDLE_VALUE && std::this_thread::get_id() != thread_.get_id()) {
        changed_.wait(lock, [&] { return running_ != id; });
        return TRUE;
    }
    if (completionEvent && completionEvent != INVALID_HANDLE_VALUE) {
        completionEvent_ = completionEvent;
        return TRUE;
    }
    // The callback still runs; the timer is gone all the same.
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
}

BOOL TimerQueue::Change(uint32_t id, DWORD dueMs, DWORD periodMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = timers_.find(id);
    if (it == timers_.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A one-shot timer that has fired stays spent: the call succeeds but
    // does not bring it back.
    if (it->second.spent) return TRUE;
    it->second.due = Clock::now() + std::chrono::milliseconds(dueMs);
    it->second.periodMs = periodMs;
    changed_.notify_all();
    return TRUE;
}

void TimerQueue::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        auto next = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it)
            if (!it->second.spent && (next == timers_.end() || it->second.due < next->second.due)) next = it;
        if (next == timers_.end()) {
            changed_.wait(lock);
            continue;
        }
        if (Clock::now() < next->second.due) {
            changed_.wait_until(lock, next->second.due);
            continue;
        }
        const uint32_t id = next->first;
        const Timer timer = next->second;
        if (timer.periodMs)
            next->second.due += std::chrono::milliseconds(timer.periodMs);
        else
            next->second.spent = true;
        running_ = id;
        lock.unlock();
        timer.callback(timer.parameter, TRUE);
        lock.lock();
        running_ = 0;
        if (completionEvent_) {
            SetEvent(completionEvent_);
            completionEvent_ = nullptr;
        }
        changed_.notify_all();
    }
}

} // namespace win32::timerqueue

using win32::timerqueue::TimerQueue;

extern "C" {

BOOL WINAPI CreateTimerQueueTimer(PHANDLE newTimer, HANDLE queue, WAITORTIMERCALLBACK callback, PVOID parameter,
                                  DWORD dueMs, DWORD periodMs, ULONG) {
    if (!newTimer || !callback) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Only the default queue exists: no queue of its own can be created.
    if (queue) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *newTimer = reinterpret_cast<HANDLE>(
        static_cast<uintptr_t>(TimerQueue::Default().Add(callback, parameter, dueMs, periodMs)));
    return TRUE;
}

BOOL WINAPI DeleteTimerQueueTimer(HANDLE queue, HANDLE timer, HANDLE completionEvent) {
    const uintptr_t id = reinterpret_cast<uintptr_t>(timer);
    if (queue || id == 0 || id > UINT32_MAX) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TimerQueue::Default().Remove(static_cast<uint32_t>(id), completionEvent);
}

BOOL WINAPI ChangeTimerQueueTimer(HANDLE queue, HANDLE timer, ULONG dueMs, ULONG periodMs) {
    const uintptr_t id = reinterpret_cast<uintptr_t>(timer);
    if (queue || id == 0 || id > UINT32_MAX) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TimerQueue::Default().Change(static_cast<uint32_t>(id), dueMs, periodMs);
}

} // extern "C"
