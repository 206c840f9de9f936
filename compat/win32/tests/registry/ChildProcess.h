#pragma once
// Runs a function in a forked child of the test process and returns its exit
// code (or -signal if it died of one), so registry tests can write from a
// second process of the same machine root.
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace win32::test {

inline pid_t StartChild(const std::function<int()>& body) {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    return pid;
}

inline int FinishChild(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1000;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? -WTERMSIG(status) : -1001;
}

inline int RunInChild(const std::function<int()>& body) { return FinishChild(StartChild(body)); }

} // namespace win32::test
