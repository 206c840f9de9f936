#include "process/Spawner.h"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "core/Liveness.h"
#include "kernel/Waitable.h"

extern char** environ;

namespace win32 {
namespace {

std::mutex g_mutex;

// pid -> exit code once ended. Never destroyed: a detached reaper records a
// child that ends while this process runs its exit handlers and destructors.
std::map<uint32_t, std::optional<uint32_t>>& Children() {
    static auto* children = new std::map<uint32_t, std::optional<uint32_t>>;
    return *children;
}

void Reap(uint32_t pid) {
    int status = 0;
    while (::waitpid(static_cast<pid_t>(pid), &status, 0) < 0 && errno == EINTR) {
    }
    uint32_t code = WIFEXITED(status) ? static_cast<uint32_t>(WEXITSTATUS(status))
                                      : 0xC0000000u | static_cast<uint32_t>(WTERMSIG(status));
    {
        std::lock_guard lock(g_mutex);
        Children()[pid] = code;
    }
    kernel::NotifyStateChanged();
}

} // namespace

std::optional<uint32_t> Spawn(const SpawnRequest& request, int* error) {
    std::vector<char*> argv;
    for (const auto& a : request.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    std::string root;
    if (request.environment) {
        bool namesRoot = false;
        for (const auto& e : *request.environment) {
            envp.push_back(const_cast<char*>(e.c_str()));
            namesRoot = namesRoot || e.compare(0, 12, "VALTOR_ROOT=") == 0;
        }
        // A program started here runs on this machine: a block that names no
        // machine root gets the one this process was given.
        if (const char* own = std::getenv("VALTOR_ROOT"); !namesRoot && own && *own) {
            root = std::string("VALTOR_ROOT=") + own;
            envp.push_back(root.data());
        }
        envp.push_back(nullptr);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!request.workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, request.workDir.c_str());
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, request.program.c_str(), &actions, nullptr, argv.data(),
                           request.environment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        if (error) *error = rc;
        return std::nullopt;
    }
    {
        std::lock_guard lock(g_mutex);
        Children()[static_cast<uint32_t>(pid)] = std::nullopt;
    }
    // One reaper per child: children are few, and the platform keeps no zombies.
    std::thread(Reap, static_cast<uint32_t>(pid)).detach();
    return static_cast<uint32_t>(pid);
}

std::optional<uint32_t> ExitCodeOf(uint32_t pid, uint64_t startTime) {
    {
        std::lock_guard lock(g_mutex);
        auto it = Children().find(pid);
        if (it != Children().end()) return it->second;
    }
    if (ProcessAlive(pid, startTime)) return std::nullopt;
    return 0u;
}

} // namespace win32
