#include "core/Liveness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace win32 {
namespace {

// Reads /proc/<id>/stat; returns false if the task is gone.
bool ReadStat(uint32_t id, char* state, uint64_t* start) {
    char path[64];
    // A 32-bit process runs under an emulator on some machines, which answers
    // /proc/<own pid>/stat with made-up fields (start time included); the
    // task entry is passed through, so every process reads the same value.
    if (id == static_cast<uint32_t>(::getpid()))
        std::snprintf(path, sizeof path, "/proc/%u/task/%u/stat", id, id);
    else
        std::snprintf(path, sizeof path, "/proc/%u/stat", id);
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[1024];
    ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) return false;
    buf[n] = 0;
    // The command name may hold spaces and parentheses: fields start after the last ')'.
    char* p = std::strrchr(buf, ')');
    if (!p || p[1] == 0) return false;
    p += 2;
    *state = *p;
    unsigned long long value = 0;
    int field = 3;
    for (char* tok = p; *tok && field <= 22; ++field) {
        if (field == 22) value = std::strtoull(tok, nullptr, 10);
        tok = std::strchr(tok, ' ');
        if (!tok) break;
        ++tok;
    }
    if (start) *start = value;
    return true;
}

} // namespace

uint32_t CurrentPid() { return static_cast<uint32_t>(::getpid()); }

namespace {
// 0 until first asked; a forked child's only thread has a new id, so the
// cache is cleared there (the forking thread's cached value would otherwise
// make the child lock and own objects in its parent's name).
thread_local uint32_t t_tid = 0;
void ForgetTidAfterFork() { t_tid = 0; }
[[maybe_unused]] const int g_atfork = ::pthread_atfork(nullptr, nullptr, ForgetTidAfterFork);
} // namespace

uint32_t CurrentTid() {
    if (t_tid == 0) t_tid = static_cast<uint32_t>(::syscall(SYS_gettid));
    return t_tid;
}

uint64_t ProcessStartTime(uint32_t pid) {
    char state;
    uint64_t start = 0;
    if (!ReadStat(pid, &state, &start) || state == 'Z' || state == 'X') return 0;
    return start;
}

bool ProcessAlive(uint32_t pid, uint64_t startTime) {
    char state;
    uint64_t start = 0;
    if (!ReadStat(pid, &state, &start)) return false;
    if (state == 'Z' || state == 'X') return false;
    return startTime == 0 || start == startTime;
}

bool ThreadAlive(uint32_t tid) {
    char state;
    if (!ReadStat(tid, &state, nullptr)) return false;
    return state != 'Z' && state != 'X';
}

} // namespace win32
