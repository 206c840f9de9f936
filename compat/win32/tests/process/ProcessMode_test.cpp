#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <windows.h>

TEST(ProcessMode, ErrorModeAnswersTheModeBefore) {
    UINT before = GetErrorMode();
    EXPECT_EQ(SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX), before);
    EXPECT_EQ(GetErrorMode(), static_cast<UINT>(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX));
    EXPECT_EQ(SetErrorMode(before), static_cast<UINT>(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX));
}

TEST(ProcessMode, UnknownClassesAndHandlesAreRefused) {
    SetLastError(0);
    EXPECT_FALSE(SetPriorityClass(GetCurrentProcess(), 0x10));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(SetPriorityClass(nullptr, NORMAL_PRIORITY_CLASS));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GetPriorityClass(nullptr), 0u);
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
}

// A lowered class cannot be undone by an ordinary user, so a child takes it.
TEST(ProcessMode, LoweredClassReachesTheSchedulerAndARaiseIsKeptAsAsked) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int answers[4] = {};
        answers[0] = SetPriorityClass(GetCurrentProcess(), IDLE_PRIORITY_CLASS);
        answers[1] = getpriority(PRIO_PROCESS, 0);
        answers[2] = SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
        answers[3] = static_cast<int>(GetPriorityClass(GetCurrentProcess()));
        ssize_t written = write(fds[1], answers, sizeof(answers));
        _exit(written == sizeof(answers) ? 0 : 1);
    }
    close(fds[1]);
    int answers[4] = {};
    ASSERT_EQ(read(fds[0], answers, sizeof(answers)), static_cast<ssize_t>(sizeof(answers)));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(answers[0], TRUE);
    EXPECT_EQ(answers[1], 19);
    EXPECT_EQ(answers[2], TRUE);
    EXPECT_EQ(static_cast<DWORD>(answers[3]), static_cast<DWORD>(HIGH_PRIORITY_CLASS));
}

TEST(ProcessMode, WorkingSetTrimIsAcceptedAndCrossedLimitsRefused) {
    constexpr SIZE_T kTrim = static_cast<SIZE_T>(-1);
    EXPECT_TRUE(SetProcessWorkingSetSize(GetCurrentProcess(), kTrim, kTrim));
    EXPECT_TRUE(SetProcessWorkingSetSize(GetCurrentProcess(), 1 << 20, 1 << 20));
    EXPECT_FALSE(SetProcessWorkingSetSize(GetCurrentProcess(), (1 << 20) + 1, 1 << 20));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(SetProcessWorkingSetSize(nullptr, kTrim, kTrim));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}
