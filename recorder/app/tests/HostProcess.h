#pragma once
// The recording host (or its core services' stand-in, qvxdvr_core_host) as
// a child of an end-to-end test: its standard output read line by line, killed when the
// test leaves early.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <windows.h>

#include "testsupport/TestSupport.h"

extern char** environ;

namespace recordertest {

class HostProcess {
public:
    // extraEnvironment: "NAME=value" entries the host gets besides the test's own;
    // errors: the host's error output comes through WaitLine too; program:
    // the program of the build's bin folder to start.
    bool Start(const std::vector<std::string>& extraEnvironment = {}, bool errors = false,
               const char* program = "qvxdvr_core_host") {
        int fds[2];
        if (pipe(fds) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        if (errors) posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::string path = (valtor::test::BinDir() / program).string();
        char* argv[] = {path.data(), nullptr};
        std::vector<std::string> extra = extraEnvironment;
        std::vector<char*> envp;
        for (char** e = environ; *e; ++e) envp.push_back(*e);
        for (std::string& e : extra) envp.push_back(e.data());
        envp.push_back(nullptr);
        int rc = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out_ = fds[0];
        return rc == 0;
    }
    // Waits for a line that starts with prefix; returns it whole.
    std::string WaitLine(const std::string& prefix, int ms = 10000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            size_t nl;
            while ((nl = buffer_.find('\n')) != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                if (line.rfind(prefix, 0) == 0) return line;
            }
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count());
            if (left <= 0) return "";
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, left) <= 0) return "";
            char chunk[256];
            ssize_t n = read(out_, chunk, sizeof(chunk));
            if (n <= 0) return "";
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }
    // The host's event window once its loop made it ("ready" comes just
    // before); null after ms milliseconds.
    static HWND EventWindow(int ms = 5000) {
        for (int waited = 0; waited <= ms; waited += 2) {
            if (HWND window = FindWindowW(u"DVREventWindowClass", nullptr)) return window;
            usleep(2000);
        }
        return nullptr;
    }
    // Whether the host has not ended yet.
    bool Running() { return Reap(0) == kRunning; }
    // The host's exit code (-1 when a signal ended it), or kRunning when it
    // still runs after ms milliseconds.
    int Wait(int ms = 10000) { return Reap(ms); }
    static constexpr int kRunning = -2;
    ~HostProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }

private:
    int Reap(int ms) {
        for (int waited = 0; pid_ > 0; waited += 10) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                pid_ = 0;
            } else if (waited >= ms) {
                return kRunning;
            } else {
                usleep(10000);
            }
        }
        return exit_;
    }

    pid_t pid_ = 0;
    int exit_ = -1;
    int out_ = -1;
    std::string buffer_;
};

} // namespace recordertest
