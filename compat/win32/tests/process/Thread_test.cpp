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

namespace {
struct Victim {
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> ranOn{false};
    ~Victim() { CloseHandle(go); }
};

// Waits for an event, then marks that it went on.
DWORD WINAPI WaitThenMark(LPVOID p) {
    auto* v = static_cast<Victim*>(p);
    WaitForSingleObject(v->go, INFINITE);
    v->ranOn = true;
    return 1;
}

DWORD WINAPI TerminateSelf(LPVOID p) {
    TerminateThread(GetCurrentThread(), 42);
    static_cast<Victim*>(p)->ranOn = true;
    return 1;
}
} // namespace

TEST(Thread, TerminatedThreadStopsWhereItStandsWithTheGivenCode) {
    struct Case {
        const char* name;
        LPTHREAD_START_ROUTINE start;
        DWORD flags;
        bool fromOutside;
        DWORD code;
    };
    const Case cases[] = {
        {"blocked in a wait", WaitThenMark, 0, true, 3},
        {"suspended before its first line", WaitThenMark, CREATE_SUSPENDED, true, 4},
        {"itself, through the pseudo handle", TerminateSelf, 0, false, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Victim v;
        HANDLE h = CreateThread(nullptr, 0, c.start, &v, c.flags, nullptr);
        ASSERT_NE(h, nullptr);
        if (c.fromOutside) {
            EXPECT_EQ(WaitForSingleObject(h, 50), static_cast<DWORD>(WAIT_TIMEOUT));
            EXPECT_TRUE(TerminateThread(h, c.code));
        }
        ASSERT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
        DWORD code = 0;
        ASSERT_TRUE(GetExitCodeThread(h, &code));
        EXPECT_EQ(code, c.code);
        // Released now, the thread would go on: it must not.
        SetEvent(v.go);
        if (c.flags & CREATE_SUSPENDED) ResumeThread(h);
        Sleep(50);
        EXPECT_FALSE(v.ranOn.load());
        // A thread that has ended cannot be terminated again, and keeps its code.
        SetLastError(0);
        EXPECT_FALSE(TerminateThread(h, 9));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        ASSERT_TRUE(GetExitCodeThread(h, &code));
        EXPECT_EQ(code, c.code);
        CloseHandle(h);
    }
}

TEST(Thread, TerminateRefusesWhatIsNotALiveThreadHandle) {
    HANDLE ended = CreateThread(nullptr, 0, ReturnParam, reinterpret_cast<LPVOID>(7), 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(ended, 5000), WAIT_OBJECT_0);
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Victim v;
    HANDLE live = CreateThread(nullptr, 0, WaitThenMark, &v, 0, nullptr);
    HANDLE waitOnly = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), live, GetCurrentProcess(), &waitOnly, SYNCHRONIZE, FALSE, 0));
    struct Case {
        HANDLE handle;
        DWORD error;
    };
    const Case cases[] = {
        {waitOnly, ERROR_ACCESS_DENIED},
        {ended, ERROR_ACCESS_DENIED},
        {event, ERROR_INVALID_HANDLE},
        {nullptr, ERROR_INVALID_HANDLE},
        {reinterpret_cast<HANDLE>(0x7FF0), ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(TerminateThread(c.handle, 1));
        EXPECT_EQ(GetLastError(), c.error);
    }
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(ended, &code));
    EXPECT_EQ(code, 7u);
    // The refused call left the live thread alone.
    SetEvent(v.go);
    ASSERT_EQ(WaitForSingleObject(live, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(v.ranOn.load());
    CloseHandle(waitOnly);
    CloseHandle(live);
    CloseHandle(event);
    CloseHandle(ended);
}
