#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "win32/kernel.h"
#include "win32/process.h"
#include "win32/registry.h"
#include "win32/stringresources.h"
#include "win32/window.h"

extern char** environ;

// A program that registers a window class before it first touches the machine
// root, then uses a kernel object or the registry, must still exit cleanly:
// the window layer's exit handler runs after the static destructors of
// everything first used later. The child is this test program started afresh
// (a forked child would inherit a machine root already in use).
namespace {

constexpr const char* kProbeVariable = "VALTOR_EXIT_PROBE";
constexpr const char* kCanStart = "can-start";

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void UseKernelObject() { CreateEventW(nullptr, TRUE, FALSE, u"exit-probe"); }

void UseRegistry() {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\ExitProbe", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) == ERROR_SUCCESS) {
        const DWORD one = 1;
        RegSetValueExW(key, u"Seen", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
        RegCloseKey(key);
    }
}

// A data module loaded after the exit handler that frees it was registered,
// as a program's services free their resource libraries at exit.
HMODULE g_dataModule = nullptr;

void FreeDataModuleAtExit() {
    if (g_dataModule != nullptr && !FreeLibrary(g_dataModule)) std::_Exit(5);
}

void UseDataModuleFreedAtExit() {
    std::atexit(FreeDataModuleAtExit);
    const std::string file = std::string(std::getenv("VALTOR_ROOT")) + "/strings.dll";
    const std::u16string path(file.begin(), file.end());
    const UINT ids[] = {1};
    LPCWSTR texts[] = {u"one"};
    if (!ValtorWriteStringTable(path.c_str(), ids, texts, 1)) std::_Exit(6);
    g_dataModule = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (g_dataModule == nullptr) std::_Exit(7);
}

void UseWindow() {
    HWND hwnd = CreateWindowExW(0, u"ExitProbe", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    (void)hwnd;
}

struct ProbeCase {
    const char* name;
    void (*after)();
};

constexpr ProbeCase kCases[] = {
    {"kernel-object", UseKernelObject},
    {"registry", UseRegistry},
    {"data-module-freed-at-exit", UseDataModuleFreedAtExit},
    {"window-then-kernel-object",
     [] {
         UseWindow();
         UseKernelObject();
     }},
};

// Runs before main when this program is the child: the class comes first, the
// machine root after, and exit() runs the handlers as a return from main does.
const bool kProbeRan = [] {
    const char* which = std::getenv(kProbeVariable);
    if (!which || !*which) return false;
    if (std::strcmp(which, kCanStart) == 0) std::_Exit(0);
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = u"ExitProbe";
    if (!RegisterClassW(&wc)) std::_Exit(3);
    for (const ProbeCase& c : kCases)
        if (std::strcmp(c.name, which) == 0) {
            c.after();
            std::exit(0);
        }
    std::_Exit(4);
}();

// Starts this program again, through `launcher` when one is given; the exit
// code of the child, or a negative value when it could not be waited for.
int RunChild(const std::string& probe, const std::filesystem::path& root, const char* launcher) {
    std::string probeVar = std::string(kProbeVariable) + "=" + probe;
    std::string rootVar = "VALTOR_ROOT=" + root.string();
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "VALTOR_ROOT=", 12) != 0 &&
            std::strncmp(*e, kProbeVariable, std::strlen(kProbeVariable)) != 0)
            env.push_back(*e);
    env.push_back(probeVar.data());
    env.push_back(rootVar.data());
    env.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string via = launcher ? launcher : "";
    std::vector<char*> argv;
    if (launcher) argv.push_back(via.data());
    argv.push_back(self.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), env.data()) != 0) return -2;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A 32-bit test may run on a kernel that cannot start 32-bit programs; it
// runs under the emulator then, and so must its child.
const char* Launcher(const std::filesystem::path& root) {
    if (sizeof(void*) == 8 || RunChild(kCanStart, root, nullptr) == 0) return nullptr;
    return "qemu-i386";
}

TEST(ExitAfterWindowUse, ProcessThatRegisteredAClassFirstExitsWithZero) {
    ASSERT_FALSE(kProbeRan);
    const std::filesystem::path base = std::filesystem::path(std::getenv("VALTOR_ROOT")) / "exit-probe";
    std::filesystem::create_directories(base);
    const char* launcher = Launcher(base);
    for (const ProbeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // A machine root of the child's own: its first use must happen in the child.
        const std::filesystem::path root = base / c.name;
        std::filesystem::create_directories(root);
        EXPECT_EQ(RunChild(c.name, root, launcher), 0);
    }
}

} // namespace
