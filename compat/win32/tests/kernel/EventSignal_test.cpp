/*
 * Tests signalling an event through a numeric id instead of a handle. GlobalEventId yields the id,
 * which any process can pass to SignalEventById, and waits on the original handle show whether the
 * signal arrived. Id 0 means no event.
 */
#include "kernel/EventSignal.h"

#include <gtest/gtest.h>

#include "testsupport/ForkedChild.h"
#include "win32/errors.h"
#include "win32/kernel.h"

using ChildProcess = valtor::test::ForkedChild;
using namespace win32;

TEST(EventSignal, UnnamedEventIsSignalledByIdFromAnotherProcess) {
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    uint32_t id = GlobalEventId(e);
    ASSERT_NE(id, 0u);
    // The child gets only the number, copied into the lambda, and reports success as exit code 0.
    ChildProcess child([id] { return SignalEventById(id) ? 0 : 1; });
    EXPECT_EQ(WaitForSingleObject(e, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT); // auto-reset as usual
    CloseHandle(e);
}

TEST(EventSignal, IdOfAClosedEventSignalsNothingEvenWhenItsSlotIsReused) {
    HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    uint32_t id = GlobalEventId(e);
    CloseHandle(e);
    EXPECT_FALSE(SignalEventById(id));
    HANDLE reused = CreateEventW(nullptr, TRUE, FALSE, nullptr); // likely the same slot
    // A new event needs a new id even in a reused slot; otherwise the stale id would set this
    // unrelated event.
    EXPECT_NE(GlobalEventId(reused), id);
    EXPECT_FALSE(SignalEventById(id));
    EXPECT_EQ(WaitForSingleObject(reused, 0), WAIT_TIMEOUT);
    CloseHandle(reused);
}

TEST(EventSignal, OnlyEventsHaveIds) {
    HANDLE s = CreateSemaphoreW(nullptr, 0, 1, nullptr);
    EXPECT_EQ(GlobalEventId(s), 0u);
    EXPECT_EQ(GlobalEventId(nullptr), 0u);
    EXPECT_FALSE(SignalEventById(0));
    EXPECT_FALSE(SignalEventById(0xFFFFFFFFu));
    CloseHandle(s);
}

TEST(EventSignal, DuplicatesAndNamedOpensShareTheId) {
    HANDLE a = CreateEventW(nullptr, TRUE, FALSE, u"Sig.Named");
    HANDLE b = OpenEventW(SYNCHRONIZE, FALSE, u"Sig.Named");
    // The id belongs to the event, not to the handle.
    EXPECT_EQ(GlobalEventId(a), GlobalEventId(b));
    CloseHandle(a);
    CloseHandle(b);
}
