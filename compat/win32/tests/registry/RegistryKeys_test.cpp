/*
 * Checks how registry keys are created, opened, closed, deleted, enumerated and measured, and
 * which error code each misuse gives. The fixture deletes and recreates a key named after the
 * running test, keeps its handle in root_ and closes it afterwards. Tests build small trees below
 * it with Create, which hands the new handle to the caller to close, and list children with
 * SubKeys. Where the question is about the predefined hives, a test works on those directly and
 * removes its own keys.
 */
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "win32/base.h"
#include "win32/errors.h"
#include "win32/registry.h"

namespace {

// Every test works below a key of its own, so they also pass when one
// process runs them all against one machine root.
class RegistryKeys : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's own name becomes the key name. It is a C++ identifier in plain ASCII, so
        // widening it byte by byte to UTF-16 below is exact.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("Software\\KeysTest\\") + info->name();
        base_ = std::u16string(name.begin(), name.end());
        // Removes what an earlier run left behind. The result is ignored because on a first run
        // there is nothing to delete.
        RegDeleteTreeW(HKEY_CURRENT_USER, base_.c_str());
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, base_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &root_, nullptr));
    }
    // Only the handle is closed; the keys stay in the hive until the next SetUp for the same test
    // deletes them.
    void TearDown() override { RegCloseKey(root_); }

    // Creates or opens a path below root_, which may name several levels at once. A failure is
    // recorded without stopping the test, and the caller closes the returned handle.
    HKEY Create(const char16_t* path, REGSAM access = KEY_ALL_ACCESS, DWORD* disposition = nullptr) {
        HKEY key = nullptr;
        EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root_, path, 0, nullptr, 0, access, nullptr, &key, disposition));
        return key;
    }

    // Collects the names of the direct children by counting the index up until
    // ERROR_NO_MORE_ITEMS. Another error is recorded and also ends the loop, which would otherwise
    // run on without end.
    std::vector<std::u16string> SubKeys(HKEY key) {
        std::vector<std::u16string> names;
        for (DWORD i = 0;; ++i) {
            WCHAR name[256];
            // The count is capacity on the way in and name length on the way out, so it is reset
            // for each index. 256 holds the longest key name of 255 characters and its terminator.
            DWORD chars = 256;
            LONG r = RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr);
            if (r == ERROR_NO_MORE_ITEMS) break;
            EXPECT_EQ(ERROR_SUCCESS, r);
            if (r) break;
            names.emplace_back(name, chars);
        }
        return names;
    }

    std::u16string base_;
    HKEY root_ = nullptr;
};

TEST_F(RegistryKeys, CreateReportsNewThenExistingAndOpenFindsItWithoutCase) {
    DWORD disposition = 0;
    HKEY a = Create(u"Alpha\\Beta\\Gamma", KEY_ALL_ACCESS, &disposition);
    EXPECT_EQ(REG_CREATED_NEW_KEY, disposition);
    // The same path in other case must lead to the existing key at each level, or a second key
    // would be made and reported as new.
    HKEY b = Create(u"ALPHA\\beta\\GaMmA", KEY_ALL_ACCESS, &disposition);
    EXPECT_EQ(REG_OPENED_EXISTING_KEY, disposition);
    HKEY c = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(root_, u"alpha\\BETA", 0, KEY_READ, &c));
    // The case of the first creation is the one kept.
    EXPECT_EQ(std::vector<std::u16string>{u"Gamma"}, SubKeys(c));
    for (HKEY k : {a, b, c}) EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(k));
}

TEST_F(RegistryKeys, OpenOfMissingKeyFailsAndClearsResult) {
    // Starting from a junk value makes the null check below prove that the failed open cleared the
    // result.
    HKEY key = reinterpret_cast<HKEY>(0x1234);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(root_, u"Missing\\Deeper", 0, KEY_READ, &key));
    EXPECT_EQ(nullptr, key);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\NoSuchVendor", 0, KEY_READ, &key));
}

TEST_F(RegistryKeys, BadHandlesAndPathsAreRejected) {
    HKEY key = nullptr;
    struct Case {
        HKEY parent;
        const char16_t* path;
        LONG expected;
    } cases[] = {
        {reinterpret_cast<HKEY>(0x77777), u"x", ERROR_INVALID_HANDLE},
        {nullptr, u"x", ERROR_INVALID_HANDLE},
        {HKEY_PERFORMANCE_DATA, u"x", ERROR_INVALID_HANDLE},
        {root_, u"\\Leading", ERROR_BAD_PATHNAME},
        {root_, u"Double\\\\Slash", ERROR_BAD_PATHNAME},
    };
    // Open and create must agree on the error for each bad handle or path. HKEY_PERFORMANCE_DATA
    // is a predefined key, yet it is refused here like an unknown handle.
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, RegOpenKeyExW(c.parent, c.path, 0, KEY_READ, &key));
        EXPECT_EQ(c.expected, RegCreateKeyExW(c.parent, c.path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    }
    // One character more than the 255 a key name may have.
    std::u16string tooLong(256, u'k');
    EXPECT_EQ(ERROR_INVALID_PARAMETER,
              RegCreateKeyExW(root_, tooLong.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegOpenKeyExW(root_, u"x", 0, KEY_READ, nullptr));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(reinterpret_cast<HKEY>(0x77777)));
}

TEST_F(RegistryKeys, ClosedHandleIsInvalid) {
    HKEY key = Create(u"Closing");
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
    // No key is opened between the two closes, so the old handle value cannot have been given to a
    // new handle, and the second close must fail.
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(key));
    DWORD value = 1;
    EXPECT_EQ(ERROR_INVALID_HANDLE,
              RegSetValueExW(key, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value));
    // Closing a predefined key is harmless.
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(HKEY_CURRENT_USER));
}

TEST_F(RegistryKeys, AccessRightsOfTheHandleAreEnforced) {
    HKEY made = Create(u"Guarded");
    const DWORD value = 7;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(made, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4));
    RegCloseKey(made);

    HKEY reader = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(root_, u"Guarded", 0, KEY_READ, &reader));
    // KEY_READ carries no right to set or delete values, to create subkeys or to delete the tree,
    // so each of these attempts is refused.
    EXPECT_EQ(ERROR_ACCESS_DENIED,
              RegSetValueExW(reader, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4));
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteValueW(reader, u"v"));
    HKEY sub = nullptr;
    EXPECT_EQ(ERROR_ACCESS_DENIED,
              RegCreateKeyExW(reader, u"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr));
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteTreeW(reader, nullptr));
    // Reading is allowed, and the 7 shows that none of the refused calls changed the value.
    DWORD size = 4, read = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(reader, u"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &size));
    EXPECT_EQ(7u, read);

    // The opposite case: KEY_SET_VALUE alone lets the handle write, but not query, enumerate or
    // watch for changes.
    HKEY writer = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(root_, u"Guarded", 0, KEY_SET_VALUE, &writer));
    // Even a query without a data buffer, which asks only for the size, needs the right to read
    // values.
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegQueryValueExW(writer, u"v", nullptr, nullptr, nullptr, &size));
    WCHAR name[16];
    DWORD chars = 16;
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegEnumKeyExW(writer, 0, name, &chars, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegNotifyChangeKeyValue(writer, FALSE, REG_NOTIFY_CHANGE_LAST_SET, nullptr, FALSE));
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(writer, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4));

    // Generic rights map onto key rights; the view flags are accepted.
    HKEY generic = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(root_, u"Guarded", 0, GENERIC_READ | KEY_WOW64_64KEY, &generic));
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(generic, u"v", nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(ERROR_ACCESS_DENIED,
              RegSetValueExW(generic, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4));
    for (HKEY k : {reader, writer, generic}) RegCloseKey(k);
}

TEST_F(RegistryKeys, OpeningExistingKeyThroughReadOnlyParentNeedsNoCreateRight) {
    RegCloseKey(Create(u"Parent\\Child"));
    HKEY parent = nullptr, child = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(root_, u"Parent", 0, KEY_READ, &parent));
    DWORD disposition = 0;
    // The parent handle lacks the right to create subkeys, but Child already exists and nothing
    // has to be made. Creating a missing key through such a handle is refused, as the access
    // rights test shows.
    EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(parent, u"Child", 0, nullptr, 0, KEY_READ, nullptr, &child, &disposition));
    EXPECT_EQ(REG_OPENED_EXISTING_KEY, disposition);
    RegCloseKey(child);
    RegCloseKey(parent);
}

TEST_F(RegistryKeys, DeleteKeyRefusesKeysWithSubkeys) {
    RegCloseKey(Create(u"Tree\\Leaf"));
    // The key still has a child, so the delete is refused. Once the leaf is gone the same key can
    // be deleted, and its name is matched without case.
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyW(root_, u"Tree"));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(root_, u"Tree\\Leaf"));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(root_, u"tree"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyW(root_, u"Tree"));
    // An empty path names the hive's root itself, which cannot be deleted.
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyW(HKEY_CURRENT_USER, u""));
}

TEST_F(RegistryKeys, HandleOfDeletedKeyReportsKeyDeletedEvenAfterTheKeyReturns) {
    HKEY doomed = Create(u"Doomed");
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(root_, u"Doomed"));
    const DWORD value = 1;
    DWORD size = 4;
    HKEY sub = nullptr;
    WCHAR name[16];
    DWORD chars = 16;
    DWORD count = 0;
    // Runs a range of calls through the stale handle. Each must say that the key was deleted,
    // including the open with an empty path, which would otherwise give another handle to the same
    // key.
    auto expectDeleted = [&] {
        EXPECT_EQ(ERROR_KEY_DELETED,
                  RegSetValueExW(doomed, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4));
        EXPECT_EQ(ERROR_KEY_DELETED, RegQueryValueExW(doomed, u"v", nullptr, nullptr, nullptr, &size));
        EXPECT_EQ(ERROR_KEY_DELETED, RegOpenKeyExW(doomed, u"", 0, KEY_READ, &sub));
        EXPECT_EQ(ERROR_KEY_DELETED,
                  RegCreateKeyExW(doomed, u"Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr));
        EXPECT_EQ(ERROR_KEY_DELETED, RegEnumKeyExW(doomed, 0, name, &chars, nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(ERROR_KEY_DELETED, RegEnumValueW(doomed, 0, name, &chars, nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(ERROR_KEY_DELETED, RegQueryInfoKeyW(doomed, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                                                      nullptr, nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(ERROR_KEY_DELETED, RegFlushKey(doomed));
    };
    expectDeleted();
    // A new key now stands at the same path, but the old handle stays bound to the deleted one. A
    // handle that merely looked its path up again would write into the new key here.
    RegCloseKey(Create(u"Doomed"));
    expectDeleted();
    // The handle itself is still valid and has to be closed, although its key is gone.
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(doomed));
}

TEST_F(RegistryKeys, DeleteTreeRemovesSubkeysAndValuesButKeepsTheKeyWithoutSubKey) {
    HKEY tree = Create(u"Big\\A\\B\\C");
    RegCloseKey(tree);
    RegCloseKey(Create(u"Big\\D"));
    HKEY big = Create(u"Big");
    const DWORD value = 3;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(big, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4));
    // Without a subkey name, everything below the handle's key and its values go, but the key
    // stays, so the handle can still be queried afterwards.
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(big, nullptr));
    // The counts start at 9 so that the zeros below must have been written by the call.
    DWORD subKeys = 9, values = 9;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(big, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                                              nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(0u, subKeys);
    EXPECT_EQ(0u, values);
    RegCloseKey(big);
    // With a subkey name the key goes as well, and a second attempt finds nothing.
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(root_, u"Big"));
    HKEY gone = nullptr;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(root_, u"Big", 0, KEY_READ, &gone));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteTreeW(root_, u"Big"));
}

TEST_F(RegistryKeys, EnumerationIsSortedWithoutCaseAndReportsShortBuffers) {
    // The keys are made out of alphabetical order, so a listing in order of creation would fail
    // the comparison.
    for (const char16_t* name : {u"delta", u"Alpha", u"charlie", u"Bravo"}) RegCloseKey(Create(name));
    EXPECT_EQ((std::vector<std::u16string>{u"Alpha", u"Bravo", u"charlie", u"delta"}), SubKeys(root_));

    WCHAR name[16];
    DWORD chars = 5; // "Alpha" needs six with its terminator
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumKeyExW(root_, 0, name, &chars, nullptr, nullptr, nullptr, nullptr));
    chars = 6;
    FILETIME written{};
    EXPECT_EQ(ERROR_SUCCESS, RegEnumKeyExW(root_, 0, name, &chars, nullptr, nullptr, nullptr, &written));
    // The length comes back without the terminator: six characters were needed in the buffer, five
    // are reported.
    EXPECT_EQ(5u, chars);
    EXPECT_NE(0u, written.dwHighDateTime);
    chars = 16;
    // Four keys have the indexes 0 to 3, so index 4 is the first one past the end.
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumKeyExW(root_, 4, name, &chars, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(RegistryKeys, QueryInfoCountsAndMeasures) {
    WCHAR className[] = u"MyClass";
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root_, u"Info", 0, className, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    HKEY sub = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(key, u"LongerSubKeyName", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr));
    RegCloseKey(sub);
    // A second, shorter subkey, so that the count and the longest name are tested against more
    // than one entry.
    RegCloseKey(Create(u"Info\\S"));
    const BYTE blob[10] = {};
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"ValueName", 0, REG_BINARY, blob, sizeof blob));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"v", 0, REG_BINARY, blob, 3));

    WCHAR cls[32];
    DWORD clsChars = 32, subKeys = 0, maxSub = 0, maxClass = 0, values = 0, maxName = 0, maxData = 0;
    FILETIME written{};
    ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(key, cls, &clsChars, nullptr, &subKeys, &maxSub, &maxClass, &values,
                                              &maxName, &maxData, nullptr, &written));
    EXPECT_EQ(u"MyClass", std::u16string(cls, clsChars));
    EXPECT_EQ(2u, subKeys);
    // Name lengths are counted in characters without a terminator: "LongerSubKeyName" has 16
    // against 1 for "S", and "ValueName" has 9 against 1 for "v". The longest data is 10 bytes
    // against 3.
    EXPECT_EQ(16u, maxSub);
    EXPECT_EQ(2u, values);
    EXPECT_EQ(9u, maxName);
    EXPECT_EQ(10u, maxData);
    // A FILETIME holds its 64-bit tick count in two halves, which are joined here for the
    // comparison.
    const uint64_t ticks = (uint64_t(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    // After 2020-01-01 in FILETIME ticks.
    EXPECT_GT(ticks, 132223104000000000ull);

    // Three characters cannot hold "MyClass". The call fails but still reports the full length of
    // 7, again without the terminator, so a caller knows what to allocate.
    clsChars = 3;
    EXPECT_EQ(ERROR_MORE_DATA, RegQueryInfoKeyW(key, cls, &clsChars, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(7u, clsChars);
    RegCloseKey(key);
}

TEST_F(RegistryKeys, LastWriteTimeMovesWhenAValueChanges) {
    HKEY key = Create(u"Times");
    FILETIME before{}, after{};
    ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, &before));
    // Two milliseconds are 20000 ticks of 100 nanoseconds, enough to keep the two writes from
    // sharing one time stamp, which the strict comparison below would reject.
    usleep(2000);
    const DWORD value = 1;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4));
    ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, &after));
    const auto ticks = [](FILETIME t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    EXPECT_GT(ticks(after), ticks(before));
    RegCloseKey(key);
}

TEST_F(RegistryKeys, PredefinedHivesAreSeparate) {
    HKEY user = nullptr, machine = nullptr, users = nullptr, classes = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\HiveProbe", 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &user, nullptr));
    // The same path is looked up in two other hives, and finding it there would mean that the
    // roots share storage.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\HiveProbe", 0, KEY_READ, &machine));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_USERS, u"Software\\HiveProbe", 0, KEY_READ, &users));
    // The classes root is the machine's SOFTWARE\Classes.
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_CLASSES_ROOT, u".probe", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &classes, nullptr));
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\.PROBE", 0, KEY_READ, &machine));
    // The handle for HKEY_USERS is left out because its open was expected to fail.
    for (HKEY k : {user, machine, classes}) RegCloseKey(k);
    // These keys lie outside the fixture's own key, so SetUp would not clear them away before
    // another run.
    RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\HiveProbe");
    RegDeleteKeyW(HKEY_CLASSES_ROOT, u".probe");
}

TEST_F(RegistryKeys, EmptySubKeyGivesAnotherHandleToTheSameKey) {
    HKEY again = nullptr;
    DWORD disposition = 0;
    // An empty path creates nothing and opens the key behind root_ once more, hence the
    // disposition of an existing key.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root_, u"", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &again, &disposition));
    EXPECT_EQ(REG_OPENED_EXISTING_KEY, disposition);
    const DWORD value = 5;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(again, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4));
    // Closing the second handle must leave root_ usable, since the query below goes through it.
    RegCloseKey(again);
    DWORD size = 0;
    // With no data buffer the call reports only the size. The 4 bytes are the DWORD written
    // through the other handle, which shows that both refer to one key.
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(root_, u"v", nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(4u, size);
}

} // namespace
