#pragma once
// The process's low-level hooks: the table of installed hooks, the pump that
// turns each injected event into the calls of the hooks of its kind, and the
// delivery of those calls on the installing thread, through a private thread
// message that the message getters take out of the queue and never return.
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "win32/hooks.h"
#include "win32/inject.h"

// Posted to an installing thread when calls of its hook are waiting.
#define VALTOR_WM_LOWLEVEL_HOOK 0x03FD

namespace win32::hook {

// One call of a hook procedure: the message (wParam) and the record lParam
// points at.
struct HookCall {
    WPARAM message = 0;
    KBDLLHOOKSTRUCT key{};
    MSLLHOOKSTRUCT mouse{};
};

// What the machine's keyboard and mouse look like between events.
struct InputState {
    bool altDown = false;
    POINT position{0, 0};
};

class LowLevelHooks {
public:
    static LowLevelHooks& Get();
    ~LowLevelHooks();

    HHOOK Install(int kind, HOOKPROC proc, DWORD threadId);
    bool Remove(HHOOK hook);
    static bool IsDelivery(const MSG& msg) { return !msg.hwnd && msg.message == VALTOR_WM_LOWLEVEL_HOOK; }
    // Makes the waiting calls of the hook the message names, on this thread.
    void Deliver(const MSG& msg);

    // The calls one event makes of the hooks of its kind (keyboard for keys,
    // mouse otherwise), the state moved on past it.
    static std::vector<HookCall> Translate(const ValtorInputEvent& event, InputState* state);

private:
    struct Hook {
        int kind;
        HOOKPROC proc;
        DWORD threadId;
        std::deque<HookCall> waiting;
    };

    LowLevelHooks() = default;
    void StartPump();
    void StopPump();
    void Pump(ULONGLONG cursor, InputState state);
    void Offer(const ValtorInputEvent& event, InputState* state);

    std::mutex mutex_;
    std::map<uintptr_t, Hook> hooks_;
    uintptr_t next_ = 1;
    // Serialises the pump's start and stop; taken before mutex_.
    std::mutex pumpMutex_;
    std::thread pump_;
    std::atomic<bool> stop_{false};
};

} // namespace win32::hook
