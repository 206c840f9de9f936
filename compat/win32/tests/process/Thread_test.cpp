#include <atomic>
#include <gtest/gtest.h>
#include <windows.h>

namespace {
DWORD WINAPI ReturnParam(LPVOID p) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(p)); }
DWORD WINAPI RecordTid(LPVOID p) {
    *static_cast<DWORD*>(p) = GetCurrentThreadId();
    return 0;
}
} // namespace

TEST(Thread, HandleIsSignalledWhenTheThreadEndsWithItsExitCode) {
    DWORD tid = 0;
    HANDLE h = CreateThread(nullptr, 0, ReturnParam, reinterpret_cast<LPVOID>(7), 0, &tid);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(tid, 0u);
    ASSERT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(h, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(GetExitCodeThread(h, &code));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Thread, SuspendedThreadRunsOnlyAfterResumeAndReportsItsOwnId) {
    DWORD seen = 0, tid = 0;
    HANDLE h = CreateThread(nullptr, 0, RecordTid, &seen, CREATE_SUSPENDED, &tid);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(WaitForSingleObject(h, 50), static_cast<DWORD>(WAIT_TIMEOUT));
    DWORD code = 0;
    GetExitCodeThread(h, &code);
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(ResumeThread(h), 1u);
    ASSERT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(seen, tid);
    EXPECT_EQ(GetThreadId(h), tid);
    CloseHandle(h);
}

TEST(Thread, PriorityIsKeptAndBadValuesRefused) {
    EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST));
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_HIGHEST);
    EXPECT_FALSE(SetThreadPriority(GetCurrentThread(), 7));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(GetCurrentThreadId(), GetThreadId(GetCurrentThread()));
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
}
