// Multimedia timers over the default timer queue.
#include <map>
#include <mutex>

#include "win32/errors.h"
#include "win32/timerqueue.h"

namespace {

struct MultimediaTimer {
    HANDLE timer;
    LPTIMECALLBACK callback;
    DWORD_PTR user;
};

std::mutex& Lock() {
    static std::mutex m;
    return m;
}

std::map<UINT, MultimediaTimer>& Timers() {
    static std::map<UINT, MultimediaTimer> timers;
    return timers;
}

UINT g_nextId = 1;

// The id travels as the queue timer's parameter: a callback that fires
// after its timer was killed finds nothing and does nothing.
void CALLBACK Fire(PVOID parameter, BOOLEAN) {
    UINT id = static_cast<UINT>(reinterpret_cast<uintptr_t>(parameter));
    LPTIMECALLBACK callback = nullptr;
    DWORD_PTR user = 0;
    {
        std::lock_guard<std::mutex> guard(Lock());
        auto it = Timers().find(id);
        if (it == Timers().end()) return;
        callback = it->second.callback;
        user = it->second.user;
    }
    callback(id, 0, user, 0, 0);
}

} // namespace

extern "C" {

UINT WINAPI timeSetEvent(UINT delay, UINT, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags) {
    if (delay == 0 || !callback) return 0;
    std::lock_guard<std::mutex> guard(Lock());
    UINT id = g_nextId++;
    if (g_nextId == 0) g_nextId = 1;
    HANDLE timer = nullptr;
    DWORD period = (flags & TIME_PERIODIC) ? delay : 0;
    if (!CreateTimerQueueTimer(&timer, nullptr, &Fire, reinterpret_cast<PVOID>(static_cast<uintptr_t>(id)), delay,
                               period, period ? WT_EXECUTEDEFAULT : WT_EXECUTEONLYONCE)) {
        return 0;
    }
    Timers()[id] = MultimediaTimer{timer, callback, user};
    return id;
}

UINT WINAPI timeKillEvent(UINT id) {
    HANDLE timer = nullptr;
    {
        std::lock_guard<std::mutex> guard(Lock());
        auto it = Timers().find(id);
        if (it == Timers().end()) return MMSYSERR_INVALPARAM;
        timer = it->second.timer;
        Timers().erase(it);
    }
    DeleteTimerQueueTimer(nullptr, timer, nullptr);
    return TIMERR_NOERROR;
}

} // extern "C"
