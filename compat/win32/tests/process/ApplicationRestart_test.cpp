// Restart registrations: kept per process in the machine root, read back
// by any process, replaced, removed, and not mistaken after the process ends.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <windows.h>

namespace {

HRESULT Settings(HANDLE process, std::u16string* line, DWORD* flags) {
    WCHAR buffer[RESTART_MAX_CMD_LINE] = {};
    DWORD size = RESTART_MAX_CMD_LINE;
    const HRESULT hr = GetApplicationRestartSettings(process, buffer, &size, flags);
    *line = buffer;
    return hr;
}

TEST(ApplicationRestart, RegistrationIsReadBackReplacedAndRemoved) {
    std::u16string line;
    DWORD flags = 99;
    EXPECT_EQ(Settings(GetCurrentProcess(), &line, &flags), HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
    EXPECT_EQ(UnregisterApplicationRestart(), S_FALSE);

    ASSERT_EQ(RegisterApplicationRestart(u"atlogon", 0), S_OK);
    ASSERT_EQ(Settings(GetCurrentProcess(), &line, &flags), S_OK);
    EXPECT_EQ(line, u"atlogon");
    EXPECT_EQ(flags, 0u);

    // Asking for the size first.
    DWORD size = 0;
    EXPECT_EQ(GetApplicationRestartSettings(GetCurrentProcess(), nullptr, &size, nullptr),
              HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, 8u);
    WCHAR small[4];
    size = 4;
    EXPECT_EQ(GetApplicationRestartSettings(GetCurrentProcess(), small, &size, nullptr),
              HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, 8u);

    ASSERT_EQ(RegisterApplicationRestart(u"restartandshow", RESTART_NO_CRASH | RESTART_NO_REBOOT), S_OK);
    ASSERT_EQ(Settings(GetCurrentProcess(), &line, &flags), S_OK);
    EXPECT_EQ(line, u"restartandshow");
    EXPECT_EQ(flags, RESTART_NO_CRASH | RESTART_NO_REBOOT);

    EXPECT_EQ(UnregisterApplicationRestart(), S_OK);
    EXPECT_EQ(Settings(GetCurrentProcess(), &line, &flags), HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
}

TEST(ApplicationRestart, BadArgumentsAreRefused) {
    const std::u16string longest(RESTART_MAX_CMD_LINE - 1, u'a');
    const std::u16string tooLong(RESTART_MAX_CMD_LINE, u'a');
    struct Case {
        const char16_t* line;
        DWORD flags;
        HRESULT expected;
    } cases[] = {
        {longest.c_str(), 0, S_OK},
        {tooLong.c_str(), 0, E_INVALIDARG},
        {u"atlogon", 0x10, E_INVALIDARG},
        {nullptr, 0, S_OK},
    };
    for (const Case& c : cases) EXPECT_EQ(RegisterApplicationRestart(c.line, c.flags), c.expected);
    std::u16string line;
    DWORD flags = 0;
    EXPECT_EQ(Settings(GetCurrentProcess(), &line, &flags), S_OK);
    EXPECT_EQ(line, u"");
    EXPECT_EQ(GetApplicationRestartSettings(GetCurrentProcess(), nullptr, nullptr, nullptr), E_INVALIDARG);
    UnregisterApplicationRestart();
}

TEST(ApplicationRestart, AnotherProcessesRegistrationIsSeenWhileItRuns) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const char ok = RegisterApplicationRestart(u"atlogon", RESTART_NO_HANG) == S_OK ? '1' : '0';
        (void)!write(ready[1], &ok, 1);
        pause();
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, '1');
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(child));
    ASSERT_NE(process, nullptr);
    std::u16string line;
    DWORD flags = 0;
    EXPECT_EQ(Settings(process, &line, &flags), S_OK);
    EXPECT_EQ(line, u"atlogon");
    EXPECT_EQ(flags, RESTART_NO_HANG);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // Its file stays behind, but it belongs to a process that is gone.
    EXPECT_EQ(Settings(process, &line, &flags), HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
    CloseHandle(process);
    close(ready[0]);
    close(ready[1]);
}

} // namespace
