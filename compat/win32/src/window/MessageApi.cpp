// Message queues: getting, peeking and dispatching, posting and sending,
// message waits combined with kernel object waits, timers, registered
// messages.
#include <algorithm>

#include "core/Wide.h"
#include "hook/LowLevelHooks.h"
#include "win32/errors.h"
#include "win32/inject.h"
#include "win32/kernel.h"
#include "win32/thread.h"
#include "window/Directory.h"
#include "window/ProcessState.h"
#include "window/Router.h"
#include "window/WindowHandle.h"

using namespace win32;
using namespace win32::window;

namespace {

// Given to ThreadQueue::Take in place of a window handle to ask for messages that have no window.
constexpr uint32_t kThreadOnly = 0xFFFFFFFFu;

// hwnd filter of GetMessage/PeekMessage: null any, -1 thread messages only.
bool Filter(HWND hwnd, uint32_t* out) {
    if (!hwnd) {
        *out = 0;
        return true;
    }
    if (hwnd == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
        *out = kThreadOnly;
        return true;
    }
    // The window must belong to this process; a handle of another process's window fails here as
    // invalid.
    if (!ProcessState::Get().Window(H(hwnd))) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    *out = H(hwnd);
    return true;
}

// Messages whose lParam points at data a post cannot carry.
bool SyncOnly(UINT msg) {
    return msg == WM_COPYDATA || msg == WM_SETTEXT || msg == WM_GETTEXT || msg == WM_CREATE || msg == WM_NCCREATE;
}

// Sets the last error itself, so callers just return their failure value. The shared pointer keeps
// the queue alive for the length of the call.
std::shared_ptr<ThreadQueue> Queue() {
    auto q = ProcessState::CurrentQueue();
    if (!q) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return q;
}

// Low-level hooks run inside the getters, as the system calls them; their
// deliveries are never the caller's messages.
void RunLowLevelHooks(ThreadQueue& q) {
    // The message range holds a single number, so nothing of the caller's is taken out. The loop
    // empties the queue of deliveries before the caller's own message is looked for.
    MSG delivery;
    while (q.Take(&delivery, kThreadOnly, VALTOR_WM_LOWLEVEL_HOOK, VALTOR_WM_LOWLEVEL_HOOK, true))
        hook::LowLevelHooks::Get().Deliver(delivery);
}

DWORD Elapsed(uint64_t since) { return static_cast<DWORD>(Directory::NowMs() - since); }

} // namespace

// Returns -1 on failure, which a plain truth test takes for a message; callers have to compare
// with 0. FALSE is kept for WM_QUIT.
extern "C" BOOL WINAPI GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    uint32_t filter;
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (!Filter(hwnd, &filter)) return -1;
    auto q = Queue();
    if (!q) return -1;
    ThreadQueue::WaitRule rule;
    rule.hwndFilter = filter;
    rule.min = filterMin;
    rule.max = filterMax;
    // The order in a round matters: sends from other threads are answered first, then hooks run,
    // then the queue is searched. After a wait the whole round is repeated, because what ended it
    // may have been a send rather than a message for the caller.
    for (;;) {
        q->Touch();
        Router::ProcessSent(*q);
        RunLowLevelHooks(*q);
        if (q->Take(msg, filter, filterMin, filterMax, true)) {
            // A delivery can arrive after RunLowLevelHooks and still pass the caller's filter. It
            // is run here and the search goes on, so the caller does not see it.
            if (hook::LowLevelHooks::IsDelivery(*msg)) {
                hook::LowLevelHooks::Get().Deliver(*msg);
                continue;
            }
            return msg->message == WM_QUIT ? FALSE : TRUE;
        }
        q->Wait(rule, -1);
    }
}

// Does not wait. FALSE means an empty queue as well as a failure, and WM_QUIT gives TRUE here,
// unlike in GetMessageW.
extern "C" BOOL WINAPI PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
    uint32_t filter;
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!Filter(hwnd, &filter)) return FALSE;
    auto q = Queue();
    if (!q) return FALSE;
    for (;;) {
        q->Touch();
        // Sends are handled even if the call then finds no message, so a thread that just polls
        // still answers its senders.
        Router::ProcessSent(*q);
        RunLowLevelHooks(*q);
        const bool remove = (removeMsg & PM_REMOVE) != 0;
        if (!q->Take(msg, filter, filterMin, filterMax, remove)) return FALSE;
        if (!hook::LowLevelHooks::IsDelivery(*msg)) return TRUE;
        // One that came in between: run now, or (only peeked) the next round.
        if (remove) hook::LowLevelHooks::Get().Deliver(*msg);
    }
}

extern "C" BOOL WINAPI TranslateMessage(const MSG* msg) {
    // Character messages for the keys whose character does not depend on the
    // keyboard state; everything else is left to the caller's own handling.
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    // Shift and Caps Lock are not consulted, so letters come out lower case: 'A' (0x41) gives 'a'
    // (0x61). The single codes accepted below are space, Enter, Backspace, Tab and Escape.
    WPARAM vk = msg->wParam;
    WCHAR ch = 0;
    if (vk >= '0' && vk <= '9')
        ch = static_cast<WCHAR>(vk);
    else if (vk >= 'A' && vk <= 'Z')
        ch = static_cast<WCHAR>(vk - 'A' + 'a');
    else if (vk == 0x20 || vk == 0x0D || vk == 0x08 || vk == 0x09 || vk == 0x1B)
        ch = static_cast<WCHAR>(vk);
    if (!ch) return FALSE;
    // The character is posted, so the caller gets it from a later GetMessageW or PeekMessageW and
    // not from this call.
    return PostMessageW(msg->hwnd, msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, ch, msg->lParam);
}

extern "C" LRESULT WINAPI DispatchMessageW(const MSG* msg) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Stands before the test for a null window because a timer set without a window has a callback
    // but no hwnd. A WM_TIMER with a callback does not reach the window procedure.
    if (msg->message == WM_TIMER && msg->lParam) {
        // Any process may post a WM_TIMER with any lParam: only the callback of
        // a timer this thread runs is called, anything else is dropped.
        const auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        ThreadQueue* q = ProcessState::CurrentQueueIfAny();
        if (q && q->HasTimerProc(H(msg->hwnd), msg->wParam, proc))
            proc(msg->hwnd, WM_TIMER, msg->wParam, static_cast<DWORD>(Directory::NowMs()));
        return 0;
    }
    // A thread message has no procedure to go to; it is dropped without an error.
    if (!msg->hwnd) return 0;
    if (msg->message == VALTOR_WM_STALL) {
        // A test's stand-in for a handler that hangs; bounded so a forgotten
        // stall cannot outlive the test.
        Sleep(static_cast<DWORD>(std::min<WPARAM>(msg->wParam, 600000)));
        return 0;
    }
    // The shared pointer keeps the LocalWindow alive through the call, even if the procedure
    // destroys its own window.
    auto w = ProcessState::Get().Window(H(msg->hwnd));
    if (!w || w->destroying) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return Router::CallLocal(*w, msg->message, msg->wParam, msg->lParam);
}

extern "C" void WINAPI PostQuitMessage(int exitCode) {
    if (auto q = Queue()) q->PostQuit(exitCode);
}

// Waits once and returns TRUE whatever ended the wait, so the caller still has to look for a
// message with PeekMessageW.
extern "C" BOOL WINAPI WaitMessage(void) {
    auto q = Queue();
    if (!q) return FALSE;
    ThreadQueue::WaitRule rule;
    q->Wait(rule, -1);
    Router::ProcessSent(*q);
    return TRUE;
}

extern "C" DWORD WINAPI GetQueueStatus(UINT flags) {
    auto q = Queue();
    return q ? q->Status(flags, true) : 0;
}

extern "C" DWORD WINAPI GetMessageTime(void) { return static_cast<DWORD>(Directory::NowMs()); }

// A null window means the calling thread's own queue. A broadcast returns TRUE even if some of the
// posts fail.
extern "C" BOOL WINAPI PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (SyncOnly(msg)) {
        SetLastError(ERROR_MESSAGE_SYNC_ONLY);
        return FALSE;
    }
    if (!hwnd) return PostThreadMessageW(ProcessState::ThreadId(), msg, wParam, lParam);
    if (hwnd == HWND_BROADCAST) {
        Directory* dir = Directory::Get();
        if (!dir) return FALSE;
        for (uint32_t h : dir->List(0)) Router::Post(h, msg, wParam, lParam);
        return TRUE;
    }
    return Router::Post(H(hwnd), msg, wParam, lParam) ? TRUE : FALSE;
}

extern "C" BOOL WINAPI PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (SyncOnly(msg)) {
        SetLastError(ERROR_MESSAGE_SYNC_ONLY);
        return FALSE;
    }
    // A thread posting to itself needs a queue first; Queue() sees to that and sets the error if
    // there is none.
    if (threadId == ProcessState::ThreadId() && !Queue()) return FALSE;
    return Router::PostThread(threadId, msg, wParam, lParam) ? TRUE : FALSE;
}

// Waits without limit, in a broadcast for one window after another. A failed send gives 0, which
// looks the same as an answer of 0; SendMessageTimeoutW tells the two apart.
extern "C" LRESULT WINAPI SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (hwnd == HWND_BROADCAST) {
        if (Directory* dir = Directory::Get())
            for (uint32_t h : dir->List(0)) Router::Send(h, msg, wParam, lParam, SMTO_NORMAL, INFINITE, &result);
        return 0;
    }
    return Router::Send(H(hwnd), msg, wParam, lParam, SMTO_NORMAL, INFINITE, &result) ? result : 0;
}

// The return value tells whether the send worked and *result holds the answer, 0 on failure. In a
// broadcast the timeout counts for each window anew, so three silent windows at 1000 ms can take
// three seconds; their answers are dropped.
extern "C" LRESULT WINAPI SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                                              UINT timeoutMs, PDWORD_PTR result) {
    LRESULT r = 0;
    if (hwnd == HWND_BROADCAST) {
        if (Directory* dir = Directory::Get())
            for (uint32_t h : dir->List(0)) Router::Send(h, msg, wParam, lParam, flags, timeoutMs, &r);
        if (result) *result = 0;
        return TRUE;
    }
    if (!Router::Send(H(hwnd), msg, wParam, lParam, flags, timeoutMs, &r)) {
        if (result) *result = 0;
        return 0;
    }
    if (result) *result = static_cast<DWORD_PTR>(r);
    return TRUE;
}

extern "C" BOOL WINAPI SendNotifyMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // A shorter list than SyncOnly: WM_CREATE and WM_NCCREATE are let through here.
    if (msg == WM_COPYDATA || msg == WM_SETTEXT || msg == WM_GETTEXT) {
        SetLastError(ERROR_MESSAGE_SYNC_ONLY);
        return FALSE;
    }
    if (hwnd == HWND_BROADCAST) {
        if (Directory* dir = Directory::Get())
            for (uint32_t h : dir->List(0)) Router::Notify(h, msg, wParam, lParam);
        return TRUE;
    }
    return Router::Notify(H(hwnd), msg, wParam, lParam) ? TRUE : FALSE;
}

extern "C" BOOL WINAPI InSendMessage(void) {
    ThreadQueue* q = ProcessState::CurrentQueueIfAny();
    // processing holds the sends this thread is handling at the moment; it is empty outside of
    // them.
    return q && !q->processing.empty() ? TRUE : FALSE;
}

extern "C" BOOL WINAPI ReplyMessage(LRESULT result) {
    ThreadQueue* q = ProcessState::CurrentQueueIfAny();
    if (!q || q->processing.empty()) return FALSE;
    // Sends can nest when a handler runs another one, and the last entry is the innermost, the one
    // being handled now.
    Router::Reply(*q->processing.back(), result);
    return TRUE;
}

// Returns the index of a signalled handle, or WAIT_OBJECT_0 + count for input: with two handles, 0
// and 1 are the handles and 2 is the queue.
extern "C" DWORD WINAPI MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD timeoutMs, DWORD wakeMask,
                                                    DWORD flags) {
    // One of the wait slots is kept for the queue's own event, hence one handle fewer than
    // WaitForMultipleObjects takes.
    if (count > MAXIMUM_WAIT_OBJECTS - 1 || (count && !handles) || (flags & MWMO_WAITALL)) {
        // Waiting for all objects and input at once is not supported here.
        SetLastError((flags & MWMO_WAITALL) ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    auto q = Queue();
    if (!q) return WAIT_FAILED;
    ThreadQueue::WaitRule rule;
    rule.wakeMask = wakeMask;
    rule.anyInput = (flags & MWMO_INPUTAVAILABLE) != 0;
    const uint64_t begin = Directory::NowMs();
    // The handles are copied because the queue's event has to follow them in the same array.
    HANDLE all[MAXIMUM_WAIT_OBJECTS];
    for (DWORD i = 0; i < count; ++i) all[i] = handles[i];
    for (;;) {
        // Sends to this thread run while it waits, so its senders never hang.
        const bool ranSent = Router::ProcessSent(*q);
        // The sends have already run by now, so the caller is told here instead of relying on the
        // status below to still show them.
        if (ranSent && (wakeMask & QS_SENDMESSAGE)) return WAIT_OBJECT_0 + count;
        const DWORD status = q->Status(wakeMask, false);
        // The high word tells what is in the queue now, the low word what has come in newly. With
        // MWMO_INPUTAVAILABLE, input that was seen before but not removed therefore also ends the
        // wait.
        if ((rule.anyInput ? (status >> 16) : status) & wakeMask) return WAIT_OBJECT_0 + count;
        DWORD left = INFINITE;
        if (timeoutMs != INFINITE) {
            const DWORD spent = Elapsed(begin);
            // Clamped because the subtraction is unsigned: 130 ms spent of 100 would wrap to a
            // huge wait. With 0 left the handles are still polled once.
            left = spent >= timeoutMs ? 0 : timeoutMs - spent;
        }
        // Without handles the queue's own wait is enough, and its false result means that the time
        // is up.
        if (count == 0) {
            if (!q->Wait(rule, left == INFINITE ? -1 : static_cast<int64_t>(left))) return WAIT_TIMEOUT;
            continue;
        }
        HANDLE event = q->InputEvent();
        if (!event) return WAIT_FAILED;
        // The queue's event is set by whatever arrives while we sleep on it.
        if (!q->BeginEventWait(rule)) continue;
        int64_t timer = q->NextTimerMs(rule);
        DWORD slice = left;
        // Sleeps no longer than to the next timer, so that the loop can look at the status again
        // when it is due: with 500 ms left and a timer in 40, the slice is 40. A negative value
        // means no timer.
        if (timer >= 0 && (slice == INFINITE || static_cast<DWORD>(timer) < slice)) slice = static_cast<DWORD>(timer);
        all[count] = event;
        DWORD r = WaitForMultipleObjects(count + 1, all, FALSE, slice);
        // Done before any of the returns below, so a BeginEventWait that succeeded is always
        // paired.
        q->EndEventWait();
        if (r == WAIT_FAILED) return WAIT_FAILED;
        // A signalled or abandoned handle of the caller is returned as it is. Index count is the
        // queue's event, which falls through to another round that checks the status.
        if (r < WAIT_OBJECT_0 + count || (r >= WAIT_ABANDONED_0 && r < WAIT_ABANDONED_0 + count)) return r;
        // A timeout may be just the end of a timer slice; the call gives up when the caller's
        // whole time has passed, after one last look for input that came in at the end.
        if (r == WAIT_TIMEOUT && left != INFINITE && Elapsed(begin) >= timeoutMs) {
            const DWORD last = q->Status(wakeMask, false);
            return ((rule.anyInput ? (last >> 16) : last) & wakeMask) ? WAIT_OBJECT_0 + count : WAIT_TIMEOUT;
        }
    }
}

extern "C" DWORD WINAPI MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs,
                                                  DWORD wakeMask) {
    return MsgWaitForMultipleObjectsEx(count, handles, timeoutMs, wakeMask, waitAll ? MWMO_WAITALL : 0);
}

extern "C" UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
    std::shared_ptr<ThreadQueue> q;
    if (hwnd) {
        auto w = ProcessState::Get().Window(H(hwnd));
        if (!w || w->destroying) {
            // Timers of other processes' windows cannot be set from here.
            SetLastError(Directory::Get() && Directory::Get()->Exists(H(hwnd)) ? ERROR_ACCESS_DENIED
                                                                               : ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        // The timer goes to the queue of the window's thread, which need not be the calling one.
        q = w->queue;
    } else {
        q = Queue();
        if (!q) return 0;
    }
    UINT_PTR r = q->SetTimer(H(hwnd), id, elapseMs, proc);
    if (!r) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    // A window timer returns the caller's id, with 1 in place of 0 so that success cannot be read
    // as failure. A thread timer returns the number the queue gave it.
    return hwnd ? (r ? (id ? id : 1) : 0) : r;
}

extern "C" BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id) {
    std::shared_ptr<ThreadQueue> q;
    if (hwnd) {
        auto w = ProcessState::Get().Window(H(hwnd));
        // Unlike SetTimer this accepts a window that is being destroyed, so its timers can still
        // be stopped.
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        q = w->queue;
    } else {
        q = Queue();
        if (!q) return FALSE;
    }
    if (!q->KillTimer(H(hwnd), id)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

extern "C" UINT WINAPI RegisterWindowMessageW(LPCWSTR name) {
    Directory* dir = Directory::Get();
    std::u16string_view n = WView(name);
    // An empty name, one over the length limit and a directory that cannot be had share one error
    // code.
    if (!dir || n.empty() || n.size() > kAtomNameLen) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    UINT id = dir->RegisterMessage(n);
    if (!id) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return id;
}

// Every process of the machine root runs as one user at one integrity
// level: no message is ever filtered, so allowing one changes nothing.
extern "C" BOOL WINAPI ChangeWindowMessageFilterEx(HWND hwnd, UINT, DWORD action, PCHANGEFILTERSTRUCT status) {
    // The arguments are checked in order: action, window, then the status record, so a bad action
    // is reported even for a bad window.
    if (action != MSGFLT_ALLOW && action != MSGFLT_DISALLOW && action != MSGFLT_RESET) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (status) {
        // The caller has to fill in cbSize beforehand; ExtStatus is written only if it matches.
        if (status->cbSize != sizeof(CHANGEFILTERSTRUCT)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        status->ExtStatus = 0;
    }
    return TRUE;
}

extern "C" BOOL WINAPI ChangeWindowMessageFilter(UINT, DWORD flag) {
    // The flag is checked, the message number is ignored.
    if (flag != MSGFLT_ADD && flag != MSGFLT_REMOVE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}
