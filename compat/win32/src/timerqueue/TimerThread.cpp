#include "timerqueue/TimerThread.h"

#include "win32/errors.h"
#include "win32/kernel.h"

namespace win32::timerqueue {

TimerThread& TimerThread::Get() {
    static TimerThread thread;
    return thread;
}

TimerThread::~TimerThread() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

uint32_t TimerThread::NextId() {
    const uint32_t id = nextId_++;
    if (nextId_ == 0) nextId_ = 1;
    return id;
}

bool TimerThread::QueueExists(uint32_t queue) const { return queue == kDefaultQueue || queues_.count(queue) != 0; }

uint32_t TimerThread::AddQueue() {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint32_t queue = NextId();
    queues_.insert(queue);
    return queue;
}

uint32_t TimerThread::Add(uint32_t queue, WAITORTIMERCALLBACK callback, PVOID parameter, DWORD dueMs, DWORD periodMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!QueueExists(queue)) return 0;
    const uint32_t id = NextId();
    timers_[id] = Timer{queue, callback, parameter, Clock::now() + std::chrono::milliseconds(dueMs), periodMs, false};
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    changed_.notify_all();
    return id;
}

BOOL TimerThread::SettleRunning(std::unique_lock<std::mutex>& lock, HANDLE completionEvent) {
    if (completionEvent == INVALID_HANDLE_VALUE && std::this_thread::get_id() != thread_.get_id()) {
        const uint64_t run = runs_;
        changed_.wait(lock, [&] { return !runningNow_ || runs_ != run; });
        return TRUE;
    }
    if (completionEvent && completionEvent != INVALID_HANDLE_VALUE) {
        completionEvents_.push_back(completionEvent);
        return TRUE;
    }
    // The callback still runs (a callback cannot wait for itself); what
    // was deleted is gone all the same.
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
}

BOOL TimerThread::Remove(uint32_t queue, uint32_t id, HANDLE completionEvent) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto it = timers_.find(id);
    if (it == timers_.end() || it->second.queue != queue) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    timers_.erase(it);
    changed_.notify_all();
    if (runningNow_ && running_ == id) return SettleRunning(lock, completionEvent);
    if (completionEvent && completionEvent != INVALID_HANDLE_VALUE) SetEvent(completionEvent);
    return TRUE;
}

BOOL TimerThread::RemoveQueue(uint32_t queue, HANDLE completionEvent) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (queue == kDefaultQueue || queues_.erase(queue) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (it->second.queue == queue)
            it = timers_.erase(it);
        else
            ++it;
    }
    changed_.notify_all();
    if (runningNow_ && runningQueue_ == queue) return SettleRunning(lock, completionEvent);
    if (completionEvent && completionEvent != INVALID_HANDLE_VALUE) SetEvent(completionEvent);
    return TRUE;
}

BOOL TimerThread::Change(uint32_t queue, uint32_t id, DWORD dueMs, DWORD periodMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = timers_.find(id);
    if (it == timers_.end() || it->second.queue != queue) {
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

void TimerThread::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        auto next = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it)
            if (!it->second.spent && (next == timers_.end() || it->second.due < next->second.due)) next = it;
        if (next == timers_.end()) {
            changed_.wait(lock);
            continue;
        }
        // A copy: the wait lets go of the lock, and a delete meanwhile
        // erases the entry.
        const Clock::time_point due = next->second.due;
        if (Clock::now() < due) {
            changed_.wait_until(lock, due);
            continue;
        }
        const uint32_t id = next->first;
        const Timer timer = next->second;
        if (timer.periodMs)
            next->second.due += std::chrono::milliseconds(timer.periodMs);
        else
            next->second.spent = true;
        running_ = id;
        runningQueue_ = timer.queue;
        runningNow_ = true;
        ++runs_;
        lock.unlock();
        timer.callback(timer.parameter, TRUE);
        lock.lock();
        runningNow_ = false;
        for (HANDLE event : completionEvents_) SetEvent(event);
        completionEvents_.clear();
        changed_.notify_all();
    }
}

} // namespace win32::timerqueue
