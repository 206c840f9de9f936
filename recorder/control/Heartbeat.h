#pragma once
// Proves that the host's main thread still dispatches window messages: every
// interval a heartbeat is sent to the event window. A main thread that stops
// answering while the controller's lock is free is restarted at the first
// time-out; one that hangs while the controller holds its lock (typically
// finishing a file) is given six logged time-outs and restarted at the
// seventh. An answered heartbeat starts the count again.
#include <cstdint>
#include <functional>

#include <windows.h>

namespace Core {

class Heartbeat {
public:
    struct Wiring {
        HANDLE exitEvent = nullptr;
        HANDLE restartEvent = nullptr;
        // The event window, asked at every beat (it exists only while the loop runs).
        std::function<HWND()> window;
        // Whether the controller holds its lock: a non-blocking probe that
        // leaves the lock as it found it.
        std::function<bool()> controllerBusy;
    };

    static constexpr DWORD kDefaultIntervalMs = 10000;
    // Consecutive time-outs tolerated while the controller is busy.
    static constexpr int32_t kBusyTimeoutsTolerated = 6;

    explicit Heartbeat(Wiring wiring, DWORD intervalMs = kDefaultIntervalMs);

    // The thread's body: returns when the exit event is seen or after asking
    // for a restart.
    void Run();

private:
    // One beat; true when the thread is to end.
    bool Beat();

    Wiring wiring_;
    DWORD intervalMs_;
    int32_t timeouts_ = 0;
};

} // namespace Core
