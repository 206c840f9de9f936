/*
 * Covers mutex ownership within a thread, between threads and between processes. Ownership belongs
 * to a thread, so most checks run a second thread or a forked child against the first owner.
 * Events announce that a step has been reached, such as the mutex being taken, before the other
 * side goes on. An owner that ends without releasing passes the mutex on as abandoned, and the
 * next holder must still release it. Failures inside a child come back as non-zero exit codes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "testsupport/ForkedChild.h"
#include "win32/errors.h"
#include "win32/kernel.h"

using ChildProcess = valtor::test::ForkedChild;

TEST(Mutex, OwnerMayTakeItRecursivelyAndMustReleaseAsOften) {
    HANDLE m = CreateMutexW(nullptr, TRUE, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0); // count 2
    EXPECT_TRUE(ReleaseMutex(m));
    // One release has brought the count from 2 to 1, so another thread is still shut out.
    std::thread other([m] { EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT); });
    other.join();
    EXPECT_TRUE(ReleaseMutex(m));
    SetLastError(0);
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_OWNER);
    // A different thread can now take it, which shows that two releases matched the initial
    // ownership plus one wait.
    std::thread taker([m] {
        EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
        EXPECT_TRUE(ReleaseMutex(m));
    });
    taker.join();
    CloseHandle(m);
}

TEST(Mutex, ReleaseByNonOwnerFailsWithNotOwner) {
    HANDLE m = CreateMutexW(nullptr, TRUE, nullptr);
    std::thread other([m] {
        // Last error is kept per thread, so it is cleared and read inside this one.
        SetLastError(0);
        EXPECT_FALSE(ReleaseMutex(m));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_OWNER);
    });
    other.join();
    EXPECT_TRUE(ReleaseMutex(m));
    CloseHandle(m);
}

TEST(Mutex, WaiterGetsItWhenOwnerReleases) {
    HANDLE m = CreateMutexW(nullptr, TRUE, nullptr);
    std::thread waiter([m] {
        EXPECT_EQ(WaitForSingleObject(m, 5000), WAIT_OBJECT_0);
        EXPECT_TRUE(ReleaseMutex(m));
    });
    // Gives the waiter time to block before the release. The result is the same if it arrives
    // late, since the mutex is then simply free.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ReleaseMutex(m);
    waiter.join();
    CloseHandle(m);
}

TEST(Mutex, ThreadThatEndsOwningItAbandonsIt) {
    HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
    // The thread ends without a release, which is what abandons the mutex.
    std::thread owner([m] { EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0); });
    owner.join();
    // WAIT_ABANDONED still grants ownership, so the release below succeeds.
    EXPECT_EQ(WaitForSingleObject(m, 5000), WAIT_ABANDONED);
    // Once taken, it is owned normally.
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    ReleaseMutex(m);
    CloseHandle(m);
}

TEST(Mutex, WaiterAlreadyAsleepIsHandedTheMutexWhenTheOwningThreadEnds) {
    HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
    HANDLE taken = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE finish = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread owner([&] {
        WaitForSingleObject(m, 0);
        SetEvent(taken);
        WaitForSingleObject(finish, 5000);
    });
    // Makes sure the owner holds the mutex before the waiter starts, or the waiter could take it
    // first and see no abandonment.
    WaitForSingleObject(taken, 5000);
    std::thread waiter([&] { EXPECT_EQ(WaitForSingleObject(m, 5000), WAIT_ABANDONED); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Lets the owner thread end only now, when the waiter has had 20 ms to fall asleep.
    SetEvent(finish);
    owner.join();
    waiter.join();
    for (HANDLE h : {m, taken, finish}) CloseHandle(h);
}

TEST(Mutex, InitialOwnerIsIgnoredForAnExistingNamedMutex) {
    HANDLE a = CreateMutexW(nullptr, FALSE, u"Mtx.Existing");
    std::thread other([] {
        // The call succeeds and returns a usable handle. ERROR_ALREADY_EXISTS only tells that the
        // mutex was there before.
        HANDLE b = CreateMutexW(nullptr, TRUE, u"Mtx.Existing");
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
        SetLastError(0);
        EXPECT_FALSE(ReleaseMutex(b)); // not given to this thread
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_OWNER);
        CloseHandle(b);
    });
    other.join();
    // Had the other thread become owner, its end would have made this WAIT_ABANDONED instead.
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
    ReleaseMutex(a);
    CloseHandle(a);
}

TEST(Mutex, ProcessThatDiesOwningItAbandonsItToAWaiterInAnotherProcess) {
    HANDLE m = CreateMutexW(nullptr, FALSE, u"Mtx.Abandoned");
    HANDLE taken = CreateEventW(nullptr, TRUE, FALSE, u"Mtx.ChildTookIt");
    ChildProcess child([] {
        // Opens the mutex by name instead of using the parent's handle, so the name is what joins
        // the two processes.
        HANDLE m = OpenMutexW(SYNCHRONIZE, FALSE, u"Mtx.Abandoned");
        HANDLE taken = OpenEventW(EVENT_MODIFY_STATE, FALSE, u"Mtx.ChildTookIt");
        if (!m || WaitForSingleObject(m, 0) != WAIT_OBJECT_0) return 1;
        SetEvent(taken);
        ::usleep(50 * 1000);
        ::_exit(0); // dies owning it
    });
    ASSERT_EQ(WaitForSingleObject(taken, 10000), WAIT_OBJECT_0);
    // Blocked while the child owns it, abandoned to us when it dies.
    EXPECT_EQ(WaitForSingleObject(m, 5000), WAIT_ABANDONED);
    EXPECT_EQ(child.Wait(), 0);
    // Succeeds because the abandoned wait made this thread the owner.
    EXPECT_TRUE(ReleaseMutex(m));
    CloseHandle(taken);
    CloseHandle(m);
}

TEST(Mutex, NamedMutexExcludesAcrossProcesses) {
    HANDLE m = CreateMutexW(nullptr, TRUE, u"Mtx.Cross");
    HANDLE refused = CreateEventW(nullptr, TRUE, FALSE, u"Mtx.Refused");
    ChildProcess child([] {
        HANDLE m = OpenMutexW(SYNCHRONIZE, FALSE, u"Mtx.Cross");
        HANDLE refused = OpenEventW(EVENT_MODIFY_STATE, FALSE, u"Mtx.Refused");
        if (!m || !refused) return 2;
        // The child must be refused once while the parent owns the mutex. Only then does it
        // signal, and the parent releases after that signal, so the order is fixed.
        if (WaitForSingleObject(m, 0) != WAIT_TIMEOUT) return 3;
        SetEvent(refused);
        if (WaitForSingleObject(m, 10000) != WAIT_OBJECT_0) return 4;
        // Codes 2 to 5 tell which step failed: the opens, the refused wait, the later wait or the
        // release.
        return ReleaseMutex(m) ? 0 : 5;
    });
    ASSERT_EQ(WaitForSingleObject(refused, 10000), WAIT_OBJECT_0);
    ReleaseMutex(m);
    EXPECT_EQ(child.Wait(), 0);
    CloseHandle(refused);
    CloseHandle(m);
}
