/*
 * Exercises the handle layer through the public calls, using events and mutexes as the objects. A
 * helper sets low bits in a real handle value, and the tagged value goes through signal, wait,
 * reset and close. The waits check that the caller's own process and thread never count as
 * signalled. The open test walks a table of access masks against one named mutex, which must stay
 * open in the test for the name to be found. Last error is cleared before calls whose error code
 * is checked, so a stale code cannot pass.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "win32/errors.h"
#include "win32/kernel.h"
#include "win32/process.h"
#include "win32/thread.h"

// How kernel handles answer where a program leans on Windows' own rules:
// tag bits, the pseudo-handles of the caller, and the rights an open asks for.
namespace {

// ORs the tag into the handle's bits, so 0x10 with tag 3 becomes 0x13. The result names the same
// handle only because real handle values leave the low two bits clear.
HANDLE Tagged(HANDLE h, uintptr_t tag) { return reinterpret_cast<HANDLE>(reinterpret_cast<uintptr_t>(h) | tag); }

TEST(HandleSemantics, LowTwoTagBitsAreIgnored) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(nullptr, event);
    for (uintptr_t tag : {1u, 2u, 3u}) {
        SCOPED_TRACE(tag);
        EXPECT_TRUE(SetEvent(Tagged(event, tag)));
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(Tagged(event, tag), 0));
        EXPECT_TRUE(ResetEvent(Tagged(event, tag)));
        // Waiting through the plain handle shows that the tagged reset reached the same event. The
        // event is manual-reset, so the wait above did not clear it.
        EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 0));
    }
    // The close goes through the tagged value, and the plain value must be dead afterwards.
    EXPECT_TRUE(CloseHandle(Tagged(event, 3)));
    SetLastError(0);
    EXPECT_FALSE(SetEvent(event));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    // Tag bits alone are no handle.
    EXPECT_FALSE(SetEvent(reinterpret_cast<HANDLE>(uintptr_t{3})));
}

TEST(HandleSemantics, WaitOnTheCallersOwnProcessOrThreadRunsToItsTimeout) {
    struct Case {
        const char* what;
        HANDLE handle;
    };
    const Case cases[] = {{"GetCurrentProcess", GetCurrentProcess()}, {"GetCurrentThread", GetCurrentThread()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(c.handle, 0));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(c.handle, 50));
        // The bound is 45 ms for a 50 ms wait, which leaves room for timer rounding.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
        // Beside a signalled object, the object answers.
        HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
        // The pseudo-handle comes first, so the answer WAIT_OBJECT_0 + 1 can only mean the event
        // at index 1.
        const HANDLE both[] = {c.handle, event};
        EXPECT_EQ(WAIT_OBJECT_0 + 1, WaitForMultipleObjects(2, both, FALSE, 1000));
        // Waiting for both cannot succeed while the pseudo-handle stays unsignalled, even though
        // the event is still set.
        EXPECT_EQ(WAIT_TIMEOUT, WaitForMultipleObjects(2, both, TRUE, 0));
        CloseHandle(event);
    }
}

struct OpenCase {
    const char* what;
    DWORD access;
    bool opens;
    DWORD error; // when it does not
    bool canWait; // the handle has SYNCHRONIZE
};

// Generic rights are mapped to mutex rights before they are granted: generic execute brings
// SYNCHRONIZE with it, generic read does not. That is why one of the two handles can wait and the
// other cannot.
constexpr OpenCase kOpenCases[] = {
    {"no rights at all", 0, false, ERROR_ACCESS_DENIED, false},
    {"audit list without the privilege", SYNCHRONIZE | ACCESS_SYSTEM_SECURITY, false, ERROR_PRIVILEGE_NOT_HELD, false},
    {"synchronize", SYNCHRONIZE, true, 0, true},
    {"modify state only", MUTEX_MODIFY_STATE, true, 0, false},
    {"generic read", GENERIC_READ, true, 0, false},
    {"generic execute", GENERIC_EXECUTE, true, 0, true},
    {"all access", MUTEX_ALL_ACCESS, true, 0, true},
};

TEST(HandleSemantics, OpenMutexGrantsTheRightsAskedFor) {
    HANDLE owner = CreateMutexW(nullptr, FALSE, u"HandleSemanticsMutex");
    ASSERT_NE(nullptr, owner);
    for (const OpenCase& c : kOpenCases) {
        SCOPED_TRACE(c.what);
        SetLastError(0);
        HANDLE opened = OpenMutexW(c.access, FALSE, u"HandleSemanticsMutex");
        EXPECT_EQ(c.opens, opened != nullptr);
        if (!opened) {
            EXPECT_EQ(c.error, GetLastError());
            continue;
        }
        const DWORD waited = WaitForSingleObject(opened, 0);
        EXPECT_EQ(c.canWait ? WAIT_OBJECT_0 : WAIT_FAILED, waited);
        if (waited == WAIT_OBJECT_0) {
            // Releasing needs no MUTEX_MODIFY_STATE here: the "synchronize" row gets through with
            // SYNCHRONIZE alone.
            EXPECT_TRUE(ReleaseMutex(opened));
        } else {
            EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
        }
        CloseHandle(opened);
    }
    // A name that is not there is reported as such, whatever was asked.
    SetLastError(0);
    // An access of 0 is denied for a name that exists, so this error shows that the name is looked
    // up before the rights are judged.
    EXPECT_EQ(nullptr, OpenMutexW(0, FALSE, u"HandleSemanticsNoSuchMutex"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    // The same rule for the other kinds.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, u"HandleSemanticsEvent");
    SetLastError(0);
    EXPECT_EQ(nullptr, OpenEventW(0, FALSE, u"HandleSemanticsEvent"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    CloseHandle(event);
    CloseHandle(owner);
}

} // namespace
