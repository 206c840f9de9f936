// Processes of two machine roots on one host: each root sees only its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include "core/RootProcesses.h"
#include "machine/MachineRoot.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The environment of this process with VALTOR_ROOT replaced (or left out
// when `root` is empty).
std::vector<std::string> EnvironmentWithRoot(const std::string& root) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "VALTOR_ROOT=", 12) != 0) env.emplace_back(*e);
    }
    if (!root.empty()) env.push_back("VALTOR_ROOT=" + root);
    return env;
}

// Waits until the process runs the copied program, so it is listed by name.
void AwaitProgram(pid_t pid, const fs::path& program) {
    for (int i = 0; i < 400; ++i) {
        std::error_code ec;
        if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == program) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "process " << pid << " never ran " << program;
}

// A copy of sleep under a name of this test process's own, started with the
// given machine root in its environment.
class Sleeper {
public:
    Sleeper(const std::string& role, const std::string& root) {
        name_ = role + std::to_string(getpid());
        program_ = valtor::machine::Folder("programs") / name_;
        fs::copy_file("/bin/sleep", program_, fs::copy_options::overwrite_existing);
        std::vector<std::string> env = EnvironmentWithRoot(root);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string arg0 = name_, arg1 = "30";
        char* argv[] = {arg0.data(), arg1.data(), nullptr};
        EXPECT_EQ(posix_spawn(&pid_, program_.c_str(), nullptr, nullptr, argv, envp.data()), 0);
        AwaitProgram(pid_, program_);
    }
    ~Sleeper() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    DWORD Pid() const { return static_cast<DWORD>(pid_); }
    std::u16string ExeName() const { return std::u16string(name_.begin(), name_.end()) + u".exe"; }

private:
    std::string name_;
    fs::path program_;
    pid_t pid_ = 0;
};

bool Listed(DWORD pid) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    EXPECT_NE(snap, INVALID_HANDLE_VALUE);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL ok = Process32FirstW(snap, &entry); ok && !found; ok = Process32NextW(snap, &entry)) {
        found = entry.th32ProcessID == pid;
    }
    CloseHandle(snap);
    return found;
}

bool Opens(DWORD pid) {
    SetLastError(0);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) {
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        return false;
    }
    CloseHandle(process);
    return true;
}

// Whether the process counters find a process of that name.
bool Counted(const std::u16string& exeName) {
    PDH_HQUERY query = nullptr;
    EXPECT_EQ(PdhOpenQueryW(nullptr, 0, &query), ERROR_SUCCESS);
    const std::u16string path = u"\\Process(" + exeName.substr(0, exeName.size() - 4) + u")\\ID Process";
    PDH_HCOUNTER counter = nullptr;
    EXPECT_EQ(PdhAddEnglishCounterW(query, path.c_str(), 0, &counter), ERROR_SUCCESS);
    EXPECT_EQ(PdhCollectQueryData(query), ERROR_SUCCESS);
    PDH_FMT_COUNTERVALUE value{};
    const bool counted = PdhGetFormattedCounterValue(counter, PDH_FMT_LONG, nullptr, &value) == ERROR_SUCCESS;
    PdhCloseQuery(query);
    return counted;
}

} // namespace

TEST(RootProcesses, EachRootSeesOnlyItsOwnProcesses) {
    const std::string mine = valtor::machine::Root().string();
    const fs::path other = valtor::machine::Folder("other-machine");
    Sleeper mate("mate", mine);
    Sleeper stranger("stranger", other.string());
    // The same folder by another spelling is the same machine.
    Sleeper spelled("spelled", mine + "/./registry/..");

    const struct {
        const char* name;
        DWORD pid;
        std::u16string exe;
        bool mine;
    } cases[] = {
        {"started on this root", mate.Pid(), mate.ExeName(), true},
        {"started on another root", stranger.Pid(), stranger.ExeName(), false},
        {"root spelled otherwise", spelled.Pid(), spelled.ExeName(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Listed(c.pid), c.mine);
        EXPECT_EQ(Opens(c.pid), c.mine);
        EXPECT_EQ(Counted(c.exe), c.mine);
    }
    EXPECT_TRUE(Listed(static_cast<DWORD>(getpid())));
    EXPECT_TRUE(Opens(static_cast<DWORD>(getpid())));

    // The other machine, seen from one of its processes: the reverse.
    win32::RootProcesses theirs(other.string(), stranger.Pid());
    EXPECT_TRUE(theirs.Includes(stranger.Pid()));
    EXPECT_FALSE(theirs.Includes(mate.Pid()));
    EXPECT_FALSE(theirs.Includes(static_cast<DWORD>(getpid())));
}

TEST(RootProcesses, ProcessesNamingNoRootFollowTheirAncestry) {
    // A fork keeps the root this process set in memory, whatever its start-up
    // environment says.
    const pid_t forked = fork();
    if (forked == 0) {
        pause();
        _exit(0);
    }
    ASSERT_GT(forked, 0);
    // A process that leaves this process's family and names no root is the
    // host's: on the default root, not on this one.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t middle = fork();
    if (middle == 0) {
        std::vector<std::string> env = EnvironmentWithRoot("");
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        char arg0[] = "sleep", arg1[] = "30";
        char* argv[] = {arg0, arg1, nullptr};
        pid_t orphan = 0;
        if (posix_spawn(&orphan, "/bin/sleep", nullptr, nullptr, argv, envp.data()) != 0) orphan = 0;
        (void)!write(ready[1], &orphan, sizeof orphan);
        _exit(0);
    }
    ASSERT_GT(middle, 0);
    pid_t orphan = 0;
    ASSERT_EQ(read(ready[0], &orphan, sizeof orphan), static_cast<ssize_t>(sizeof orphan));
    waitpid(middle, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    ASSERT_GT(orphan, 0);
    AwaitProgram(orphan, "/usr/bin/sleep");

    EXPECT_TRUE(Listed(static_cast<DWORD>(forked)));
    EXPECT_TRUE(Opens(static_cast<DWORD>(forked)));
    EXPECT_FALSE(Listed(static_cast<DWORD>(orphan)));
    EXPECT_FALSE(Opens(static_cast<DWORD>(orphan)));

    kill(forked, SIGKILL);
    waitpid(forked, nullptr, 0);
    kill(orphan, SIGKILL);
}
