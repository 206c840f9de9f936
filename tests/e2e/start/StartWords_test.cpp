// Wrong starts, as a user at a shell makes them: the words each program takes
// and the help it gives, an unusable machine root, a second resident
// instance and a Ctrl-C that comes before the resident instance is up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "machine/MachineRoot.h"
#include "testsupport/TestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kExit = 0x8004; // WMQK_EXIT

// Waits up to timeoutMs for the child; -1 when it is still running.
int WaitExit(pid_t pid, int timeoutMs) {
    for (int waited = 0; waited <= timeoutMs; waited += 10) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        usleep(10'000);
    }
    return -1;
}

// Ends a child the test started when the test leaves early.
struct ChildGuard {
    pid_t pid;
    ~ChildGuard() {
        if (pid > 0 && WaitExit(pid, 0) == -1) {
            kill(pid, SIGKILL);
            WaitExit(pid, 2000);
        }
    }
};

// A folder a test made with some of the programs; the others start from the
// tree's.
fs::path g_programs;

// Starts a program of this tree with its words; its output goes to files in
// the test's machine root. `root` replaces VALTOR_ROOT when not empty.
pid_t Start(const std::string& program, const std::vector<std::string>& words, const std::string& root = {}) {
    const fs::path out = valtor::machine::Root() / "out.txt", err = valtor::machine::Root() / "err.txt";
    const bool own = !g_programs.empty() && fs::exists(g_programs / program);
    const std::string path = ((own ? g_programs : valtor::test::BinDir()) / program).string();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        if (!root.empty()) setenv("VALTOR_ROOT", root.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

std::string Read(const char* name) {
    std::ifstream in(valtor::machine::Root() / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Outcome {
    int exit;
    std::string out, err;
};

Outcome RunToEnd(const std::string& program, const std::vector<std::string>& words, const std::string& root = {}) {
    pid_t pid = Start(program, words, root);
    ChildGuard guard{pid};
    int exit = WaitExit(pid, 20000);
    return {exit, Read("out.txt"), Read("err.txt")};
}

HWND EventWindow() { return FindWindowW(u"QkEventWindowClass", u"Qvx:Zvv-HTQCapturingWindow"); }

HWND WaitForEventWindow(int timeoutMs) {
    for (int waited = 0; waited <= timeoutMs; waited += 50) {
        if (HWND h = EventWindow()) return h;
        Sleep(50);
    }
    return nullptr;
}

// The layer's shared directories are created by whichever process comes
// first; creating them here keeps the test from racing its child for them.
void PrepareMachineRoot() {
    FindWindowW(u"QkEventWindowClass", nullptr);
    CloseHandle(OpenEventW(SYNCHRONIZE, FALSE, u"QkSafeExit"));
}

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

struct WordsCase {
    const char* program;
    std::vector<std::string> words;
    int exit;
    const char* out; // how stdout starts; "" for nothing at all
    const char* err; // the same for stderr
};

void PrintTo(const WordsCase& c, std::ostream* os) {
    *os << c.program;
    for (const std::string& w : c.words) *os << " '" << w << "'";
}

} // namespace

TEST(StartWords, EachProgramTakesItsWordsAndRefusesOthers) {
    // A program folder without the settings command tool: a start that is
    // not the logon start hands over to it, and the tool starts a resident
    // instance when none runs, which is not what this test looks at.
    g_programs = valtor::machine::Root() / "notool";
    fs::create_directories(g_programs);
    for (const char* file : {"ValtorSettings", "libvaltorwin32.so"})
        fs::copy_file(valtor::test::BinDir() / file, g_programs / file);
    PrepareMachineRoot();
    const WordsCase cases[] = {
        {"ValtorSettings", {"--help"}, 0, "usage: ValtorSettings [atlogon]\n", ""},
        {"ValtorSettings", {"-h"}, 0, "usage: ValtorSettings [atlogon]\n", ""},
        {"ValtorSettings", {}, 0, "", "usage: ValtorSettings [atlogon]\n"},
        // The logon start is told by "atlogon" anywhere, with its case; any
        // other word is named and the start brings the launcher forward.
        {"ValtorSettings", {"atLogon"}, 0, "", "ValtorSettings: unknown word 'atLogon'\nusage: ValtorSettings"},
        {"ValtorSettings",
         {"--help", "now"},
         0,
         "",
         "ValtorSettings: unknown word '--help'\n"
         "ValtorSettings: unknown word 'now'\nusage: ValtorSettings"},
        {"qvxdvr_core_host", {"--help"}, 0, "usage: qvxdvr_core_host\n", ""},
        {"qvxdvr_core_host", {"-h"}, 0, "usage: qvxdvr_core_host\n", ""},
        {"qvxdvr_core_host", {"start"}, 2, "", "qvxdvr_core_host: unknown word 'start'\nusage: qvxdvr_core_host"},
        {"valtor-winmsg", {"--help"}, 0, "usage: valtor-winmsg post", ""},
        {"valtor-winmsg", {"-h"}, 0, "usage: valtor-winmsg post", ""},
        {"valtor-winmsg", {}, 2, "", "usage: valtor-winmsg post"},
        {"valtor-winmsg", {"send", "X", "1"}, 2, "", "valtor-winmsg: unknown word 'send'\nusage: valtor-winmsg"},
    };
    for (const WordsCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c));
        Outcome o = RunToEnd(c.program, c.words);
        EXPECT_EQ(o.exit, c.exit);
        if (*c.out)
            EXPECT_TRUE(StartsWith(o.out, c.out)) << o.out;
        else
            EXPECT_EQ(o.out, "");
        if (*c.err)
            EXPECT_TRUE(StartsWith(o.err, c.err)) << o.err;
        else
            EXPECT_EQ(o.err, "");
    }
    // None of them became the resident instance.
    EXPECT_EQ(EventWindow(), nullptr);
}

TEST(StartWords, AnUnusableRootIsOneLineAndAFailure) {
    const fs::path file = valtor::machine::Root() / "a-file";
    std::ofstream(file) << "not a folder";
    const std::string below = (file / "root").string();
    const std::pair<const char*, std::vector<std::string>> starts[] = {
        {"ValtorSettings", {"atlogon"}},
        {"qvxdvr_core_host", {}},
        {"valtor-winmsg", {"post", "QkEventWindowClass", "1"}},
    };
    for (const auto& [program, words] : starts) {
        SCOPED_TRACE(program);
        Outcome asFile = RunToEnd(program, words, file.string());
        EXPECT_EQ(asFile.exit, 1);
        EXPECT_EQ(asFile.out, "");
        EXPECT_EQ(asFile.err, std::string(program) + ": VALTOR_ROOT=" + file.string() + " is not a folder\n");
        Outcome belowFile = RunToEnd(program, words, below);
        EXPECT_EQ(belowFile.exit, 1);
        EXPECT_EQ(belowFile.err, std::string(program) + ": VALTOR_ROOT=" + below +
                                     " cannot be created: " + file.string() + " is not a folder\n");
    }
    EXPECT_TRUE(fs::is_regular_file(file));
}

TEST(StartWords, ASecondLogonStartSaysAnInstanceIsRunning) {
    PrepareMachineRoot();
    pid_t first = Start("ValtorSettings", {"atlogon"});
    ChildGuard guard{first};
    HWND window = WaitForEventWindow(15000);
    ASSERT_NE(window, nullptr);

    pid_t second = fork();
    if (second == 0) {
        // Its own output files, so the first instance's are left alone.
        const std::string path = (valtor::test::BinDir() / "ValtorSettings").string();
        dup2(open((valtor::machine::Root() / "second.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        execl(path.c_str(), path.c_str(), "atlogon", static_cast<char*>(nullptr));
        _exit(127);
    }
    ChildGuard secondGuard{second};
    EXPECT_EQ(WaitExit(second, 15000), 0);
    EXPECT_EQ(Read("second.txt"), "ValtorSettings: an instance is already running\n");
    EXPECT_TRUE(IsWindow(window));

    ASSERT_TRUE(PostMessageW(window, kExit, 0, 0));
    EXPECT_EQ(WaitExit(first, 15000), 0);
}

// SIGINT blocked by the program's own thread: the program has taken over
// Ctrl-C and no longer dies of it.
bool InterruptTakenOver(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (StartsWith(line, "SigBlk:")) return std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGINT - 1));
    return false;
}

TEST(StartWords, ACtrlCBeforeTheEventWindowEndsTheInstanceOnceItIsUp) {
    PrepareMachineRoot();
    pid_t p = Start("ValtorSettings", {"atlogon"});
    ChildGuard guard{p};
    bool takenOver = false;
    for (int waited = 0; waited <= 10000 && !takenOver; waited += 1) {
        takenOver = InterruptTakenOver(p);
        if (!takenOver) usleep(1000);
    }
    ASSERT_TRUE(takenOver);
    const bool early = EventWindow() == nullptr;
    kill(p, SIGINT);
    // Up and then ended in order: the window gone, exit 0.
    EXPECT_EQ(WaitExit(p, 30000), 0);
    EXPECT_EQ(EventWindow(), nullptr);
    EXPECT_TRUE(early) << "the event window was already up; the request was not an early one";
}
