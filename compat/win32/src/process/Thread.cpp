// Threads created through the API: detached system threads whose handles are
// waitable objects, signalled when the thread function returns.
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/Liveness.h"
#include "core/Wide.h"
#include "kernel/HandleTable.h"
#include "kernel/Waitable.h"
#include "win32/errors.h"
#include "win32/thread.h"

namespace win32 {
namespace {

// TerminateThread stops a thread where it stands, as the platform does: no
// code of the thread runs any more, not even its cleanup, and what it holds
// stays held. The thread is sent this signal; the handler marks the flag it
// carries and parks the thread for good.
int TerminateSignal() { return SIGRTMIN + 3; }

[[noreturn]] void Park() {
    for (;;) ::pause();
}

void OnTerminateSignal(int, siginfo_t* info, void*) {
    static_cast<std::atomic<bool>*>(info->si_value.sival_ptr)->store(true, std::memory_order_release);
    Park();
}

void InstallTerminateHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = &OnTerminateSignal;
        action.sa_flags = SA_SIGINFO;
        // Nothing else runs on a parked thread: every signal waits, so
        // pause() never returns.
        sigfillset(&action.sa_mask);
        sigaction(TerminateSignal(), &action, nullptr);
    });
}

class ThreadObject;
thread_local ThreadObject* t_self = nullptr;

class ThreadObject : public Waitable {
public:
    ThreadObject(LPTHREAD_START_ROUTINE start, LPVOID param, bool suspended)
        : Waitable(ObjectType::Thread), start_(start), param_(param), suspended_(suspended) {}

    bool IsSignaled(uint32_t) override {
        return ended_.load(std::memory_order_acquire) || parked_.load(std::memory_order_acquire);
    }
    // Between the signal and the handler nobody notifies: waiters look again.
    int64_t RecheckMs() override { return terminating_.load() && !parked_.load() ? 1 : -1; }

    // Runs on the new thread.
    void Run() {
        t_self = this;
        {
            std::unique_lock lock(mutex_);
            tid_ = CurrentTid();
            self_ = pthread_self();
            started_.notify_all();
            started_.wait(lock, [&] { return !suspended_; });
        }
        DWORD code = start_(param_);
        {
            // A termination sent before this point parks the thread here.
            std::lock_guard lock(mutex_);
            if (terminating_) return;
            exitCode_.store(code);
            ended_.store(true, std::memory_order_release);
        }
        NotifyStateChanged();
    }

    // False when the thread has already ended (or been terminated).
    bool Terminate(DWORD code) {
        {
            std::lock_guard lock(mutex_);
            if (ended_.load() || terminating_.load()) return false;
            terminating_ = true;
            exitCode_.store(code);
            if (t_self == this) {
                parked_.store(true, std::memory_order_release);
            } else {
                InstallTerminateHandler();
                sigval value{};
                value.sival_ptr = &parked_;
                pthread_sigqueue(self_, TerminateSignal(), value);
            }
        }
        NotifyStateChanged();
        if (t_self == this) Park();
        return true;
    }

    uint32_t WaitForTid() {
        std::unique_lock lock(mutex_);
        started_.wait(lock, [&] { return tid_ != 0; });
        return tid_;
    }

    // Returns the suspend count before the call, as the platform does.
    DWORD Resume() {
        std::lock_guard lock(mutex_);
        DWORD previous = suspended_ ? 1 : 0;
        suspended_ = false;
        started_.notify_all();
        return previous;
    }

    DWORD ExitCode() const { return ended_.load() || parked_.load() ? exitCode_.load() : STILL_ACTIVE; }
    uint32_t Tid() { return WaitForTid(); }
    std::atomic<int> priority{THREAD_PRIORITY_NORMAL};

private:
    LPTHREAD_START_ROUTINE start_;
    LPVOID param_;
    std::mutex mutex_;
    std::condition_variable started_;
    bool suspended_;
    uint32_t tid_ = 0;
    pthread_t self_{};
    std::atomic<bool> ended_{false};
    std::atomic<bool> terminating_{false};
    std::atomic<bool> parked_{false}; // set by the terminated thread itself
    std::atomic<DWORD> exitCode_{STILL_ACTIVE};
};

thread_local int t_ownPriority = THREAD_PRIORITY_NORMAL;

const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

// Lower priorities become a higher nice value of the thread; raising above
// normal needs privileges this user lacks, so it is kept as a request only.
void ApplyNice(uint32_t tid, int priority) {
    if (priority >= THREAD_PRIORITY_NORMAL) return;
    int nice = priority <= THREAD_PRIORITY_IDLE ? 19 : -priority * 5;
    ::setpriority(PRIO_PROCESS, tid, nice);
}

bool ValidPriority(int p) {
    return (p >= THREAD_PRIORITY_LOWEST && p <= THREAD_PRIORITY_HIGHEST) || p == THREAD_PRIORITY_IDLE ||
           p == THREAD_PRIORITY_TIME_CRITICAL;
}

} // namespace
} // namespace win32

using win32::HandleTable;
using win32::ThreadObject;

extern "C" {

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID param,
                           DWORD flags, LPDWORD threadId) {
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto thread = std::make_shared<ThreadObject>(start, param, (flags & CREATE_SUSPENDED) != 0);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stackSize >= static_cast<SIZE_T>(PTHREAD_STACK_MIN)) pthread_attr_setstacksize(&attr, stackSize);
    // The new thread holds its own reference until it ends.
    auto* self = new std::shared_ptr<ThreadObject>(thread);
    pthread_t t;
    int rc = pthread_create(
        &t, &attr,
        [](void* p) -> void* {
            std::unique_ptr<std::shared_ptr<ThreadObject>> ref(static_cast<std::shared_ptr<ThreadObject>*>(p));
            (*ref)->Run();
            return nullptr;
        },
        self);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete self;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    uint32_t tid = thread->WaitForTid();
    if (threadId) *threadId = tid;
    HANDLE h = HandleTable::Instance().Insert(thread, THREAD_ALL_ACCESS);
    return h;
}

DWORD WINAPI ResumeThread(HANDLE h) {
    auto thread = HandleTable::Instance().Get<ThreadObject>(h);
    if (!thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    return thread->Resume();
}

BOOL WINAPI GetExitCodeThread(HANDLE h, LPDWORD code) {
    auto thread = HandleTable::Instance().Get<ThreadObject>(h);
    if (!thread || !code) {
        SetLastError(thread ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *code = thread->ExitCode();
    return TRUE;
}

DWORD WINAPI GetThreadId(HANDLE h) {
    if (h == win32::kCurrentThread) return win32::CurrentTid();
    auto thread = HandleTable::Instance().Get<ThreadObject>(h);
    if (!thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return thread->Tid();
}

BOOL WINAPI TerminateThread(HANDLE h, DWORD code) {
    if (h == win32::kCurrentThread) {
        if (win32::t_self) win32::t_self->Terminate(code);
        // A thread the layer did not start has no handle to signal.
        win32::Park();
    }
    uint32_t access = 0;
    auto thread = HandleTable::Instance().Get<ThreadObject>(h, &access);
    if (!thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!(access & THREAD_TERMINATE) || !thread->Terminate(code)) {
        // Also the platform's answer for a thread that has ended.
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

HANDLE WINAPI GetCurrentThread(void) { return win32::kCurrentThread; }
DWORD WINAPI GetCurrentThreadId(void) { return win32::CurrentTid(); }

BOOL WINAPI SetThreadPriority(HANDLE h, int priority) {
    if (!win32::ValidPriority(priority)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (h == win32::kCurrentThread) {
        win32::t_ownPriority = priority;
        win32::ApplyNice(win32::CurrentTid(), priority);
        return TRUE;
    }
    auto thread = HandleTable::Instance().Get<ThreadObject>(h);
    if (!thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    thread->priority = priority;
    win32::ApplyNice(thread->Tid(), priority);
    return TRUE;
}

int WINAPI GetThreadPriority(HANDLE h) {
    if (h == win32::kCurrentThread) return win32::t_ownPriority;
    auto thread = HandleTable::Instance().Get<ThreadObject>(h);
    if (!thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return THREAD_PRIORITY_ERROR_RETURN;
    }
    return thread->priority;
}

HRESULT WINAPI SetThreadDescription(HANDLE h, PCWSTR description) {
    if (!description) return E_INVALIDARG;
    // The system keeps 15 bytes of a thread name.
    std::string name = win32::Narrow(win32::WView(description)).substr(0, 15);
    if (h == win32::kCurrentThread) {
        pthread_setname_np(pthread_self(), name.c_str());
        return S_OK;
    }
    auto thread = HandleTable::Instance().Get<ThreadObject>(h);
    if (!thread) return HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%u/comm", thread->Tid());
    if (FILE* f = std::fopen(path, "w")) {
        std::fputs(name.c_str(), f);
        std::fclose(f);
    }
    return S_OK;
}

} // extern "C"
