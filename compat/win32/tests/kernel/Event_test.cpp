/*
 * Tests the event functions within one thread, between threads and between processes. Most tests
 * create an event, change it through one handle and look at its state with a zero-timeout wait,
 * which polls without blocking. Tests across processes create their named events before starting
 * the child, so the child can open them by name at once, and the child reports back through its
 * exit code. Where an error code matters after a failure, the last error is usually cleared first,
 * so that a leftover value cannot pass the check.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "testsupport/ForkedChild.h"
#include "win32/errors.h"
#include "win32/kernel.h"

using ChildProcess = valtor::test::ForkedChild;

TEST(Event, ManualResetStaysSignalledUntilReset) {
    HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(SetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    // A satisfied wait does not consume a manual-reset signal, so the second poll succeeds too.
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(ResetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(e));
}

TEST(Event, AutoResetLetsOneWaitThroughPerSet) {
    HANDLE e = CreateEventW(nullptr, FALSE, TRUE, nullptr); // created signalled
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    SetEvent(e);
    SetEvent(e); // a second set before any wait is not counted
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    CloseHandle(e);
}

TEST(Event, WaitTimesOutAfterAboutTheGivenTime) {
    HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(e, 30), WAIT_TIMEOUT);
    // Only the lower bound is checked, since a busy machine may wake the thread later than 30 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    CloseHandle(e);
}

TEST(Event, SetFromAnotherThreadWakesWaiter) {
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::thread setter([e] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        SetEvent(e);
    });
    EXPECT_EQ(WaitForSingleObject(e, 5000), WAIT_OBJECT_0);
    setter.join();
    CloseHandle(e);
}

TEST(Event, AutoResetSetWakesExactlyOneOfManyWaiters) {
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            HANDLE h[2] = {e, stop};
            // The result is WAIT_OBJECT_0 plus the index of the signalled handle, so a thread
            // released by stop gets index 1 and is not counted.
            if (WaitForMultipleObjects(2, h, FALSE, 10000) == WAIT_OBJECT_0) ++woken;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SetEvent(e);
    // Leaves time for a wrongly woken second waiter to be counted before stop releases the
    // remaining three.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SetEvent(stop);
    for (auto& t : waiters) t.join();
    EXPECT_EQ(woken.load(), 1);
    CloseHandle(e);
    CloseHandle(stop);
}

TEST(Event, NamedCreateOfExistingReturnsItWithAlreadyExists) {
    HANDLE a = CreateEventW(nullptr, TRUE, FALSE, u"Evt.Shared");
    ASSERT_NE(a, nullptr);
    // No SetLastError comes before this, so a successful create must itself write ERROR_SUCCESS;
    // callers tell a new object from an existing one by this value.
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
    HANDLE b = CreateEventW(nullptr, FALSE, TRUE, u"Evt.Shared"); // its flags are ignored
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    EXPECT_NE(a, b);
    // The second create asked for an initially signalled event; the timeout shows that the first
    // creator's unsignalled state was kept.
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
    SetEvent(a);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0); // still manual-reset
    CloseHandle(a);
    CloseHandle(b);
}

TEST(Event, NamesAreCaseSensitiveAndShareTheGlobalAndLocalNamespace) {
    HANDLE a = CreateEventW(nullptr, TRUE, FALSE, u"Global\\Evt.Case");
    ASSERT_NE(a, nullptr);
    // Both prefixes lead to the same name, so an event created under Global is found under Local.
    HANDLE local = OpenEventW(SYNCHRONIZE, FALSE, u"Local\\Evt.Case");
    EXPECT_NE(local, nullptr);
    SetLastError(0);
    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, u"evt.case"), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    CloseHandle(local);
    CloseHandle(a);
}

TEST(Event, OpenFailures) {
    struct Case {
        const char16_t* name;
        DWORD error;
    };
    HANDLE mutex = CreateMutexW(nullptr, FALSE, u"Evt.TakenByMutex");
    ASSERT_NE(mutex, nullptr);
    // In order: a name nobody holds, a name held by another kind of object, and a backslash after
    // something that is neither the Global nor the Local prefix.
    const Case cases[] = {
        {u"Evt.Missing", ERROR_FILE_NOT_FOUND},
        {u"Evt.TakenByMutex", ERROR_INVALID_HANDLE},
        {u"Some\\Directory", ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, c.name), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // Creating an event under a name another kind of object holds fails too.
    SetLastError(0);
    EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, u"Evt.TakenByMutex"), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    // 300 characters is more than MAX_PATH, which is 260.
    std::u16string tooLong(300, u'x');
    EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, tooLong.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILENAME_EXCED_RANGE);
    CloseHandle(mutex);
}

TEST(Event, AccessRightsOfOpenedHandleAreEnforced) {
    HANDLE owner = CreateEventW(nullptr, TRUE, FALSE, u"Evt.Rights");
    HANDLE waitOnly = OpenEventW(SYNCHRONIZE, FALSE, u"Evt.Rights");
    HANDLE modifyOnly = OpenEventW(EVENT_MODIFY_STATE, FALSE, u"Evt.Rights");
    ASSERT_NE(waitOnly, nullptr);
    ASSERT_NE(modifyOnly, nullptr);
    SetLastError(0);
    // SYNCHRONIZE permits waiting but not changing the state; EVENT_MODIFY_STATE permits the
    // reverse. The rights belong to the handle, so both handles act on the same event with
    // different limits.
    EXPECT_FALSE(SetEvent(waitOnly));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    EXPECT_FALSE(ResetEvent(waitOnly));
    EXPECT_TRUE(SetEvent(modifyOnly));
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(modifyOnly, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    // The set made through modifyOnly is visible here, because both handles refer to one event.
    EXPECT_EQ(WaitForSingleObject(waitOnly, 0), WAIT_OBJECT_0);
    // Generic rights map to the event's own.
    HANDLE generic = OpenEventW(GENERIC_WRITE, FALSE, u"Evt.Rights");
    // Succeeds only if GENERIC_WRITE was translated to include EVENT_MODIFY_STATE.
    EXPECT_TRUE(ResetEvent(generic));
    for (HANDLE h : {owner, waitOnly, modifyOnly, generic}) CloseHandle(h);
}

TEST(Event, ClosedOrForeignHandlesAreInvalid) {
    HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CloseHandle(e);
    // A closed handle, null, INVALID_HANDLE_VALUE and a number that no call here returned must all
    // fail alike.
    for (HANDLE h : {e, (HANDLE) nullptr, INVALID_HANDLE_VALUE, (HANDLE)(uintptr_t)0x7ffc}) {
        SetLastError(0);
        EXPECT_FALSE(SetEvent(h));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    }
    HANDLE sem = CreateSemaphoreW(nullptr, 0, 1, nullptr);
    SetLastError(0);
    // The semaphore handle is open, but its object is of the wrong kind, which gives the same
    // error as a bad handle.
    EXPECT_FALSE(SetEvent(sem));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    CloseHandle(sem);
}

TEST(Event, NamedEventSetInOneProcessWakesWaiterInAnother) {
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"Evt.XReady");
    HANDLE go = CreateEventW(nullptr, FALSE, FALSE, u"Evt.XGo");
    ChildProcess child([] {
        HANDLE go = OpenEventW(SYNCHRONIZE, FALSE, u"Evt.XGo");
        HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, u"Evt.XReady");
        // Exit code 2 marks a failed open, 1 a wait that was not satisfied, so a failing run shows
        // which step went wrong.
        if (!go || !ready) return 2;
        SetEvent(ready);
        return WaitForSingleObject(go, 10000) == WAIT_OBJECT_0 ? 0 : 1;
    });
    ASSERT_EQ(WaitForSingleObject(ready, 10000), WAIT_OBJECT_0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // let the child sleep
    // If the child is not waiting yet, the auto-reset event stays signalled until its wait takes
    // it, so the sleep affects only which path is exercised, not the result.
    SetEvent(go);
    EXPECT_EQ(child.Wait(), 0);
    CloseHandle(ready);
    CloseHandle(go);
}

TEST(Event, NamedEventLivesWhileAnyProcessHoldsIt) {
    HANDLE e = CreateEventW(nullptr, TRUE, FALSE, u"Evt.Held");
    ChildProcess opener([] {
        HANDLE h = OpenEventW(SYNCHRONIZE, FALSE, u"Evt.Held");
        return h ? 0 : 1;
    });
    // Once the child has exited, e is the last hold on the event, so closing it must remove the
    // name.
    EXPECT_EQ(opener.Wait(), 0);
    CloseHandle(e);
    SetLastError(0);
    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, u"Evt.Held"), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}

TEST(Event, ProcessThatDiesReleasesItsNamedObjects) {
    HANDLE created = CreateEventW(nullptr, TRUE, FALSE, u"Evt.ChildUp");
    ChildProcess child([] {
        HANDLE own = CreateEventW(nullptr, TRUE, FALSE, u"Evt.OfDeadChild");
        HANDLE up = OpenEventW(EVENT_MODIFY_STATE, FALSE, u"Evt.ChildUp");
        if (!own || !up) return 1;
        // Signalled only after own exists, so the parent can open Evt.OfDeadChild as soon as its
        // wait returns.
        SetEvent(up);
        ::pause(); // killed here, holding the event
        return 0;
    });
    ASSERT_EQ(WaitForSingleObject(created, 10000), WAIT_OBJECT_0);
    HANDLE seen = OpenEventW(SYNCHRONIZE, FALSE, u"Evt.OfDeadChild");
    EXPECT_NE(seen, nullptr);
    // This handle has to go before the child is killed; left open, it would keep the event alive
    // and the later open would succeed.
    CloseHandle(seen);
    ::kill(child.Pid(), SIGKILL);
    // SIGKILL takes effect asynchronously, so the parent waits for the child's end before it looks
    // the name up again.
    child.Wait();
    SetLastError(0);
    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, u"Evt.OfDeadChild"), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    // The name is free for a new object of another kind.
    HANDLE m = CreateMutexW(nullptr, FALSE, u"Evt.OfDeadChild");
    EXPECT_NE(m, nullptr);
    // ERROR_SUCCESS rather than ERROR_ALREADY_EXISTS shows that the mutex is a new object.
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
    CloseHandle(m);
    CloseHandle(created);
}

TEST(Event, PingPongAcrossProcessesLosesNoWakeUp) {
    constexpr int kRounds = 1000;
    // Both events are auto-reset, so each wait consumes one signal, and the strict alternation
    // means neither side sets an event again before the other has taken the previous signal.
    HANDLE ping = CreateEventW(nullptr, FALSE, FALSE, u"Evt.Ping");
    HANDLE pong = CreateEventW(nullptr, FALSE, FALSE, u"Evt.Pong");
    ChildProcess child([] {
        HANDLE ping = OpenEventW(SYNCHRONIZE, FALSE, u"Evt.Ping");
        HANDLE pong = OpenEventW(EVENT_MODIFY_STATE, FALSE, u"Evt.Pong");
        // kRounds is a compile-time constant used only by value, so the lambda needs no capture
        // for it.
        for (int i = 0; i < kRounds; ++i) {
            if (WaitForSingleObject(ping, 10000) != WAIT_OBJECT_0) return 1;
            SetEvent(pong);
        }
        return 0;
    });
    int answered = 0;
    for (int i = 0; i < kRounds; ++i) {
        SetEvent(ping);
        // Stopping at the first lost wake-up avoids a 10-second timeout for each remaining round;
        // the child's own wait then times out and it exits with 1.
        if (WaitForSingleObject(pong, 10000) != WAIT_OBJECT_0) break;
        ++answered;
    }
    EXPECT_EQ(answered, kRounds);
    EXPECT_EQ(child.Wait(), 0);
    CloseHandle(ping);
    CloseHandle(pong);
}
