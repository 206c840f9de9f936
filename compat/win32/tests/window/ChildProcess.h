#pragma once
// A forked child process for cross-process tests: runs a function, reports
// values back over a pipe, and is killed if the test ends first.
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

class ChildProcess {
public:
    // fn(ChildProcess&) runs in the child; its result is the exit code.
    template <class F> explicit ChildProcess(F fn) {
        if (::pipe(up_) != 0 || ::pipe(down_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(up_[0]);
            ::close(down_[1]);
            inChild_ = true;
            int rc = fn(*this);
            ::_exit(rc);
        }
        ::close(up_[1]);
        ::close(down_[0]);
    }
    ~ChildProcess() {
        if (pid_ > 0 && !reaped_) Kill();
        if (!inChild_) {
            ::close(up_[0]);
            ::close(down_[1]);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }

    // Child side: tell the parent a value / wait for the parent's go.
    void Send(uint64_t v) { (void)!::write(up_[1], &v, sizeof v); }
    uint64_t Await() { return ReadFrom(down_[0], -1); }
    // Parent side.
    uint64_t Receive(int timeoutMs = 10000) { return ReadFrom(up_[0], timeoutMs); }
    void Go(uint64_t v = 1) { (void)!::write(down_[1], &v, sizeof v); }

    void Kill() {
        ::kill(pid_, SIGKILL);
        Wait();
    }
    // Exit code of the child (-1 if it did not exit normally).
    int Wait() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    static uint64_t ReadFrom(int fd, int timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return UINT64_MAX;
        uint64_t v = UINT64_MAX;
        if (::read(fd, &v, sizeof v) != sizeof v) return UINT64_MAX;
        return v;
    }
    int up_[2] = {-1, -1};
    int down_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool inChild_ = false;
    bool reaped_ = false;
};
