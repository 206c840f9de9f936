/*
 * Fills the table of kernel objects to its limit and checks that entries come back, whether their
 * handles are closed or their process dies. Forked children act as the processes that end without
 * cleaning up. Named events let parent and child meet on the same object, and the child's exit
 * code carries its result back.
 */
#include "kernel/KernelTable.h"

#include <gtest/gtest.h>

#include <vector>

#include "testsupport/ForkedChild.h"
#include "win32/errors.h"
#include "win32/kernel.h"

using ChildProcess = valtor::test::ForkedChild;
using namespace win32;

TEST(KernelTable, FullTableFailsCreatesUntilObjectsAreClosed) {
    std::vector<HANDLE> handles;
    for (;;) {
        HANDLE h = CreateSemaphoreW(nullptr, 0, 1, nullptr);
        if (!h) break;
        handles.push_back(h);
        // Ends the test if creates go on succeeding past the limit, where the loop would otherwise
        // not stop.
        ASSERT_LE(handles.size(), kMaxKernelObjects);
    }
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_ENOUGH_MEMORY);
    // Up to 15 entries may already be in use by something else.
    EXPECT_GT(handles.size(), kMaxKernelObjects - 16);
    // One freed entry is enough, and an object of another kind may take it.
    CloseHandle(handles.back());
    handles.pop_back();
    HANDLE again = CreateEventW(nullptr, TRUE, FALSE, u"Table.AfterFull");
    EXPECT_NE(again, nullptr);
    CloseHandle(again);
    for (HANDLE h : handles) CloseHandle(h);
}

TEST(KernelTable, UnnamedObjectsOfADeadProcessAreReclaimedWhenTheTableFills) {
    ChildProcess child([] {
        int created = 0;
        // Stops 8 short of the limit. The parent then creates 64 events, more than the room left
        // over, so the dead child's entries have to be reclaimed.
        while (created < static_cast<int>(kMaxKernelObjects) - 8 && CreateEventW(nullptr, TRUE, FALSE, nullptr))
            ++created;
        return created == static_cast<int>(kMaxKernelObjects) - 8 ? 0 : 1;
    });
    ASSERT_EQ(child.Wait(), 0); // exits holding them all
    std::vector<HANDLE> handles;
    for (int i = 0; i < 64; ++i) {
        HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ASSERT_NE(h, nullptr) << "create " << i << " error " << GetLastError();
        handles.push_back(h);
    }
    for (HANDLE h : handles) CloseHandle(h);
}

TEST(KernelTable, WaiterInAProcessThatDiesLeavesNoBlockingState) {
    HANDLE e = CreateEventW(nullptr, TRUE, FALSE, u"Table.WaitedOn");
    HANDLE waiting = CreateEventW(nullptr, TRUE, FALSE, u"Table.ChildWaits");
    ChildProcess child([] {
        HANDLE e = OpenEventW(SYNCHRONIZE, FALSE, u"Table.WaitedOn");
        HANDLE waiting = OpenEventW(EVENT_MODIFY_STATE, FALSE, u"Table.ChildWaits");
        SetEvent(waiting);
        WaitForSingleObject(e, INFINITE); // killed in here
        return 0;
    });
    ASSERT_EQ(WaitForSingleObject(waiting, 10000), WAIT_OBJECT_0);
    ::kill(child.Pid(), SIGKILL);
    child.Wait();
    // The dead waiter must neither block this call nor use up the signal, which the next wait
    // still has to see.
    EXPECT_TRUE(SetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    CloseHandle(waiting);
    CloseHandle(e);
}
