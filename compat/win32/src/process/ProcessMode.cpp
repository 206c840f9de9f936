// The error mode and the priority class of a process.
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <windows.h>

namespace {

std::atomic<UINT> g_errorMode{0};
std::atomic<DWORD> g_ownClass{NORMAL_PRIORITY_CLASS};

struct ClassNice {
    DWORD priorityClass;
    int nice;
};

// Lowest nice first, so a nice value maps back to the class whose range holds it.
constexpr ClassNice kClasses[] = {
    {REALTIME_PRIORITY_CLASS, -20}, {HIGH_PRIORITY_CLASS, -10},        {ABOVE_NORMAL_PRIORITY_CLASS, -5},
    {NORMAL_PRIORITY_CLASS, 0},     {BELOW_NORMAL_PRIORITY_CLASS, 10}, {IDLE_PRIORITY_CLASS, 19},
};

const ClassNice* Find(DWORD priorityClass) {
    for (const ClassNice& c : kClasses) {
        if (c.priorityClass == priorityClass) return &c;
    }
    return nullptr;
}

DWORD ClassOfNice(int nice) {
    DWORD found = REALTIME_PRIORITY_CLASS;
    for (const ClassNice& c : kClasses) {
        if (nice >= c.nice) found = c.priorityClass;
    }
    return found;
}

// 0 when the handle names no process.
pid_t PidOf(HANDLE process) {
    if (process == GetCurrentProcess()) return getpid();
    return static_cast<pid_t>(GetProcessId(process));
}

} // namespace

extern "C" UINT WINAPI SetErrorMode(UINT mode) { return g_errorMode.exchange(mode); }

extern "C" UINT WINAPI GetErrorMode(void) { return g_errorMode.load(); }

extern "C" BOOL WINAPI SetPriorityClass(HANDLE process, DWORD priorityClass) {
    const ClassNice* wanted = Find(priorityClass);
    if (!wanted) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    pid_t pid = PidOf(process);
    if (pid == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(pid), wanted->nice) != 0) {
        // Anything but a vanished process is a raise the user may not make:
        // the process keeps the nice value the scheduler allows.
        if (errno == ESRCH) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    if (pid == getpid()) g_ownClass = priorityClass;
    return TRUE;
}

extern "C" DWORD WINAPI GetPriorityClass(HANDLE process) {
    pid_t pid = PidOf(process);
    if (pid == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (pid == getpid()) return g_ownClass.load();
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(pid));
    if (nice == -1 && errno != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return ClassOfNice(nice);
}

extern "C" BOOL WINAPI SetProcessWorkingSetSize(HANDLE process, SIZE_T minimum, SIZE_T maximum) {
    if (process != GetCurrentProcess() && PidOf(process) != getpid()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    constexpr SIZE_T kTrim = static_cast<SIZE_T>(-1);
    if (minimum == kTrim && maximum == kTrim) {
        malloc_trim(0);
        return TRUE;
    }
    if (minimum == kTrim || maximum == kTrim || minimum > maximum) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}
