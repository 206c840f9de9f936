/*
 * Starts a program for a test, captures its output through pipes and reports how it ended. The
 * constructor forks and execs; afterwards Drain is the one place that reads the pipes, appending
 * to two text buffers that the line searches and output getters work on. The waiting methods call
 * Drain as they go, so a talkative child does not block on a full pipe. WaitExit reaps the child
 * once and remembers the result, which Signal and the destructor rely on before they send anything
 * to the process id.
 */
#include "testsupport/ChildProgram.h"
#include "testsupport/WaitFor.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "testsupport/TestSupport.h"

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace valtor::test {

namespace {

// The test's environment with `set` replacing entries of the same name and
// `unset` names left out.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& set, const std::vector<std::string>& unset) {
    // An entry without '=' counts as a name in full, since substr then takes the whole string.
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = nameOf(entry);
        bool dropped = false;
        for (const std::string& s : set) dropped |= nameOf(s) == name;
        for (const std::string& u : unset) dropped |= u == name;
        if (!dropped) environment.push_back(entry);
    }
    // Inherited entries of the same names were dropped above, so the child does not see two values
    // for a replaced variable.
    environment.insert(environment.end(), set.begin(), set.end());
    return environment;
}

bool IsFault(int signal) {
    return signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE || signal == SIGABRT;
}

} // namespace

ChildProgram::ChildProgram(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env, mode_t mask, Output output)
    : ChildProgram(program, args, Options{env, {}, mask, output, {}}) {}

ChildProgram::ChildProgram(const std::string& program, const std::vector<std::string>& args, const Options& options)
    : name_(program) {
    // -1 marks an end that does not exist, which closeAll and the later checks skip.
    int out[2] = {-1, -1}, err[2] = {-1, -1};
    auto closeAll = [&] {
        for (int fd : {out[0], out[1], err[0], err[1]})
            if (fd >= 0) ::close(fd);
    };
    // Close-on-exec keeps the pipe ends out of the started program. The dup2 copies made in the
    // child do not carry the flag, so descriptors 1 and 2 survive.
    if (options.output != Output::Inherited && ::pipe2(out, O_CLOEXEC) != 0) return;
    // An error file takes precedence over a separate pipe. It leaves err[0] at -1, so the error
    // text stays empty in this object.
    if (!options.errorFile.empty()) {
        err[1] = ::open(options.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (err[1] < 0) {
            closeAll();
            return;
        }
    } else if (options.output == Output::Separate && ::pipe2(err, O_CLOEXEC) != 0) {
        closeAll();
        return;
    }
    // A path replaces the program folder; a name is looked up in it.
    const std::string path = (BinDir() / program).string();
    std::vector<std::string> words{path};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<std::string> environment = ChildEnvironment(options.env, options.unset);
    // Everything the child needs is made before the fork: between fork and
    // exec only async-signal-safe calls are allowed in a threaded test.
    std::vector<char*> argv, envp;
    // These pointers lead into the strings of `words` and `environment`, which must not change
    // before the exec.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        if (out[1] >= 0) ::dup2(out[1], 1);
        // Without an error target of its own, standard error joins standard output in the same
        // pipe.
        if (err[1] >= 0)
            ::dup2(err[1], 2);
        else if (out[1] >= 0)
            ::dup2(out[1], 2);
        ::umask(options.umask);
        ::execve(path.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    if (pid_ < 0) {
        closeAll();
        return;
    }
    // The parent has to give up its write ends, or the pipes would never report end of file after
    // the child exits.
    if (out[1] >= 0) ::close(out[1]);
    if (err[1] >= 0) ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
}

ChildProgram::~ChildProgram() {
    // WaitExit(0) also reaps a child that has already ended, so the kill and the blocking wait are
    // only for one still running.
    if (pid_ > 0 && WaitExit(0) == kRunning) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
}

// Reads one chunk of each pipe that has bytes (or has closed), waiting up
// to timeoutMs for one to; false when none had.
bool ChildProgram::Drain(int timeoutMs) {
    // poll ignores negative descriptors, so a closed or absent pipe needs no special case.
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (::poll(fds, 2, timeoutMs) <= 0) return false;
    std::string* texts[2] = {&outText_, &errText_};
    for (int i = 0; i < 2; ++i) {
        // A hang-up without data must be read as well: the read of 0 bytes is what marks the pipe
        // closed.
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

// Searches all output so far from its beginning and consumes nothing, so a line that came earlier
// still counts. Only lines ended by a newline are compared.
bool ChildProgram::WaitForLine(const std::string& prefix, int timeoutMs) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long long>(timeoutMs) * WaitScale());
    for (;;) {
        for (size_t start = 0; start < outText_.size();) {
            const size_t end = outText_.find('\n', start);
            if (end == std::string::npos) break;
            if (outText_.compare(start, prefix.size(), prefix) == 0) return true;
            start = end + 1;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        // Checked after the search, so lines already buffered are found even with a timeout of 0.
        if (left <= 0 || (out_ < 0 && err_ < 0)) return false;
        Drain(static_cast<int>(left));
    }
}

// Moves nextLine_ past each complete line it examines, matching or not. With "a", "b 1", "b 2" and
// prefix "b", the first call skips "a" and returns "b 1", the next returns "b 2". An empty result
// means time ran out or both pipes closed.
std::string ChildProgram::NextLine(const std::string& prefix, int timeoutMs) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long long>(timeoutMs) * WaitScale());
    for (;;) {
        for (size_t end; (end = outText_.find('\n', nextLine_)) != std::string::npos;) {
            const size_t start = nextLine_;
            nextLine_ = end + 1;
            if (outText_.compare(start, prefix.size(), prefix) == 0) return outText_.substr(start, end - start);
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || (out_ < 0 && err_ < 0)) return "";
        Drain(static_cast<int>(left));
    }
}

void ChildProgram::Signal(int signal) {
    if (pid_ > 0 && WaitExit(0) == kRunning) {
        // Recorded before the signal goes out, so WaitExit does not report a fault signal that the
        // test itself sent.
        sent_ = signal;
        ::kill(pid_, signal);
    }
}

int ChildProgram::WaitExit(int timeoutMs) {
    // Once reaped, the process id may belong to another process, so the stored result is returned
    // without asking the system again.
    if (exit_ != kRunning || pid_ <= 0) return exit_;
    const long long bound = static_cast<long long>(timeoutMs) * WaitScale();
    // Only the sleeps are counted: at a scale of 1, a timeout of 25 sleeps at 0, 10 and 20 and
    // gives up at 30.
    for (long long waited = 0;; waited += 10) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // Follows the shell's convention: an end by SIGKILL (9) gives 137.
            exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            if (WIFSIGNALED(status) && IsFault(WTERMSIG(status)) && WTERMSIG(status) != sent_)
                std::fprintf(stderr, "%s (process %d) was ended by signal %d (%s)%s\n", name_.c_str(),
                             static_cast<int>(pid_), WTERMSIG(status), strsignal(WTERMSIG(status)),
                             WCOREDUMP(status) ? ", core dumped" : "");
            // A process the child started may hold the pipes open.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while ((out_ >= 0 || err_ >= 0) && std::chrono::steady_clock::now() < deadline) Drain(100);
            return exit_;
        }
        if (waited >= bound) return kRunning;
        // Empties the pipes between checks, as a child blocked on a full pipe would never exit.
        Drain(0);
        ::usleep(10000);
    }
}

std::string ChildProgram::Errors() {
    // Takes what is there without waiting, and stops when poll finds nothing or both pipes have
    // closed.
    while ((out_ >= 0 || err_ >= 0) && Drain(0)) {
    }
    return errText_;
}

std::string ChildProgram::StandardOutput() {
    // Called for its side effect: it drains both pipes, not just the error one.
    Errors();
    return outText_;
}

} // namespace valtor::test
