#pragma once
// A forked copy of the test process for cross-process tests: it runs a
// function whose result is its exit code, can pass values to the parent and
// wait for the parent's go over a pipe pair, and is killed if the test ends
// first. Children use no gtest assertions: they report through their exit
// code and Send.
//
//     valtor::test::ForkedChild child([](valtor::test::ForkedChild& self) {
//         HANDLE event = CreateEventW(nullptr, TRUE, FALSE, u"Shared");
//         self.Send(1);   // made: the parent may open it
//         self.Await();   // until the parent says go
//         return SetEvent(event) ? 0 : 1;
//     });
//     ASSERT_EQ(child.Receive(), 1u);
//     ...
//     child.Go();
//     EXPECT_EQ(child.Wait(), 0);
//
// Fork before the test starts threads of its own where it can: the 32-bit
// tree runs under an emulator that cannot run a forked copy of a threaded
// process.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <thread>
#include <type_traits>

namespace valtor::test {

class ForkedChild {
public:
    // What Receive returns when no value came in time or the child ended.
    static constexpr uint64_t kNoValue = UINT64_MAX;
    // What Wait returns for a child that did not end in time (it is killed).
    static constexpr int kDidNotEnd = -1;

    // fn() or fn(ForkedChild&) runs in the child; its result is the exit code.
    template <class F> explicit ForkedChild(F fn) {
        if (::pipe(up_) != 0 || ::pipe(down_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(up_[0]);
            ::close(down_[1]);
            inChild_ = true;
            int rc;
            if constexpr (std::is_invocable_v<F, ForkedChild&>)
                rc = fn(*this);
            else
                rc = fn();
            ::_exit(rc);
        }
        ::close(up_[1]);
        ::close(down_[0]);
    }
    ~ForkedChild() {
        if (pid_ > 0 && !reaped_) Kill();
        if (!inChild_) {
            ::close(up_[0]);
            ::close(down_[1]);
        }
    }
    ForkedChild(const ForkedChild&) = delete;
    ForkedChild& operator=(const ForkedChild&) = delete;

    pid_t Pid() const { return pid_; }

    // Child side: tell the parent a value / wait for the parent's go.
    void Send(uint64_t v) { (void)!::write(up_[1], &v, sizeof v); }
    uint64_t Await() { return ReadFrom(down_[0], -1); }
    // Parent side: the child's next value (kNoValue after timeoutMs) / go.
    uint64_t Receive(int timeoutMs = 10000) { return ReadFrom(up_[0], timeoutMs); }
    void Go(uint64_t v = 1) { (void)!::write(down_[1], &v, sizeof v); }

    void Kill() {
        if (pid_ <= 0 || reaped_) return;
        ::kill(pid_, SIGKILL);
        Reap(true);
    }
    // The child's exit code, 128 + the signal that ended it, or kDidNotEnd
    // when it still ran after timeoutMs (it is killed then).
    int Wait(int timeoutMs = 30000) {
        if (pid_ <= 0) return kDidNotEnd;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!reaped_) {
            if (Reap(false)) break;
            if (std::chrono::steady_clock::now() >= deadline) {
                Kill();
                return kDidNotEnd;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return exit_;
    }

private:
    bool Reap(bool block) {
        int status = 0;
        pid_t got;
        while ((got = ::waitpid(pid_, &status, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
        }
        if (got != pid_) return false;
        reaped_ = true;
        exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    }
    static uint64_t ReadFrom(int fd, int timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return kNoValue;
        uint64_t v = kNoValue;
        if (::read(fd, &v, sizeof v) != sizeof v) return kNoValue;
        return v;
    }
    int up_[2] = {-1, -1};
    int down_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool inChild_ = false;
    bool reaped_ = false;
    int exit_ = kDidNotEnd;
};

// Runs fn in a forked child and returns its exit code (as Wait does).
template <class F> int RunInChild(F fn, int timeoutMs = 30000) { return ForkedChild(fn).Wait(timeoutMs); }

} // namespace valtor::test
