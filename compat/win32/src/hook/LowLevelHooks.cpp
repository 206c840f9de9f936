#include "hook/LowLevelHooks.h"

#include <utility>

#include "win32/keyboard.h"
#include "win32/thread.h"

namespace win32::hook {
namespace {

// How often the pump looks at its stop flag while no input comes.
constexpr DWORD kPumpPollMs = 100;
// A thread that stops getting its messages keeps no more than this many
// calls of a hook waiting; the oldest go first.
constexpr size_t kMostWaiting = 1024;

bool IsAlt(WORD vk) { return vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU; }

void Move(const ValtorInputEvent& e, POINT* position) {
    if (e.flags & VALTOR_MOUSE_ABSOLUTE) {
        position->x = e.x;
        position->y = e.y;
    } else {
        position->x += e.x;
        position->y += e.y;
    }
}

} // namespace

LowLevelHooks& LowLevelHooks::Get() {
    static LowLevelHooks hooks;
    return hooks;
}

LowLevelHooks::~LowLevelHooks() { StopPump(); }

std::vector<HookCall> LowLevelHooks::Translate(const ValtorInputEvent& e, InputState* state) {
    std::vector<HookCall> calls;
    HookCall call;
    if (e.kind == VALTOR_INPUT_KEY) {
        const bool up = (e.flags & VALTOR_KEY_UP) != 0;
        if (IsAlt(e.vk)) state->altDown = !up;
        // Keys pressed or released while Alt is down are system keys.
        call.message = state->altDown ? (up ? WM_SYSKEYUP : WM_SYSKEYDOWN) : (up ? WM_KEYUP : WM_KEYDOWN);
        call.key.vkCode = e.vk;
        call.key.scanCode = e.scanCode;
        call.key.flags = ((e.flags & VALTOR_KEY_EXTENDED) ? LLKHF_EXTENDED : 0u) |
                         (state->altDown ? LLKHF_ALTDOWN : 0u) | (up ? LLKHF_UP : 0u);
        call.key.time = e.time;
        calls.push_back(call);
        return calls;
    }
    if (e.kind != VALTOR_INPUT_MOUSE) return calls;
    Move(e, &state->position);
    call.mouse.pt = state->position;
    call.mouse.time = e.time;
    const bool moved = (e.flags & VALTOR_MOUSE_ABSOLUTE) || e.x != 0 || e.y != 0;
    const struct {
        uint32_t button;
        WPARAM message;
    } transitions[] = {{VALTOR_MOUSE_LEFT_DOWN, WM_LBUTTONDOWN},   {VALTOR_MOUSE_LEFT_UP, WM_LBUTTONUP},
                       {VALTOR_MOUSE_RIGHT_DOWN, WM_RBUTTONDOWN},  {VALTOR_MOUSE_RIGHT_UP, WM_RBUTTONUP},
                       {VALTOR_MOUSE_MIDDLE_DOWN, WM_MBUTTONDOWN}, {VALTOR_MOUSE_MIDDLE_UP, WM_MBUTTONUP},
                       {VALTOR_MOUSE_WHEEL, WM_MOUSEWHEEL}};
    if (moved || !(e.buttons & 0xFFFF)) {
        call.message = WM_MOUSEMOVE;
        calls.push_back(call);
    }
    for (const auto& t : transitions) {
        if (!(e.buttons & t.button)) continue;
        call.message = t.message;
        call.mouse.mouseData =
            t.button == VALTOR_MOUSE_WHEEL ? static_cast<DWORD>(static_cast<uint16_t>(e.wheel)) << 16 : 0;
        calls.push_back(call);
    }
    return calls;
}

HHOOK LowLevelHooks::Install(int kind, HOOKPROC proc, DWORD threadId) {
    std::lock_guard<std::mutex> pumpGuard(pumpMutex_);
    uintptr_t id;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        id = next_++;
        hooks_[id] = Hook{kind, proc, threadId, {}};
    }
    StartPump();
    return reinterpret_cast<HHOOK>(id);
}

bool LowLevelHooks::Remove(HHOOK hook) {
    std::lock_guard<std::mutex> pumpGuard(pumpMutex_);
    bool empty;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (hooks_.erase(reinterpret_cast<uintptr_t>(hook)) == 0) return false;
        empty = hooks_.empty();
    }
    if (empty) StopPump();
    return true;
}

void LowLevelHooks::StartPump() {
    if (pump_.joinable()) return;
    // Hooks see what comes after they went in; the position is the fold of
    // everything before, as the cursor's.
    ULONGLONG cursor = 0;
    InputState state;
    ValtorInputEvent e;
    while (ValtorReadInjectedInput(&cursor, &e, 0)) {
        if (e.kind == VALTOR_INPUT_MOUSE) Move(e, &state.position);
        if (e.kind == VALTOR_INPUT_KEY && IsAlt(e.vk)) state.altDown = !(e.flags & VALTOR_KEY_UP);
    }
    stop_.store(false);
    pump_ = std::thread([this, cursor, state] { Pump(cursor, state); });
}

void LowLevelHooks::StopPump() {
    stop_.store(true);
    if (pump_.joinable()) pump_.join();
}

void LowLevelHooks::Pump(ULONGLONG cursor, InputState state) {
    ValtorInputEvent e;
    while (!stop_.load()) {
        if (ValtorReadInjectedInput(&cursor, &e, kPumpPollMs)) Offer(e, &state);
    }
}

void LowLevelHooks::Offer(const ValtorInputEvent& e, InputState* state) {
    const std::vector<HookCall> calls = Translate(e, state);
    const int kind = e.kind == VALTOR_INPUT_KEY ? WH_KEYBOARD_LL : WH_MOUSE_LL;
    std::vector<std::pair<uintptr_t, DWORD>> wake;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (auto& [id, hook] : hooks_) {
            if (hook.kind != kind || calls.empty()) continue;
            const bool idle = hook.waiting.empty();
            for (const HookCall& call : calls) hook.waiting.push_back(call);
            while (hook.waiting.size() > kMostWaiting) hook.waiting.pop_front();
            if (idle) wake.emplace_back(id, hook.threadId);
        }
    }
    for (const auto& [id, thread] : wake) {
        if (PostThreadMessageW(thread, VALTOR_WM_LOWLEVEL_HOOK, static_cast<WPARAM>(id), 0)) continue;
        // The thread is gone or its queue full: its calls would never run.
        std::lock_guard<std::mutex> guard(mutex_);
        auto it = hooks_.find(id);
        if (it != hooks_.end()) it->second.waiting.clear();
    }
}

void LowLevelHooks::Deliver(const MSG& msg) {
    const uintptr_t id = static_cast<uintptr_t>(msg.wParam);
    for (;;) {
        HookCall call;
        HOOKPROC proc;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            auto it = hooks_.find(id);
            // Another process may post the message: only this thread's own
            // hooks run.
            if (it == hooks_.end() || it->second.threadId != GetCurrentThreadId() || it->second.waiting.empty()) return;
            call = it->second.waiting.front();
            it->second.waiting.pop_front();
            proc = it->second.proc;
        }
        void* record = call.message >= WM_MOUSEFIRST && call.message <= WM_MOUSELAST ? static_cast<void*>(&call.mouse)
                                                                                     : static_cast<void*>(&call.key);
        proc(HC_ACTION, call.message, reinterpret_cast<LPARAM>(record));
    }
}

} // namespace win32::hook
