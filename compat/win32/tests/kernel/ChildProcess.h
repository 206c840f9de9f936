#pragma once
// Runs a function in a forked child process of the test; the child's exit
// code is the function's result. Children use no gtest assertions: they
// report through their exit code.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace kerneltest {

class ChildProcess {
public:
    explicit ChildProcess(const std::function<int()>& body) {
        pid_ = ::fork();
        if (pid_ == 0) ::_exit(body());
    }
    ~ChildProcess() {
        if (pid_ > 0 && !waited_) Wait();
    }
    pid_t Pid() const { return pid_; }
    // The child's exit code, or -1 if it did not exit normally.
    int Wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    bool waited_ = false;
};

} // namespace kerneltest
