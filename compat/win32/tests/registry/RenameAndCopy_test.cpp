/*
 * Checks renaming a key and copying a tree, both for the results on success and for the codes on
 * refusal. The fixture opens a fresh key for a test, and its helpers create, probe, write and read
 * below that key by relative path. Both tests build a small tree, run calls from a table of cases,
 * and look at the tree around those calls. The rename table has to run in its given order, since
 * its last rows build on one another.
 */
#include <gtest/gtest.h>

#include <string>

#include "win32/base.h"
#include "win32/errors.h"
#include "win32/registry.h"

namespace {

// Keeps the test's root key open in key_; the helpers take paths relative to it.
class RenameAndCopy : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = info->name();
        path_ = u"Software\\RenameAndCopyTest\\" + std::u16string(name.begin(), name.end());
        // Clears what an earlier run left, since TearDown only closes the handle. A leftover key
        // would make a rename collide or an absence check fail.
        RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_CURRENT_USER, path_.c_str(), &key_));
    }
    void TearDown() override { RegCloseKey(key_); }

    // Creates missing parents on the way, so "A\\Inner" also makes A. A failed ASSERT leaves this
    // helper but not the calling test.
    void Make(const char16_t* sub) {
        HKEY made = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(key_, sub, &made));
        RegCloseKey(made);
    }
    // A failure to open for whatever reason counts as absent, not just a missing key.
    bool Exists(const char16_t* sub) {
        HKEY found = nullptr;
        if (RegOpenKeyExW(key_, sub, 0, KEY_READ, &found) != ERROR_SUCCESS) return false;
        RegCloseKey(found);
        return true;
    }
    // Returns 0 after recording a failure, so the caller's comparison still runs. A null value
    // name reads the default value, and a value of another type is refused by the flag.
    DWORD Number(const char16_t* sub, const char16_t* value) {
        DWORD n = 0, size = 4;
        EXPECT_EQ(ERROR_SUCCESS, RegGetValueW(key_, sub, value, RRF_RT_REG_DWORD, nullptr, &n, &size));
        return n;
    }
    // Creates the subkey if needed, which is how the copy test builds its trees without calling
    // Make.
    void SetNumber(const char16_t* sub, const char16_t* value, DWORD n) {
        ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(key_, sub, value, REG_DWORD, &n, 4));
    }

    std::u16string path_;
    HKEY key_ = nullptr;
};

TEST_F(RenameAndCopy, RenameTable) {
    Make(u"A\\Inner");
    Make(u"Taken");
    SetNumber(u"A\\Inner", u"n", 5);
    HKEY reader = nullptr;
    // A second handle to the same key with read rights alone, to show that the rights of the
    // handle decide, not those of the key.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(key_, nullptr, 0, KEY_READ, &reader));
    // 255 characters is the longest key name Windows allows, so these two sit on either side of
    // the limit.
    const std::u16string longest(255, u'x'), tooLong(256, u'x');
    struct Case {
        const char* what;
        HKEY key;
        const char16_t* sub;
        const char16_t* name;
        LONG result;
    };
    // The refused renames come first and must leave A in place for the rows after them. The last
    // three form a chain: A becomes a, then 255 times x, then B. Moving a row would break the ones
    // that follow.
    const Case cases[] = {
        {"taken name", key_, u"A", u"Taken", ERROR_ACCESS_DENIED},
        {"taken name, other case", key_, u"A", u"TAKEN", ERROR_ACCESS_DENIED},
        {"path as name", key_, u"A", u"B\\C", ERROR_INVALID_PARAMETER},
        {"empty name", key_, u"A", u"", ERROR_INVALID_PARAMETER},
        {"no name", key_, u"A", nullptr, ERROR_INVALID_PARAMETER},
        {"name too long", key_, u"A", tooLong.c_str(), ERROR_INVALID_PARAMETER},
        {"missing key", key_, u"Absent", u"B", ERROR_FILE_NOT_FOUND},
        {"read-only handle", reader, u"A", u"B", ERROR_ACCESS_DENIED},
        {"the hive's root", HKEY_CURRENT_USER, nullptr, u"B", ERROR_ACCESS_DENIED},
        {"own case only", key_, u"A", u"a", ERROR_SUCCESS},
        {"longest name", key_, u"a", longest.c_str(), ERROR_SUCCESS},
        {"back again", key_, longest.c_str(), u"B", ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.result, RegRenameKey(c.key, c.sub, c.name));
    }
    RegCloseKey(reader);
    // The chain ended at B, so the old name must be gone, while Taken has outlived two renames
    // aimed at its name.
    EXPECT_FALSE(Exists(u"A"));
    EXPECT_TRUE(Exists(u"Taken"));
    // The subtree goes with the key.
    EXPECT_EQ(5u, Number(u"B\\Inner", u"n"));

    // A handle to the key itself renames it and stays usable.
    HKEY own = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(key_, u"B", 0, KEY_ALL_ACCESS, &own));
    EXPECT_EQ(ERROR_SUCCESS, RegRenameKey(own, nullptr, u"C"));
    const DWORD seven = 7;
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(own, u"m", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seven), 4));
    RegCloseKey(own);
    EXPECT_EQ(7u, Number(u"C", u"m"));
    // Zero-filled and read as a terminated string. "C" comes first, ahead of "Taken", so
    // enumeration shows the new name too.
    WCHAR first[8] = {};
    DWORD chars = 8;
    ASSERT_EQ(ERROR_SUCCESS, RegEnumKeyExW(key_, 0, first, &chars, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(u"C", std::u16string(first));
}

// The contents of Src land directly in Dst, not in a Src key below it. Where both have a value the
// source wins, so top goes from 9 to 1; what only Dst has, kept = 8, stays.
TEST_F(RenameAndCopy, CopyTreeMergesAFullSnapshot) {
    SetNumber(u"Src", u"top", 1);
    SetNumber(u"Src\\Kid", u"kid", 2);
    SetNumber(u"Src\\Kid\\Grand", nullptr, 3);
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(key_, u"Src", u"empty", REG_BINARY, nullptr, 0));
    SetNumber(u"Dst", u"top", 9);
    SetNumber(u"Dst", u"kept", 8);
    HKEY dst = nullptr, src = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(key_, u"Dst", 0, KEY_ALL_ACCESS, &dst));
    ASSERT_EQ(ERROR_SUCCESS, RegCopyTreeW(key_, u"Src", dst));
    EXPECT_EQ(1u, Number(u"Dst", u"top"));
    EXPECT_EQ(8u, Number(u"Dst", u"kept"));
    EXPECT_EQ(2u, Number(u"Dst\\Kid", u"kid"));
    EXPECT_EQ(3u, Number(u"Dst\\Kid\\Grand", nullptr));
    // Starts at 99 so that the 0 below must have been written by the call; an empty value has to
    // be copied as well, with its type.
    DWORD type = 0, size = 99;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(dst, u"empty", nullptr, &type, nullptr, &size));
    EXPECT_EQ(REG_BINARY, type);
    EXPECT_EQ(0u, size);
    EXPECT_EQ(2u, Number(u"Src\\Kid", u"kid")); // the source stays

    // Into its own subtree: the copy is of the tree as it was, once.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(key_, u"Src", 0, KEY_READ, &src));
    HKEY inside = nullptr;
    // The destination exists before the copy starts, so an empty Copy may appear in the result.
    // Another Kid below that one must not: it would mean the copy had walked into its own output.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(key_, u"Src\\Kid\\Copy", &inside));
    ASSERT_EQ(ERROR_SUCCESS, RegCopyTreeW(src, nullptr, inside));
    EXPECT_EQ(2u, Number(u"Src\\Kid\\Copy\\Kid", u"kid"));
    EXPECT_FALSE(Exists(u"Src\\Kid\\Copy\\Kid\\Copy\\Kid"));
    RegCloseKey(inside);

    HKEY readOnlyDst = nullptr, writeOnlySrc = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(key_, u"Dst", 0, KEY_READ, &readOnlyDst));
    // The right to set values doesn't include reading, so this handle can't serve as a source.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(key_, u"Src", 0, KEY_SET_VALUE, &writeOnlySrc));
    struct Case {
        const char* what;
        HKEY from;
        const char16_t* sub;
        HKEY to;
        LONG result;
    };
    const Case cases[] = {
        {"missing source", key_, u"Absent", dst, ERROR_FILE_NOT_FOUND},
        {"source not readable", writeOnlySrc, nullptr, dst, ERROR_ACCESS_DENIED},
        {"destination not writable", key_, u"Src", readOnlyDst, ERROR_ACCESS_DENIED},
        {"no destination", key_, u"Src", nullptr, ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.result, RegCopyTreeW(c.from, c.sub, c.to));
    }
    // Closed after the loop because the table's rows use these handles.
    for (HKEY h : {dst, src, readOnlyDst, writeOnlySrc}) RegCloseKey(h);
}

} // namespace
