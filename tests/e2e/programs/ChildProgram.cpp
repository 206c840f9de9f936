#include "ChildProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "testsupport/TestSupport.h"

namespace valtor::test {

ChildProgram::ChildProgram(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env, mode_t mask) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return;
    }
    const std::string path = (BinDir() / program).string();
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
        ::umask(mask);
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
}

ChildProgram::~ChildProgram() {
    if (pid_ > 0 && WaitExit(0) == -1) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
}

// Reads one chunk of each pipe that has bytes (or has closed), waiting up
// to timeoutMs for one to; false when none had.
bool ChildProgram::Drain(int timeoutMs) {
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (::poll(fds, 2, timeoutMs) <= 0) return false;
    std::string* texts[2] = {&outText_, &errText_};
    for (int i = 0; i < 2; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
        char chunk[4096];
        const ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
        if (got > 0) texts[i]->append(chunk, static_cast<size_t>(got));
        if (got == 0) {
            ::close(fds[i].fd);
            (i == 0 ? out_ : err_) = -1;
        }
    }
    return true;
}

bool ChildProgram::WaitForLine(const std::string& prefix, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        for (size_t start = 0; start < outText_.size();) {
            const size_t end = outText_.find('\n', start);
            if (end == std::string::npos) break;
            if (outText_.compare(start, prefix.size(), prefix) == 0) return true;
            start = end + 1;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || (out_ < 0 && err_ < 0)) return false;
        Drain(static_cast<int>(left));
    }
}

int ChildProgram::WaitExit(int timeoutMs) {
    if (exit_ != -1 || pid_ <= 0) return exit_;
    for (int waited = 0;; waited += 10) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            // A process the child started may hold the pipes open.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while ((out_ >= 0 || err_ >= 0) && std::chrono::steady_clock::now() < deadline) Drain(100);
            return exit_;
        }
        if (waited >= timeoutMs) return -1;
        Drain(0);
        ::usleep(10000);
    }
}

std::string ChildProgram::Errors() {
    while ((out_ >= 0 || err_ >= 0) && Drain(0)) {
    }
    return errText_;
}

} // namespace valtor::test
