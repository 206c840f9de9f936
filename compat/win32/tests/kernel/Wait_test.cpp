/*
 * Exercises waits on kernel objects through WaitForSingleObject, WaitForMultipleObjects and
 * SignalObjectAndWait: the index returned, what a wait consumes, which handles and counts are
 * refused, and how a blocked waiter is woken. Two small Waitable types are put into the
 * HandleTable beside ordinary events, one changed by a flag, the other by the passing of time
 * alone. Several tests signal from a helper thread after about 20 ms, so that the main thread is
 * normally blocked by then. The long timeouts there bound a failure and are not expected to run
 * out.
 */
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/Liveness.h"
#include "kernel/HandleTable.h"
#include "kernel/Waitable.h"
#include "win32/errors.h"
#include "win32/kernel.h"

using namespace win32;

namespace {

// An object of another area, signalled by a flag (as a thread handle is).
class Flag : public Waitable {
public:
    Flag() : Waitable(ObjectType::Other) {}
    bool IsSignaled(uint32_t) override { return set_.load(); }
    // The flag is set before the notification, since a waiter woken by it asks IsSignaled again;
    // in the other order it could see the old state and go back to sleep.
    void Raise() {
        set_ = true;
        NotifyStateChanged();
    }
    // Changes the state without telling any waiter, so the caller has to follow it with a
    // notification of its own.
    void RaiseQuietly() { set_ = true; }

private:
    // Atomic because a helper thread sets it while the waiting thread reads it.
    std::atomic<bool> set_{false};
};

// Signalled once its deadline passes, with no notification (as a process
// handle that polls).
class Deadline : public Waitable {
public:
    // The end is fixed at construction on the steady clock, so setting the system time cannot move
    // it.
    explicit Deadline(std::chrono::milliseconds in)
        : Waitable(ObjectType::Other), at_(std::chrono::steady_clock::now() + in) {}
    bool IsSignaled(uint32_t) override { return std::chrono::steady_clock::now() >= at_; }
    // Nothing announces that the deadline has passed, so the object asks to be looked at again
    // every 5 ms.
    int64_t RecheckMs() override { return 5; }

private:
    std::chrono::steady_clock::time_point at_;
};

// An Object that is not a Waitable: its handle is valid in the table, yet a wait on it has to
// fail.
class Plain : public Object {
public:
    Plain() : Object(ObjectType::Other) {}
};

// An unnamed event. With manual TRUE it stays signalled after a wait; with FALSE the wait it
// satisfies resets it.
HANDLE Event(bool manual, bool set) { return CreateEventW(nullptr, manual, set, nullptr); }

} // namespace

TEST(Wait, AnyReturnsTheLowestSignalledIndex) {
    // Manual-reset events are not consumed, so the same array can be polled twice: first index 1
    // wins over 2, then index 0 wins once it is set.
    HANDLE h[3] = {Event(TRUE, FALSE), Event(TRUE, TRUE), Event(TRUE, TRUE)};
    EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), WAIT_OBJECT_0 + 1);
    SetEvent(h[0]);
    EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), WAIT_OBJECT_0);
    for (HANDLE x : h) CloseHandle(x);
}

TEST(Wait, AnyConsumesOnlyTheObjectThatSatisfiedIt) {
    HANDLE h[2] = {Event(FALSE, TRUE), Event(FALSE, TRUE)};
    EXPECT_EQ(WaitForMultipleObjects(2, h, FALSE, 0), WAIT_OBJECT_0);
    // Both events were set, but the first wait reported index 0 only, so the second auto-reset
    // event must still be signalled.
    EXPECT_EQ(WaitForSingleObject(h[1], 0), WAIT_OBJECT_0);
    for (HANDLE x : h) CloseHandle(x);
}

TEST(Wait, AllWaitsForEveryObjectAndTakesThemTogether) {
    // A count of 1 with a maximum of 1 makes any taking visible: one successful wait brings it to
    // 0.
    HANDLE sem = CreateSemaphoreW(nullptr, 1, 1, nullptr);
    HANDLE ev = Event(FALSE, FALSE);
    HANDLE h[2] = {sem, ev};
    // One of two signalled: a wait-all times out and takes nothing.
    EXPECT_EQ(WaitForMultipleObjects(2, h, TRUE, 20), WAIT_TIMEOUT);
    // Succeeds only if the timed-out wait left the count at 1. It takes the count to 0 itself, so
    // the release below restores it for the next step.
    EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_OBJECT_0);
    ReleaseSemaphore(sem, 1, nullptr);
    std::thread setter([ev] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        SetEvent(ev);
    });
    EXPECT_EQ(WaitForMultipleObjects(2, h, TRUE, 5000), WAIT_OBJECT_0);
    setter.join();
    // The wait-all consumed both: the semaphore is back at 0 and the auto-reset event is reset.
    EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_TIMEOUT);
    CloseHandle(sem);
    CloseHandle(ev);
}

TEST(Wait, AllReportsTheAbandonedMutexIndex) {
    HANDLE ev = Event(TRUE, TRUE);
    HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
    // The thread takes the mutex and ends without releasing it, which abandons it. Joining first
    // makes sure the owner is gone before the wait begins.
    std::thread owner([m] { WaitForSingleObject(m, 0); });
    owner.join();
    HANDLE h[2] = {ev, m};
    // An abandoned mutex still passes to the waiter. It sits at index 1, hence the + 1, and this
    // thread now owns it and has to release it.
    EXPECT_EQ(WaitForMultipleObjects(2, h, TRUE, 5000), WAIT_ABANDONED_0 + 1);
    ReleaseMutex(m);
    CloseHandle(ev);
    CloseHandle(m);
}

TEST(Wait, SixtyFourHandlesAreTheLimit) {
    std::vector<HANDLE> h;
    // One event more than a single wait may name; only the last permitted one, index 63, gets
    // signalled.
    for (int i = 0; i < 65; ++i) h.push_back(Event(TRUE, FALSE));
    SetEvent(h[63]);
    EXPECT_EQ(WaitForMultipleObjects(64, h.data(), FALSE, 0), WAIT_OBJECT_0 + 63);
    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(65, h.data(), FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_EQ(WaitForMultipleObjects(0, h.data(), FALSE, 0), WAIT_FAILED);
    for (HANDLE x : h) CloseHandle(x);
}

TEST(Wait, FailsOnHandlesThatCannotBeWaitedOn) {
    HANDLE ev = Event(TRUE, TRUE);
    HANDLE closed = Event(TRUE, TRUE);
    CloseHandle(closed);
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr);
    HANDLE plain = HandleTable::Instance().Insert(std::make_shared<Plain>(), SYNCHRONIZE);
    // Each bad handle stands behind a signalled event. A wait that stopped at index 0 would
    // succeed, so the failure shows that the whole array is checked first.
    for (HANDLE bad : {closed, (HANDLE) nullptr, mapping, plain}) {
        HANDLE h[2] = {ev, bad};
        SetLastError(0);
        EXPECT_EQ(WaitForMultipleObjects(2, h, FALSE, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    }
    // The same handle twice is accepted by a wait for any, but refused by a wait for all.
    HANDLE twice[2] = {ev, ev};
    EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);
    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    CloseHandle(plain);
    CloseHandle(mapping);
    CloseHandle(ev);
}

TEST(Wait, ObjectsOfOtherAreasWakeWaitersThroughTheProtocol) {
    // The raiser thread holds its own reference, so it can raise the flag whatever happens to the
    // handle.
    auto flag = std::make_shared<Flag>();
    HANDLE f = HandleTable::Instance().Insert(flag, SYNCHRONIZE);
    HANDLE ev = Event(TRUE, FALSE);
    HANDLE h[2] = {ev, f};
    std::thread raiser([flag] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        flag->Raise();
    });
    EXPECT_EQ(WaitForMultipleObjects(2, h, FALSE, 5000), WAIT_OBJECT_0 + 1);
    raiser.join();
    CloseHandle(f);
    CloseHandle(ev);
}

TEST(Wait, FreeNotificationWakesWaitersOfLocalObjects) {
    auto flag = std::make_shared<Flag>();
    HANDLE f = HandleTable::Instance().Insert(flag, SYNCHRONIZE);
    std::thread raiser([flag] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        flag->RaiseQuietly();
        kernel::NotifyStateChanged();
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(f, 5000), WAIT_OBJECT_0);
    // A waiter that missed the notification might still see the flag when its 5 s run out; the 4 s
    // bound tells that apart from a real wake.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    raiser.join();
    CloseHandle(f);
}

TEST(Wait, ObjectsWithoutNotificationAreRecheckedAtTheirPeriod) {
    // Due after 30 ms and rechecked every 5 ms, while the event at index 0 stays unset, so the
    // wait ends with index 1.
    HANDLE d = HandleTable::Instance().Insert(std::make_shared<Deadline>(std::chrono::milliseconds(30)), SYNCHRONIZE);
    HANDLE ev = Event(TRUE, FALSE);
    HANDLE h[2] = {ev, d};
    EXPECT_EQ(WaitForMultipleObjects(2, h, FALSE, 5000), WAIT_OBJECT_0 + 1);
    CloseHandle(d);
    CloseHandle(ev);
}

// Whether thread `tid` of this process sleeps (as one blocked in a wait does).
static bool Sleeping(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    // The line reads like "12 (a) b) S 1": the name in parentheses may hold a ')' itself, so the
    // last one is sought and the state letter stands two places after it. An unreadable file gives
    // an empty line and false.
    const size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'S';
}

TEST(Wait, HandleClosedDuringAWaitKeepsTheObjectForTheWaiter) {
    HANDLE ev = Event(TRUE, FALSE);
    HANDLE dup = nullptr;
    // A handle value of -1 means the current process, so both handles name the same event within
    // this process.
    ASSERT_TRUE(DuplicateHandle((HANDLE)(intptr_t)-1, ev, (HANDLE)(intptr_t)-1, &dup, 0, FALSE, DUPLICATE_SAME_ACCESS));
    // Read here, on the thread that will wait, since /proc lists threads by this kernel id and not
    // by std::thread's id.
    const pid_t waiter = static_cast<pid_t>(::syscall(SYS_gettid));
    std::thread closer([ev, dup, waiter] {
        // Closing before the waiter is inside its wait would test a wait on
        // a closed handle: on a busy machine 20 ms are not enough for the
        // waiter to get there, so wait (boundedly) until it sleeps.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // At most 500 rounds of 10 ms, about 5 s, after which the thread goes on regardless.
        for (int i = 0; i < 500 && !Sleeping(waiter); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        SetEvent(dup);
        CloseHandle(ev);
    });
    EXPECT_EQ(WaitForSingleObject(ev, 5000), WAIT_OBJECT_0);
    closer.join();
    CloseHandle(dup);
}

TEST(Wait, SignalObjectAndWaitSignalsFirst) {
    HANDLE a = Event(FALSE, FALSE);
    HANDLE b = Event(FALSE, FALSE);
    std::thread partner([a, b] {
        // b is set only after a has been signalled; if the call waited on b before signalling a,
        // both threads would time out.
        if (WaitForSingleObject(a, 5000) == WAIT_OBJECT_0) SetEvent(b);
    });
    EXPECT_EQ(SignalObjectAndWait(a, b, 5000, FALSE), WAIT_OBJECT_0);
    partner.join();
    // A timer can be waited on but is not an object this call can signal, so it is refused as the
    // first argument.
    HANDLE timer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
    SetLastError(0);
    EXPECT_EQ(SignalObjectAndWait(timer, b, 0, FALSE), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    for (HANDLE h : {a, b, timer}) CloseHandle(h);
}

TEST(Wait, ManyThreadsWaitingOnOneObjectAreAllServed) {
    // More sleepers than an object lists by name: the rest are woken too.
    constexpr int kThreads = 40;
    // Starts empty so that the threads block. The maximum equals the number of releases, so none
    // is refused even if no thread has taken a count yet.
    HANDLE sem = CreateSemaphoreW(nullptr, 0, kThreads, nullptr);
    std::atomic<int> passed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&] {
            if (WaitForSingleObject(sem, 10000) == WAIT_OBJECT_0) ++passed;
        });
    // Lets the threads fall asleep first; a late one still passes, since its count stays in the
    // semaphore.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (int i = 0; i < kThreads; ++i) ReleaseSemaphore(sem, 1, nullptr);
    for (auto& t : threads) t.join();
    EXPECT_EQ(passed.load(), kThreads);
    CloseHandle(sem);
}
