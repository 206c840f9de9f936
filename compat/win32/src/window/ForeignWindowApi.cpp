// Windows of other toolkits: directory entries owned by one thread of the
// layer, which runs their message and request callbacks.
#include <condition_variable>
#include <thread>

#include "core/Wide.h"
#include "win32/errors.h"
#include "window/Directory.h"
#include "window/Foreign.h"
#include "window/ProcessState.h"
#include "window/Router.h"
#include "window/WindowHandle.h"

using namespace win32;
using namespace win32::window;

namespace {

// Runs the callbacks of foreign windows on one dispatch thread per process, whose queue serves the
// windows registered here. Registering starts that thread if needed, adds a directory entry under
// its thread id and queue slot, then adds a LocalWindow with ForeignProc as its procedure. Posted
// messages and requests pass through the thread's GetMessageW loop to ForeignProc, which calls the
// toolkit under the window's callbackMu. Registration and the stop at exit both hold mu, so the
// thread cannot be stopped halfway through a registration.
struct Dispatcher {
    std::mutex mu;
    std::thread* thread = nullptr; // left behind (not joined) in a forked child
    uint32_t pid = 0;
    uint32_t tid = 0;
    std::shared_ptr<ThreadQueue> queue;
};

// Allocated once and never freed, so calls made during exit can still use it after static
// destructors have run.
Dispatcher& D() {
    static Dispatcher* d = new Dispatcher();
    return *d;
}

LRESULT CALLBACK ForeignProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto w = ProcessState::Get().Window(H(hwnd));
    if (!w || !w->foreign) return DefWindowProcW(hwnd, msg, wParam, lParam);
    ForeignWindow& f = *w->foreign;
    // The mutex is recursive, so a callback may unregister its own window from this thread without
    // deadlocking. The local w keeps the ForeignWindow alive until the lock is released.
    std::lock_guard<std::recursive_mutex> g(f.callbackMu);
    // Checked under the lock: once unregistering has set closed, a message still on its way is
    // swallowed here and reaches no callback.
    if (f.closed) return 0;
    if (msg == kForeignRequestMessage) {
        if (f.onRequest) f.onRequest(f.context, hwnd, static_cast<int>(wParam));
        return 0;
    }
    if (f.onMessage) return f.onMessage(f.context, hwnd, msg, wParam, lParam);
    // Reached only without an onMessage callback; a window that has one gets WM_CLOSE there and no
    // close request.
    if (msg == WM_CLOSE) {
        if (f.onRequest) f.onRequest(f.context, hwnd, VALTOR_FOREIGN_CLOSE);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Starts the process's foreign-window thread once; false if it cannot run.
bool EnsureThread(Dispatcher& d) {
    const uint32_t pid = ProcessState::Get().Pid();
    // The caller holds d.mu. A forked child inherits these fields but not the running thread, so
    // the differing pid makes it start its own.
    if (d.thread && d.pid == pid && d.queue) return true;
    std::mutex readyMu;
    std::condition_variable ready;
    bool done = false;
    d.queue.reset();
    d.pid = pid;
    d.thread = new std::thread([&d, &readyMu, &ready, &done] {
        auto q = ProcessState::CurrentQueue();
        {
            // Notified under the lock: the waiter's locals live until it sees `done`.
            std::lock_guard<std::mutex> g(readyMu);
            // A null queue is published too, so the waiter wakes and returns false instead of
            // blocking forever.
            d.queue = q;
            d.tid = ProcessState::ThreadId();
            done = true;
            ready.notify_one();
        }
        if (!q) return;
        MSG m;
        while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    });
    std::unique_lock<std::mutex> g(readyMu);
    ready.wait(g, [&] { return done; });
    return d.queue != nullptr;
}

std::shared_ptr<LocalWindow> OwnForeign(HWND hwnd) {
    auto w = ProcessState::Get().Window(H(hwnd));
    if (!w || !w->foreign || w->destroying) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return w;
}

} // namespace

namespace win32::window {

void RequestForeign(uint32_t hwnd, int request) { Router::Post(hwnd, kForeignRequestMessage, request, 0); }

void MoveForeground(uint32_t hwnd, bool request) {
    Directory* dir = Directory::Get();
    const uint32_t previous = dir->SetForeground(hwnd);
    WindowInfo info;
    const bool foreign = dir->Lookup(hwnd, &info) && (info.flags & kForeign);
    if (foreign && request) RequestForeign(hwnd, VALTOR_FOREIGN_FOREGROUND);
    // Activating the present foreground window again may repeat the request above but posts no
    // WM_ACTIVATE.
    if (previous == hwnd) return;
    // The losing side first, as the system orders them; each window's own
    // queue keeps the message before the request.
    WindowInfo before;
    if (previous && dir->Lookup(previous, &before) && (before.flags & kForeign)) {
        Router::Post(previous, WM_ACTIVATE, WA_INACTIVE, static_cast<LPARAM>(hwnd));
        RequestForeign(previous, VALTOR_FOREIGN_DEACTIVATE);
    }
    if (foreign) Router::Post(hwnd, WM_ACTIVATE, WA_ACTIVE, static_cast<LPARAM>(previous));
}

void StopForeignThread() {
    Dispatcher& d = D();
    std::lock_guard<std::mutex> g(d.mu);
    // In a forked child the inherited object names a thread that does not run there, so it must
    // not be joined.
    if (!d.thread || d.pid != ProcessState::Get().Pid()) return;
    // The quit message ends the GetMessageW loop; the join below then waits for a callback still
    // in progress.
    if (d.queue) d.queue->PostQuit(0);
    d.queue.reset();
    d.thread->join();
    delete d.thread;
    d.thread = nullptr;
}

} // namespace win32::window

extern "C" HWND WINAPI ValtorRegisterForeignWindow(const ValtorForeignWindowDesc* desc) {
    if (!desc || desc->cbSize != sizeof(ValtorForeignWindowDesc) || !desc->className || WLen(desc->className) == 0 ||
        WLen(desc->className) > kClassLen) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Directory* dir = Directory::Get();
    Dispatcher& d = D();
    std::lock_guard<std::mutex> g(d.mu);
    if (!dir || !EnsureThread(d)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const RECT& r = desc->rect;
    // The entry carries the dispatch thread's id and slot, not the caller's, so the window belongs
    // to that thread whichever thread registers it.
    NewWindow nw{d.tid,
                 d.queue->Slot(),
                 kForeign | (desc->visible ? kVisible : 0u),
                 static_cast<uint32_t>(WS_OVERLAPPEDWINDOW | (desc->visible ? WS_VISIBLE : 0)),
                 0,
                 0,
                 {r.left, r.top, r.right, r.bottom},
                 WView(desc->className),
                 WView(desc->title)};
    uint32_t handle = dir->AddWindow(nw);
    if (!handle) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto f = std::make_shared<ForeignWindow>();
    f->onRequest = desc->onRequest;
    f->onMessage = desc->onMessage;
    f->context = desc->context;
    auto w = std::make_shared<LocalWindow>();
    w->handle = handle;
    w->ownerTid = d.tid;
    w->queue = d.queue;
    w->proc = ForeignProc;
    w->foreign = f;
    ProcessState::Get().AddWindow(w);
    return W(handle);
}

extern "C" BOOL WINAPI ValtorUnregisterForeignWindow(HWND hwnd) {
    auto w = OwnForeign(hwnd);
    if (!w) return FALSE;
    {
        // Waits for a callback running on the layer's thread to finish.
        std::lock_guard<std::recursive_mutex> g(w->foreign->callbackMu);
        w->foreign->closed = true;
    }
    // From here OwnForeign refuses the handle. The local w keeps the queue and handle usable after
    // ProcessState has dropped the window.
    w->destroying = true;
    Directory::Get()->RemoveWindow(w->handle);
    ProcessState::Get().RemoveWindow(w->handle);
    w->queue->DropWindow(w->handle);
    return TRUE;
}

extern "C" BOOL WINAPI ValtorSetForeignWindowActive(HWND hwnd) {
    auto w = OwnForeign(hwnd);
    if (!w) return FALSE;
    // Passing false sends no foreground request back to this window; a foreign window losing the
    // foreground is still told.
    MoveForeground(w->handle, false);
    return TRUE;
}

extern "C" BOOL WINAPI ValtorSetForeignWindowState(HWND hwnd, BOOL visible, BOOL minimized) {
    auto w = OwnForeign(hwnd);
    if (!w) return FALSE;
    // Each flag lands in exactly one of the two masks: visible and not minimized gives set =
    // kVisible, clear = kMinimized.
    uint32_t set = (visible ? kVisible : 0u) | (minimized ? kMinimized : 0u);
    uint32_t clear = (visible ? 0u : kVisible) | (minimized ? 0u : kMinimized);
    return Directory::Get()->UpdateFlags(w->handle, set, clear) ? TRUE : FALSE;
}
