/*
 * Tests RegNotifyChangeKeyValue by arming a watch on a key, changing the registry and waiting on
 * the event. Most changes are made in a forked child, which shows that the signal crosses
 * processes; others come from the test's own process. A watch fires once and must be armed again,
 * and closing its key also signals the event. Tests that reuse the fixture's handle after a silent
 * watch therefore close the key, open it again and reset the event before arming.
 */
#include <gtest/gtest.h>

#include <string>

#include "testsupport/ForkedChild.h"
#include "win32/base.h"
#include "win32/errors.h"
#include "win32/kernel.h"
#include "win32/registry.h"

namespace {

using valtor::test::RunInChild;

constexpr DWORD kSignalled = 5000; // generous: the writer is another process
constexpr DWORD kQuiet = 300; // how long a watch must stay silent

// A watch on Software\NotifyTest\<test>\Watched, with the writes made by a
// forked child, as another program of the machine would make them.
class ChangeNotify : public ::testing::Test {
protected:
    void SetUp() override {
        // The running test's name becomes part of the path, so one test's writes cannot wake
        // another's watch.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("Software\\NotifyTest\\") + info->name();
        base_ = std::u16string(name.begin(), name.end());
        // Removes what an earlier run left, so that creating a subkey later really is a change.
        RegDeleteTreeW(HKEY_CURRENT_USER, base_.c_str());
        watchedPath_ = base_ + u"\\Watched";
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, watchedPath_.c_str(), 0, nullptr, 0, KEY_READ,
                                                 nullptr, &watched_, nullptr));
        // An auto-reset event: a wait that succeeds also clears it, so the next wait sees new
        // signals only.
        event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        ASSERT_NE(nullptr, event_);
    }
    // The key goes first because closing it signals the event of a watch still armed, so the event
    // must still exist.
    void TearDown() override {
        RegCloseKey(watched_);
        CloseHandle(event_);
    }

    // The last argument makes the call asynchronous: it returns at once and the event reports the
    // change.
    void Arm(BOOL subtree, DWORD filter) {
        ASSERT_EQ(ERROR_SUCCESS, RegNotifyChangeKeyValue(watched_, subtree, filter, event_, TRUE));
    }

    // Runs `write` in a child process against the watched key's path.
    void WriteFromChild(const std::function<LONG(const std::u16string& path)>& write) {
        const std::u16string path = watchedPath_;
        // The child's exit code carries the result back; a failed write gives 1 and stops here, so
        // it cannot pass for a silent watch.
        ASSERT_EQ(0, RunInChild([&] { return write(path) == ERROR_SUCCESS ? 0 : 1; }));
    }

    static LONG SetDword(const std::u16string& path, const char16_t* name, DWORD value) {
        return RegSetKeyValueW(HKEY_CURRENT_USER, path.c_str(), name, REG_DWORD, &value, sizeof value);
    }
    static LONG CreateKey(const std::u16string& path) {
        HKEY key = nullptr;
        LONG r =
            RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        if (r == ERROR_SUCCESS) RegCloseKey(key);
        return r;
    }

    std::u16string base_, watchedPath_;
    HKEY watched_ = nullptr;
    HANDLE event_ = nullptr;
};

TEST_F(ChangeNotify, ValueWrittenByAnotherProcessSignalsOnceUntilRearmed) {
    Arm(FALSE, REG_NOTIFY_CHANGE_LAST_SET);
    WriteFromChild([](const std::u16string& p) { return SetDword(p, u"Setting", 1); });
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event_, kSignalled));

    // One-shot: the next write goes unnoticed until the watch is armed again.
    WriteFromChild([](const std::u16string& p) { return SetDword(p, u"Setting", 2); });
    // The first wait cleared the event, so a timeout here means that the second write did not
    // signal.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event_, kQuiet));

    Arm(FALSE, REG_NOTIFY_CHANGE_LAST_SET);
    // Deleting a value counts as a value change, just as writing one does.
    WriteFromChild(
        [](const std::u16string& p) { return RegDeleteKeyValueW(HKEY_CURRENT_USER, p.c_str(), u"Setting"); });
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event_, kSignalled));
}

TEST_F(ChangeNotify, FilterSelectsNameOrValueChanges) {
    struct Case {
        DWORD filter;
        bool valueWrite; // else a subkey is created
        bool fires;
    } cases[] = {
        {REG_NOTIFY_CHANGE_NAME, true, false},
        {REG_NOTIFY_CHANGE_NAME, false, true},
        {REG_NOTIFY_CHANGE_LAST_SET, true, true},
        {REG_NOTIFY_CHANGE_LAST_SET, false, false},
        {REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET, true, true},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(round);
        // Cancel leftovers of the previous round by closing and reopening.
        RegCloseKey(watched_);
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, watchedPath_.c_str(), 0, KEY_READ, &watched_));
        // A round that expected silence leaves its watch armed, and closing the key then signals
        // the event; without the reset that signal would pass for this round's result.
        ResetEvent(event_);
        Arm(FALSE, c.filter);
        // The round number makes the name new, as in Sub1 and Sub3; opening a subkey that already
        // exists would change nothing.
        const std::u16string sub = u"Sub" + std::u16string(1, char16_t(u'0' + round++));
        if (c.valueWrite)
            WriteFromChild([](const std::u16string& p) { return SetDword(p, u"v", 1); });
        else
            WriteFromChild([&](const std::u16string& p) { return CreateKey(p + u"\\" + sub); });
        // A signal ends the long wait early, while silence has to be waited out, hence the shorter
        // limit for it.
        EXPECT_EQ(c.fires ? WAIT_OBJECT_0 : WAIT_TIMEOUT, WaitForSingleObject(event_, c.fires ? kSignalled : kQuiet));
    }
}

TEST_F(ChangeNotify, SubtreeWatchSeesDeepWritesAndKeyWatchDoesNot) {
    // The subkeys are made before the watch is armed, so their creation cannot trigger it.
    ASSERT_EQ(ERROR_SUCCESS, CreateKey(watchedPath_ + u"\\A\\B"));
    Arm(FALSE, REG_NOTIFY_CHANGE_LAST_SET | REG_NOTIFY_CHANGE_NAME);
    WriteFromChild([](const std::u16string& p) { return SetDword(p + u"\\A\\B", u"deep", 1); });
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event_, kQuiet));

    // The key-only watch did not fire and is still armed; closing the handle ends it before the
    // subtree watch takes its place.
    RegCloseKey(watched_);
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, watchedPath_.c_str(), 0, KEY_READ, &watched_));
    ResetEvent(event_);
    Arm(TRUE, REG_NOTIFY_CHANGE_LAST_SET);
    WriteFromChild([](const std::u16string& p) { return SetDword(p + u"\\A\\B", u"deep", 2); });
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event_, kSignalled));

    // The previous watch has fired, so the same handle can be armed with another filter, this time
    // for a subkey created two levels further down.
    Arm(TRUE, REG_NOTIFY_CHANGE_NAME);
    WriteFromChild([](const std::u16string& p) { return CreateKey(p + u"\\A\\B\\C"); });
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event_, kSignalled));
}

TEST_F(ChangeNotify, WritesOutsideTheWatchedKeyAreIgnored) {
    Arm(TRUE, REG_NOTIFY_CHANGE_LAST_SET | REG_NOTIFY_CHANGE_NAME);
    const std::u16string sibling = base_ + u"\\Sibling";
    WriteFromChild([&](const std::u16string&) { return SetDword(sibling, u"v", 1); });
    // Same path in the other hive.
    WriteFromChild([](const std::u16string& p) {
        DWORD value = 1;
        return RegSetKeyValueW(HKEY_LOCAL_MACHINE, p.c_str(), u"v", REG_DWORD, &value, sizeof value);
    });
    // One wait covers both writes: a signal from either the sibling or the other hive would fail
    // it.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event_, kQuiet));
}

TEST_F(ChangeNotify, DeletingTheWatchedKeySignals) {
    Arm(FALSE, REG_NOTIFY_CHANGE_LAST_SET);
    // The watch asks for neither names nor the subtree, yet losing the key itself must still wake
    // the waiter.
    WriteFromChild([](const std::u16string& p) { return RegDeleteTreeW(HKEY_CURRENT_USER, p.c_str()); });
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event_, kSignalled));
}

TEST_F(ChangeNotify, ClosingTheHandleEndsTheWatchAndSignals) {
    Arm(FALSE, REG_NOTIFY_CHANGE_LAST_SET);
    RegCloseKey(watched_);
    // A zero timeout requires the event to be signalled by the time RegCloseKey returns.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event_, 0));
    ASSERT_EQ(ERROR_SUCCESS, SetDword(watchedPath_, u"v", 1));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event_, 0));
    // Gives TearDown a valid handle to close in place of the one closed above.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, watchedPath_.c_str(), 0, KEY_READ, &watched_));
}

TEST_F(ChangeNotify, ArmingAgainWhileArmedNeverRunsOutOfWatches) {
    // Arming again on the same handle must not use up a further watch each time, or 3000 rounds
    // would exhaust the supply and Arm would fail.
    for (int i = 0; i < 3000; ++i) Arm(TRUE, REG_NOTIFY_CHANGE_LAST_SET);
    ASSERT_EQ(ERROR_SUCCESS, SetDword(watchedPath_, u"v", 1));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event_, 0));
}

TEST_F(ChangeNotify, SameProcessWritesSignalToo) {
    Arm(FALSE, REG_NOTIFY_CHANGE_LAST_SET);
    ASSERT_EQ(ERROR_SUCCESS, SetDword(watchedPath_, u"v", 1));
    // Within one process the signal must be there when the write returns, so no waiting time is
    // allowed.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event_, 0));
}

TEST_F(ChangeNotify, SynchronousWatchReturnsAfterAnotherProcessWrites) {
    const std::u16string path = watchedPath_;
    // The call below blocks this process, so the write has to come from another. The delay lets
    // the watch get in place first; a write made before it would go unnoticed and leave the call
    // waiting.
    valtor::test::ForkedChild writer([path] {
        usleep(100 * 1000);
        return SetDword(path, u"v", 1) == ERROR_SUCCESS ? 0 : 1;
    });
    EXPECT_EQ(ERROR_SUCCESS, RegNotifyChangeKeyValue(watched_, FALSE, REG_NOTIFY_CHANGE_LAST_SET, nullptr, FALSE));
    EXPECT_EQ(0, writer.Wait());
}

TEST_F(ChangeNotify, WatchesOfADeadProcessDoNotDisturbWritersOrOtherWatchers) {
    const std::u16string path = watchedPath_;
    // Many more watches than the shared table holds, each left behind by a
    // process that exits without closing its key or its event.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(0, RunInChild([path] {
                      // Two children leave 1100 armed watches between them. The handles are
                      // deliberately kept open so that the process exit alone ends the watches.
                      for (int n = 0; n < 550; ++n) {
                          HKEY key = nullptr;
                          HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
                          if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_NOTIFY, &key)) return 1;
                          if (RegNotifyChangeKeyValue(key, TRUE, REG_NOTIFY_CHANGE_LAST_SET, event, TRUE)) return 2;
                      }
                      return 0;
                  }));
    // Arming must find room despite the dead watches, and the write must still reach this live
    // one.
    Arm(FALSE, REG_NOTIFY_CHANGE_LAST_SET);
    ASSERT_EQ(ERROR_SUCCESS, SetDword(watchedPath_, u"v", 1));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event_, kSignalled));
}

TEST_F(ChangeNotify, BadArgumentsAreRejected) {
    // 0x40 is not one of the change filters.
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegNotifyChangeKeyValue(watched_, FALSE, 0x40, event_, TRUE));
    EXPECT_EQ(ERROR_INVALID_PARAMETER,
              RegNotifyChangeKeyValue(watched_, FALSE, REG_NOTIFY_CHANGE_LAST_SET, nullptr, TRUE));
    // A handle value that no call here returned, tried first as the event and then as the key.
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegNotifyChangeKeyValue(watched_, FALSE, REG_NOTIFY_CHANGE_LAST_SET,
                                                            reinterpret_cast<HANDLE>(0x7FF0), TRUE));
    EXPECT_EQ(ERROR_INVALID_HANDLE,
              RegNotifyChangeKeyValue(reinterpret_cast<HKEY>(0x7FF0), FALSE, REG_NOTIFY_CHANGE_LAST_SET, event_, TRUE));
}

} // namespace
