#include "LeftoverProcesses.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace valtor::test {

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The environment is NUL-separated; the entry must match whole, so a root
// that is a prefix of another never matches it.
bool NamesRoot(const std::string& environ, const std::string& entry) {
    size_t at = 0;
    while (at < environ.size()) {
        const size_t end = environ.find('\0', at);
        const size_t stop = end == std::string::npos ? environ.size() : end;
        if (environ.compare(at, stop - at, entry) == 0) return true;
        at = stop + 1;
    }
    return false;
}

std::string ProgramOf(pid_t pid) {
    std::string name = ReadAll("/proc/" + std::to_string(pid) + "/comm");
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

} // namespace

std::vector<pid_t> ProcessesInRoot(const std::string& root, const std::string& program) {
    std::vector<pid_t> found;
    if (root.empty()) return found;
    const std::string entry = "VALTOR_ROOT=" + root;
    const pid_t self = ::getpid();
    DIR* proc = ::opendir("/proc");
    if (!proc) return found;
    while (dirent* item = ::readdir(proc)) {
        char* rest = nullptr;
        const long pid = std::strtol(item->d_name, &rest, 10);
        if (pid <= 0 || *rest != '\0' || pid == self) continue;
        // Processes of other users or already gone read as empty.
        if (!NamesRoot(ReadAll(std::string("/proc/") + item->d_name + "/environ"), entry)) continue;
        if (!program.empty() && ProgramOf(static_cast<pid_t>(pid)) != program) continue;
        found.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(proc);
    return found;
}

int EndLeftoverProcesses(const std::string& root) {
    // A program killed here may just have started another (a tool starting
    // the host, the host its peer window), which the same scan can miss: scan
    // again until a round finds none, a bounded number of times.
    constexpr int kRounds = 40;
    int ended = 0;
    for (int round = 0; round < kRounds; ++round) {
        const std::vector<pid_t> found = ProcessesInRoot(root);
        if (found.empty()) break;
        for (const pid_t pid : found) {
            const std::string name = ProgramOf(pid);
            if (::kill(pid, SIGKILL) == 0) {
                std::fprintf(stderr, "ended a process left running in the test's machine root: %s (%ld)\n",
                             name.c_str(), static_cast<long>(pid));
                ++ended;
            }
        }
        ::usleep(50 * 1000);
    }
    return ended;
}

} // namespace valtor::test
