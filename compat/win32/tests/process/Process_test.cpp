#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>
#include <windows.h>

#include "core/Wide.h"
#include "machine/MachineRoot.h"

namespace fs = std::filesystem;

namespace {
// A program in a folder of its own, named the way the platform names it.
fs::path MakeScript(const std::string& name, const std::string& body) {
    fs::path dir = valtor::machine::Folder("bin");
    fs::path p = dir / name;
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(p, fs::perms::owner_all);
    return p;
}

std::string ReadFile(const fs::path& p) {
    std::stringstream s;
    s << std::ifstream(p).rdbuf();
    return s.str();
}
} // namespace

TEST(Process, ExeNameRunsTheProgramWithArgumentsAndExitCode) {
    fs::path out = valtor::machine::Root() / "args.txt";
    fs::path prog = MakeScript("kinrecctl", "for a in \"$@\"; do echo \"[$a]\"; done > '" + out.string() + "'; exit 3");
    std::u16string line =
        win32::Widen("\"" + (prog.parent_path() / "kinrecctl.exe").string() + "\" -restart \"a b\" c;rm");
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    EXPECT_NE(pi.dwProcessId, 0u);
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 3u);
    EXPECT_EQ(ReadFile(out), "[-restart]\n[a b]\n[c;rm]\n");
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
}

TEST(Process, AChildGivenItsOwnEnvironmentStaysOnThisMachine) {
    fs::path out = valtor::machine::Root() / "env.txt";
    fs::path prog = MakeScript("envdump", "echo \"[$ONLY][$VALTOR_ROOT]\" > '" + out.string() + "'");
    const struct {
        const char* name;
        std::u16string block;
        std::string seen;
    } cases[] = {
        {"no root named", std::u16string(u"ONLY=1\0", 7), "[1][" + valtor::machine::Root().string() + "]\n"},
        {"a root named", std::u16string(u"ONLY=2\0VALTOR_ROOT=/elsewhere\0", 30), "[2][/elsewhere]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string line = win32::Widen(prog.string());
        std::u16string block = c.block + u'\0';
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                                   block.data(), nullptr, &si, &pi));
        ASSERT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
        EXPECT_EQ(ReadFile(out), c.seen);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
}

TEST(Process, MissingProgramFailsWithFileNotFound) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::u16string line = u"no_such_valtor_tool.exe x";
    EXPECT_FALSE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Process, OpenedProcessCanBeTerminatedAndWaitedFor) {
    fs::path prog = MakeScript("sleeper", "exec sleep 30");
    std::u16string line = win32::Widen(prog.string());
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    HANDLE weak = OpenProcess(SYNCHRONIZE, FALSE, pi.dwProcessId);
    ASSERT_NE(weak, nullptr);
    EXPECT_EQ(WaitForSingleObject(weak, 20), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_FALSE(TerminateProcess(weak, 9));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(TerminateProcess(pi.hProcess, 9));
    EXPECT_EQ(WaitForSingleObject(weak, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 9u);
    CloseHandle(weak);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    EXPECT_EQ(OpenProcess(SYNCHRONIZE, FALSE, 0x7ffffff0), nullptr);
}

TEST(Shell, ProgramsRunAndEverythingElseIsRecorded) {
    fs::path out = valtor::machine::Root() / "shell-args.txt";
    MakeScript("qkcmd", "echo \"$1|$2\" > '" + out.string() + "'");
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    std::u16string file = win32::Widen((valtor::machine::Root() / "bin" / "qkcmd.exe").string());
    info.lpFile = file.c_str();
    info.lpParameters = u"\"show launcher\" $(id)";
    ASSERT_TRUE(ShellExecuteExW(&info));
    ASSERT_NE(info.hProcess, nullptr);
    ASSERT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
    CloseHandle(info.hProcess);
    EXPECT_EQ(ReadFile(out), "show launcher|$(id)\n");

    EXPECT_GT(
        reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, u"open", u"steam://rungameid/440", nullptr, nullptr, SW_SHOW)),
        32);
    EXPECT_GT(reinterpret_cast<INT_PTR>(
                  ShellExecuteW(nullptr, nullptr, u"https://example.test/a?b", nullptr, nullptr, SW_SHOW)),
              32);
    EXPECT_EQ(ReadFile(valtor::machine::Root() / VALTOR_SHELL_LOG),
              "open\tsteam://rungameid/440\t\nopen\thttps://example.test/a?b\t\n");
    EXPECT_EQ(
        reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, u"open", u"/no/such/file.txt", nullptr, nullptr, SW_SHOW)),
        SE_ERR_FNF);
}

TEST(Process, NarrowCreateProcessRunsWhatTheWideOneRuns) {
    fs::path out = valtor::machine::Root() / "narrow.txt";
    fs::path prog = MakeScript("narrowdump", "echo \"[$1][$2][$ONLY][$(pwd)]\" > '" + out.string() + "'; exit 5");
    const std::string root = valtor::machine::Root().string();
    const std::string exe = (prog.parent_path() / "narrowdump.exe").string();
    struct Case {
        const char* name;
        const char* app; // null: none
        std::string line;
        std::string environment; // empty: the caller's
        const char* dir;
        std::string seen;
    };
    const Case cases[] = {
        {"a command line with UTF-8", nullptr, "\"" + exe + "\" gr\xc3\xbc\xc3\x9f \"a b\"", "", nullptr,
         "[gr\xc3\xbc\xc3\x9f][a b][][" + fs::current_path().string() + "]\n"},
        {"a narrow environment and a folder", nullptr, exe + " x", std::string("ONLY=n\0", 7), root.c_str(),
         "[x][][n][" + root + "]\n"},
        {"the program by name alone", exe.c_str(), "", "", nullptr, "[][][][" + fs::current_path().string() + "]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(out);
        std::string line = c.line;
        std::string block = c.environment + '\0';
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(CreateProcessA(c.app, line.empty() ? nullptr : line.data(), nullptr, nullptr, FALSE, 0,
                                   c.environment.empty() ? nullptr : block.data(), c.dir, &si, &pi));
        ASSERT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
        DWORD code = 0;
        ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
        EXPECT_EQ(code, 5u);
        EXPECT_EQ(ReadFile(out), c.seen);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
}

TEST(Process, NarrowCreateProcessRefusesWhatTheWideOneRefuses) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::string missing = "no_such_valtor_tool.exe x";
    std::string empty;
    struct Case {
        LPSTR line;
        LPSTARTUPINFOA startup;
        DWORD error;
    };
    const Case cases[] = {
        {missing.data(), &si, ERROR_FILE_NOT_FOUND},
        {nullptr, &si, ERROR_INVALID_PARAMETER},
        {empty.data(), &si, ERROR_INVALID_PARAMETER},
        {missing.data(), nullptr, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(CreateProcessA(nullptr, c.line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, c.startup, &pi));
        EXPECT_EQ(GetLastError(), c.error);
    }
}
