// The settings command tool as users and the application reach it: a plain
// second start brings the resident instance's launcher forward through it,
// it starts the resident instance when none runs, and "restartandshow"
// replaces the running instance by a new one that shows its launcher.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/TestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kExit = 0x8004;
constexpr INT_PTR kLauncher = 12;

const std::vector<std::string> kOffscreen = {"QT_QPA_PLATFORM=offscreen", "QT_QUICK_BACKEND=software"};

pid_t Start(const fs::path& program, const std::vector<std::string>& args, const std::vector<std::string>& env) {
    pid_t pid = fork();
    if (pid == 0) {
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

int WaitExit(pid_t pid, int timeoutMs) {
    for (int waited = 0; waited <= timeoutMs; waited += 10) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        Sleep(10);
    }
    return -1;
}

template <class Condition> bool WaitFor(int timeoutMs, Condition condition) {
    for (int waited = 0; waited <= timeoutMs; waited += 20) {
        if (condition()) return true;
        Sleep(20);
    }
    return false;
}

HWND EventWindow() { return FindWindowW(u"QkEventWindowClass", u"Qvx:Zvv-HTQCapturingWindow"); }

bool ResidentAlive() {
    HANDLE running = OpenEventW(SYNCHRONIZE, FALSE, u"QkSafeExit");
    if (!running) return false;
    CloseHandle(running);
    return true;
}

BOOL CALLBACK FindLauncher(HWND window, LPARAM out) {
    if (reinterpret_cast<INT_PTR>(GetPropW(window, u"UIComponentId")) == kLauncher) {
        *reinterpret_cast<HWND*>(out) = window;
        return FALSE;
    }
    return TRUE;
}

bool LauncherVisible() {
    HWND launcher = nullptr;
    EnumWindows(FindLauncher, reinterpret_cast<LPARAM>(&launcher));
    return launcher && IsWindowVisible(launcher);
}

// Ends whatever resident instance runs when the test leaves, also one that
// the tool started and that is therefore no child of the test.
struct ResidentGuard {
    ~ResidentGuard() {
        HWND window = EventWindow();
        if (!window) return;
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        PostMessageW(window, kExit, 0, 0);
        if (!WaitFor(20000, [] { return !ResidentAlive(); }) && pid) kill(static_cast<pid_t>(pid), SIGKILL);
    }
};

void PrepareMachineRoot() {
    FindWindowW(u"QkEventWindowClass", nullptr);
    CloseHandle(OpenEventW(SYNCHRONIZE, FALSE, u"QkSafeExit"));
}

TEST(QkCmd, SecondStartShowsTheLauncherAndRestartReplacesTheInstance) {
    PrepareMachineRoot();
    ResidentGuard cleanup;
    const fs::path program = valtor::test::BinDir() / "ValtorSettings";
    pid_t resident = Start(program, {"atlogon"}, kOffscreen);
    HWND first = nullptr;
    ASSERT_TRUE(WaitFor(10000, [&] { return (first = EventWindow()) != nullptr; }));

    // A plain start leaves at once; the tool it asks shows the launcher.
    pid_t second = Start(program, {}, {});
    EXPECT_EQ(WaitExit(second, 10000), 0);
    EXPECT_TRUE(WaitFor(20000, LauncherVisible)) << "the launcher was not brought forward";

    // The running instance ends before a new one starts, and the new one
    // shows its launcher.
    pid_t tool = Start(valtor::test::BinDir() / "qkcmd", {"restartandshow"}, kOffscreen);
    EXPECT_EQ(WaitExit(tool, 60000), 0);
    EXPECT_EQ(WaitExit(resident, 20000), 0);
    HWND replaced = EventWindow();
    ASSERT_NE(replaced, nullptr);
    EXPECT_NE(replaced, first);
    EXPECT_TRUE(WaitFor(20000, LauncherVisible)) << "the new instance did not show its launcher";
}

TEST(QkCmd, ShowStartsTheResidentInstanceWhenNoneRuns) {
    PrepareMachineRoot();
    ResidentGuard cleanup;
    ASSERT_FALSE(ResidentAlive());
    pid_t tool = Start(valtor::test::BinDir() / "qkcmd", {"show", "launcher"}, kOffscreen);
    EXPECT_EQ(WaitExit(tool, 60000), 0);
    EXPECT_NE(EventWindow(), nullptr);
    EXPECT_TRUE(WaitFor(20000, LauncherVisible));
}

TEST(QkCmd, OtherWordsAreRefused) {
    for (const std::vector<std::string>& words :
         std::vector<std::vector<std::string>>{{}, {"show"}, {"show", "popup"}, {"restart", "now"}, {"exit"}}) {
        pid_t tool = Start(valtor::test::BinDir() / "qkcmd", words, {});
        EXPECT_EQ(WaitExit(tool, 10000), 2) << (words.empty() ? "(none)" : words[0]);
    }
    EXPECT_FALSE(ResidentAlive());
}

} // namespace
