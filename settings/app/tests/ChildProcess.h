#pragma once
// A program of this tree run as a child of an end-to-end test: started with
// changes to the test's environment and its standard error kept in a file,
// killed when the test leaves early; and what the tests read of it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "machine/MachineRoot.h"

extern char** environ;

namespace settingstest {

struct ChildOptions {
    std::vector<std::string> set; // "NAME=value", replacing what the test has
    std::vector<std::string> unset; // names the child must not see
    std::filesystem::path errorFile; // the child's standard error; empty: the test's own
};

class ChildProcess {
public:
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const ChildOptions& options = {}) {
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            const std::string name = entry.substr(0, entry.find('='));
            bool replaced = false;
            for (const std::string& s : options.set) replaced |= s.substr(0, s.find('=')) == name;
            for (const std::string& u : options.unset) replaced |= u == name;
            if (!replaced) environment.push_back(entry);
        }
        environment.insert(environment.end(), options.set.begin(), options.set.end());
        std::vector<std::string> argv{program.string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!options.errorFile.empty())
            posix_spawn_file_actions_addopen(&actions, 2, options.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0600);
        std::vector<char*> argp, envp;
        for (std::string& a : argv) argp.push_back(a.data());
        argp.push_back(nullptr);
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, argp.data(), envp.data()) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ChildProcess() {
        if (pid_ > 0 && WaitExit(0) == kRunning) {
            kill(pid_, SIGKILL);
            WaitExit(2000);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    static constexpr int kRunning = -1;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    // The exit code (128 + signal for a killed child), or kRunning when it
    // still runs after timeoutMs.
    int WaitExit(int timeoutMs) {
        if (exitCode_ != kRunning) return exitCode_;
        for (int waited = 0; waited <= timeoutMs; waited += 10) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return exitCode_;
            }
            if (waited < timeoutMs) Sleep(10);
        }
        return kRunning;
    }
    bool Running() { return WaitExit(0) == kRunning; }

private:
    pid_t pid_ = 0;
    int exitCode_ = kRunning;
};

template <class Condition> bool WaitFor(int timeoutMs, Condition condition) {
    for (int waited = 0; waited <= timeoutMs; waited += 20) {
        if (condition()) return true;
        Sleep(20);
    }
    return false;
}

// The settings application's newest log file in this test's machine root.
inline std::filesystem::path NewestLog() {
    std::filesystem::path newest;
    std::error_code ec;
    const auto folder = valtor::machine::Root() / "user" / "AppData" / "Local" / "Qvx" / "Qk";
    for (auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().filename().string().rfind("qklog", 0) == 0) newest = e.path();
    return newest;
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline size_t CountOf(const std::string& text, const std::string& what) {
    size_t found = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++found;
    return found;
}

} // namespace settingstest
