#include "window/ThreadQueue.h"

#include <algorithm>
#include <chrono>
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "core/Futex.h"
#include "win32/kernel.h"
#include "window/Directory.h"
#include "window/Endpoint.h"
#include "window/ProcessState.h"
#include "window/Router.h"

namespace win32::window {
namespace {

// The processors this process may run on: a process held to one (by its
// affinity or its container's set) counts as a single processor whatever
// the machine has, since a poster could not run while the owner watches.
bool MoreThanOneProcessor() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return false;
    return CPU_COUNT(&set) > 1;
}

} // namespace

ThreadQueue::ThreadQueue(uint32_t tid, uint32_t slot) : tid_(tid), slot_(slot) {}

ThreadQueue::~ThreadQueue() {
    Close();
    if (event_) CloseHandle(event_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool ThreadQueue::Post(const PostedMessage& m) {
    WaitMode wake;
    {
        std::lock_guard<std::mutex> g(mu_);
        if (closed_ || posted_.size() >= kMaxPosted) return false;
        posted_.push_back(m);
        newBits_ |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
        wake = waitMode_;
    }
    if (wake) Signal(wake);
    return true;
}

bool ThreadQueue::PushSent(std::shared_ptr<SentMessage> s) {
    WaitMode wake;
    {
        std::lock_guard<std::mutex> g(mu_);
        if (closed_) return false;
        sent_.push_back(std::move(s));
        newBits_ |= QS_SENDMESSAGE;
        wake = waitMode_;
    }
    if (wake) Signal(wake);
    return true;
}

void ThreadQueue::Wake() {
    WaitMode wake;
    {
        std::lock_guard<std::mutex> g(mu_);
        wake = waitMode_;
    }
    if (wake) Signal(wake);
}

void ThreadQueue::Signal(WaitMode mode) {
    if (mode == kSpinWait) {
        watch_.store(1, std::memory_order_release);
    } else if (mode == kEventWait) {
        SetEvent(event_);
    } else if (mode == kServeWait) {
        // The owner handing itself a frame is awake already and looks again.
        if (ProcessState::ThreadId() == tid_) return;
        const uint64_t one = 1;
        (void)!::write(wakeFd_, &one, sizeof one);
    } else if (signal_.exchange(1, std::memory_order_release) == 0)
        FutexWake(&signal_, 1);
}

UINT_PTR ThreadQueue::SetTimer(uint32_t hwnd, UINT_PTR id, UINT periodMs, TIMERPROC proc) {
    // As on the platform, very short periods are raised to the minimum.
    periodMs = std::max<UINT>(periodMs, 10);
    const uint64_t due = Directory::NowMs() + periodMs;
    {
        std::lock_guard<std::mutex> g(mu_);
        if (closed_) return 0;
        if (hwnd == 0) {
            bool found = false;
            for (auto& t : timers_)
                if (t.hwnd == 0 && t.id == id && id != 0) found = true;
            if (!found) {
                do {
                    id = ++nextThreadTimer_;
                } while (id == 0 || std::any_of(timers_.begin(), timers_.end(),
                                                [&](const Timer& t) { return t.hwnd == 0 && t.id == id; }));
            }
        }
        auto it =
            std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
        if (it != timers_.end())
            *it = Timer{hwnd, id, periodMs, due, proc};
        else
            timers_.push_back(Timer{hwnd, id, periodMs, due, proc});
    }
    Wake();
    return hwnd == 0 ? id : 1;
}

bool ThreadQueue::KillTimer(uint32_t hwnd, UINT_PTR id) {
    std::lock_guard<std::mutex> g(mu_);
    auto it =
        std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == timers_.end()) return false;
    timers_.erase(it);
    return true;
}

bool ThreadQueue::HasTimerProc(uint32_t hwnd, UINT_PTR id, TIMERPROC proc) {
    std::lock_guard<std::mutex> g(mu_);
    return std::any_of(timers_.begin(), timers_.end(),
                       [&](const Timer& t) { return t.hwnd == hwnd && t.id == id && t.proc == proc; });
}

void ThreadQueue::DropWindow(uint32_t hwnd) {
    std::deque<std::shared_ptr<SentMessage>> orphans;
    {
        std::lock_guard<std::mutex> g(mu_);
        posted_.erase(
            std::remove_if(posted_.begin(), posted_.end(), [&](const PostedMessage& m) { return m.hwnd == hwnd; }),
            posted_.end());
        timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
                      timers_.end());
        for (auto it = sent_.begin(); it != sent_.end();) {
            if ((*it)->hwnd == hwnd) {
                orphans.push_back(std::move(*it));
                it = sent_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& s : orphans) Router::Fail(*s, 1400); // ERROR_INVALID_WINDOW_HANDLE
}

void ThreadQueue::Close() {
    std::deque<std::shared_ptr<SentMessage>> orphans;
    {
        std::lock_guard<std::mutex> g(mu_);
        if (closed_) return;
        closed_ = true;
        posted_.clear();
        timers_.clear();
        orphans.swap(sent_);
    }
    for (auto& s : orphans) Router::Fail(*s, 1400);
}

void ThreadQueue::Touch() {
    if (ThreadRecord* t = Directory::Get()->Thread(slot_))
        t->lastPumpMs.store(Directory::NowMs(), std::memory_order_relaxed);
}

bool ThreadQueue::Hung() const { return Directory::Get()->ThreadHung(slot_); }

std::shared_ptr<SentMessage> ThreadQueue::PopSent() {
    std::lock_guard<std::mutex> g(mu_);
    if (sent_.empty()) return nullptr;
    auto s = std::move(sent_.front());
    sent_.pop_front();
    return s;
}

bool ThreadQueue::HasSent() {
    std::lock_guard<std::mutex> g(mu_);
    return !sent_.empty();
}

bool ThreadQueue::Matches(uint32_t hwnd, UINT message, uint32_t hwndFilter, UINT min, UINT max) const {
    if (hwndFilter == 0xFFFFFFFFu) {
        if (hwnd != 0) return false;
    } else if (hwndFilter != 0 && hwnd != hwndFilter) {
        return false;
    }
    if (min == 0 && max == 0) return true;
    return message >= min && message <= max;
}

bool ThreadQueue::Take(MSG* out, uint32_t hwndFilter, UINT min, UINT max, bool remove) {
    std::lock_guard<std::mutex> g(mu_);
    newBits_ = 0;
    for (auto it = posted_.begin(); it != posted_.end(); ++it) {
        if (!Matches(it->hwnd, it->message, hwndFilter, min, max)) continue;
        out->hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(it->hwnd));
        out->message = it->message;
        out->wParam = it->wParam;
        out->lParam = it->lParam;
        out->time = it->time;
        out->pt = POINT{0, 0};
        if (remove) posted_.erase(it);
        return true;
    }
    // The quit message ends a loop whatever window it is restricted to.
    if (quit_ && Matches(0, WM_QUIT, 0, min, max)) {
        *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(quitCode_), 0, static_cast<DWORD>(Directory::NowMs()), {0, 0}};
        if (remove) quit_ = false;
        return true;
    }
    const uint64_t now = Directory::NowMs();
    for (auto& t : timers_) {
        if (t.due > now || !Matches(t.hwnd, WM_TIMER, hwndFilter, min, max)) continue;
        *out = MSG{reinterpret_cast<HWND>(static_cast<uintptr_t>(t.hwnd)),
                   WM_TIMER,
                   t.id,
                   reinterpret_cast<LPARAM>(t.proc),
                   static_cast<DWORD>(now),
                   {0, 0}};
        // Missed periods do not pile up: one WM_TIMER, then the next period.
        if (remove) t.due = now + t.period;
        return true;
    }
    return false;
}

void ThreadQueue::PostQuit(int code) {
    WaitMode wake;
    {
        std::lock_guard<std::mutex> g(mu_);
        quit_ = true;
        quitCode_ = code;
        newBits_ |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
        wake = waitMode_;
    }
    // Another thread may ask (the layer ending its own threads at exit).
    if (wake) Signal(wake);
}

DWORD ThreadQueue::Status(UINT flags, bool markOld) {
    std::lock_guard<std::mutex> g(mu_);
    uint32_t have = 0;
    if (!posted_.empty() || quit_) have |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    if (!sent_.empty()) have |= QS_SENDMESSAGE;
    const uint64_t now = Directory::NowMs();
    for (auto& t : timers_)
        if (t.due <= now) have |= QS_TIMER;
    // A due timer is news until it is taken.
    uint32_t fresh = newBits_ | (have & QS_TIMER);
    DWORD result = ((have & flags) << 16) | (fresh & flags);
    if (markOld) newBits_ &= ~flags;
    return result;
}

bool ThreadQueue::ReadyLocked(const WaitRule& rule, int64_t* timerMs) {
    if (!rule.ignoreSent && !sent_.empty()) return true;
    if (rule.reply && rule.reply->load(std::memory_order_acquire) != 0) return true;
    if (newBits_ & rule.wakeMask) return true;
    if (rule.anyInput && (rule.wakeMask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)) && (!posted_.empty() || quit_))
        return true;
    *timerMs = -1;
    if (!(rule.wakeMask & QS_TIMER)) return false;
    const uint64_t now = Directory::NowMs();
    for (auto& t : timers_) {
        if (!Matches(t.hwnd, WM_TIMER, rule.hwndFilter, rule.min, rule.max)) continue;
        if (t.due <= now) return true;
        int64_t left = static_cast<int64_t>(t.due - now);
        if (*timerMs < 0 || left < *timerMs) *timerMs = left;
    }
    return false;
}

void ThreadQueue::SpinBeforeSleep(const WaitRule& rule, int64_t timeoutMs) {
    static const bool worthIt = MoreThanOneProcessor();
    if (!worthIt || timeoutMs == 0) return;
    if (watchesToSkip_ > 0) {
        --watchesToSkip_;
        return;
    }
    {
        std::lock_guard<std::mutex> g(mu_);
        int64_t timer;
        if (ReadyLocked(rule, &timer)) return;
        // A 1 left by an earlier watch is stale: whatever it announced is in
        // the queue, and ReadyLocked just looked.
        watch_.store(0, std::memory_order_relaxed);
        waitMode_ = kSpinWait;
    }
    using Clock = std::chrono::steady_clock;
    int64_t budgetNs = kSpinBeforeSleepNs;
    if (timeoutMs > 0) budgetNs = std::min<int64_t>(budgetNs, timeoutMs * 1000000);
    const Clock::time_point until = Clock::now() + std::chrono::nanoseconds(budgetNs);
    bool caught = false;
    for (uint32_t i = 1;; ++i) {
        if (watch_.load(std::memory_order_acquire) != 0 ||
            (rule.reply && rule.reply->load(std::memory_order_acquire) != 0)) {
            caught = true;
            break;
        }
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        // Reading the clock costs more than a look at the word.
        if (i % 64 == 0 && Clock::now() >= until) break;
    }
    if (caught) {
        watchMisses_ = 0;
    } else {
        watchMisses_ = std::min<uint32_t>(watchMisses_ + 1, 7);
        watchesToSkip_ = std::min<uint32_t>((1u << watchMisses_) - 1, kMaxWatchSkips);
    }
    // The caller's wait looks at the queue again under the lock, so nothing
    // that came during the watch is slept past.
    std::lock_guard<std::mutex> g(mu_);
    waitMode_ = kNotWaiting;
}

bool ThreadQueue::Wait(const WaitRule& rule, int64_t timeoutMs) {
    const uint64_t start = Directory::NowMs();
    SpinBeforeSleep(rule, timeoutMs);
    ThreadRecord* rec = Directory::Get()->Thread(slot_);
    for (;;) {
        int64_t slice = timeoutMs;
        if (timeoutMs >= 0) {
            slice = timeoutMs - static_cast<int64_t>(Directory::NowMs() - start);
            if (slice < 0) slice = 0;
        }
        int64_t timer = -1;
        Endpoint::Lead lead(ProcessState::Get().Messages());
        if (lead && wakeFd_ < 0) {
            const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            std::lock_guard<std::mutex> g(mu_);
            wakeFd_ = fd;
        }
        const bool serve = lead && wakeFd_ >= 0;
        {
            std::lock_guard<std::mutex> g(mu_);
            if (ReadyLocked(rule, &timer)) return true;
            if (slice == 0) return false;
            waitMode_ = serve ? kServeWait : kFutexWait;
        }
        if (timer >= 0 && (slice < 0 || timer < slice)) slice = timer;
        if (rec) rec->inWait.store(1, std::memory_order_relaxed);
        if (serve) {
            uint64_t drained;
            if (lead.Wait(wakeFd_, slice)) (void)!::read(wakeFd_, &drained, sizeof drained);
        } else {
            if (signal_.exchange(0, std::memory_order_acquire) == 0) FutexWait(&signal_, 0, slice);
            signal_.store(0, std::memory_order_relaxed);
        }
        if (rec) {
            rec->lastPumpMs.store(Directory::NowMs(), std::memory_order_relaxed);
            rec->inWait.store(0, std::memory_order_relaxed);
        }
        std::lock_guard<std::mutex> g(mu_);
        waitMode_ = kNotWaiting;
    }
}

HANDLE ThreadQueue::InputEvent() {
    std::lock_guard<std::mutex> g(mu_);
    if (!event_) event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return event_;
}

bool ThreadQueue::BeginEventWait(const WaitRule& rule) {
    int64_t timer;
    {
        std::lock_guard<std::mutex> g(mu_);
        if (ReadyLocked(rule, &timer)) return false;
        waitMode_ = kEventWait;
    }
    if (ThreadRecord* rec = Directory::Get()->Thread(slot_)) rec->inWait.store(1, std::memory_order_relaxed);
    return true;
}

void ThreadQueue::EndEventWait() {
    if (ThreadRecord* rec = Directory::Get()->Thread(slot_)) {
        rec->lastPumpMs.store(Directory::NowMs(), std::memory_order_relaxed);
        rec->inWait.store(0, std::memory_order_relaxed);
    }
    std::lock_guard<std::mutex> g(mu_);
    waitMode_ = kNotWaiting;
}

int64_t ThreadQueue::NextTimerMs(const WaitRule& rule) {
    std::lock_guard<std::mutex> g(mu_);
    int64_t timer = -1;
    if (ReadyLocked(rule, &timer)) return 0;
    return timer;
}

} // namespace win32::window
