/*
 * Compares the older, shorter registry calls with fixed expectations, running narrow and wide
 * forms side by side. The fixture opens a fresh key with narrow calls; the tests then open, create
 * and enumerate subkeys, open the current user's root with chosen rights, and use default values
 * as strings. Most cases sit in tables that give sizes in characters, from which the byte counts
 * for both widths are worked out. Names and texts in the tables are plain ASCII, so they can be
 * widened char by char.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "win32/base.h"
#include "win32/errors.h"
#include "win32/registry.h"

// The short forms answer as their Ex forms with the defaults they stand for.
namespace {

class ShortForms : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::string("Software\\ShortFormsTest\\") + info->name();
        // Empties the key first, because the enumeration test relies on finding exactly the
        // subkeys it creates.
        RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CURRENT_USER, path_.c_str(), &key_));
    }
    void TearDown() override { RegCloseKey(key_); }

    std::string path_;
    HKEY key_ = nullptr;
};

TEST_F(ShortForms, OpenCreateAndEnumerate) {
    // "Wide" is created before "Narrow", so the enumeration further down can show name order
    // rather than creation order.
    HKEY made = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(key_, u"Wide", &made));
    // Opened with every right: values can be written through it.
    const DWORD one = 1;
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(made, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4));
    RegCloseKey(made);
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(key_, "Narrow", &made));
    RegCloseKey(made);

    struct OpenCase {
        const char* what;
        const char* subKey;
        LONG result;
        // True where the call gives back the handle it was passed instead of a new one.
        bool sameHandle;
    };
    const OpenCase cases[] = {
        {"existing", "Wide", ERROR_SUCCESS, false},
        {"missing", "Absent", ERROR_FILE_NOT_FOUND, false},
        {"no sub-key", nullptr, ERROR_SUCCESS, true},
        {"empty sub-key", "", ERROR_SUCCESS, true},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.what);
        HKEY narrow = nullptr, wide = nullptr;
        EXPECT_EQ(c.result, RegOpenKeyA(key_, c.subKey, &narrow));
        const std::string sub = c.subKey ? c.subKey : "";
        const std::u16string wideSub(sub.begin(), sub.end());
        // The null has to be passed on as null; going through the string alone would turn it into
        // the empty sub-key and test that row twice.
        EXPECT_EQ(c.result, RegOpenKeyW(key_, c.subKey ? wideSub.c_str() : nullptr, &wide));
        EXPECT_EQ(c.sameHandle, narrow == key_);
        EXPECT_EQ(c.sameHandle, wide == key_);
        // With the same handle returned, closing it would close key_ while the test still needs
        // it.
        if (c.result == ERROR_SUCCESS && !c.sameHandle) {
            RegCloseKey(narrow);
            RegCloseKey(wide);
        }
    }
    // The sub-key exists, so the missing place for the result is what gets refused.
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegOpenKeyW(key_, u"Wide", nullptr));

    // Subkeys in name order; a buffer without room for the terminator is short.
    struct EnumCase {
        DWORD index;
        DWORD chars;
        LONG result;
        const char* name;
    };
    // "Narrow" has 6 letters and needs 7 characters of room, "Wide" needs 5. Index 2 is past the
    // two keys, so a large buffer doesn't help there.
    const EnumCase enums[] = {
        {0, 7, ERROR_SUCCESS, "Narrow"},
        {0, 6, ERROR_MORE_DATA, nullptr},
        {1, 5, ERROR_SUCCESS, "Wide"},
        {2, 16, ERROR_NO_MORE_ITEMS, nullptr},
    };
    for (const EnumCase& e : enums) {
        SCOPED_TRACE(e.index);
        char narrow[16] = {};
        WCHAR wide[16] = {};
        EXPECT_EQ(e.result, RegEnumKeyA(key_, e.index, narrow, e.chars));
        EXPECT_EQ(e.result, RegEnumKeyW(key_, e.index, wide, e.chars));
        // Rows that fail carry no name, and the buffer contents are not checked for them.
        if (e.name) {
            EXPECT_STREQ(e.name, narrow);
            const std::string n(e.name);
            EXPECT_EQ(std::u16string(n.begin(), n.end()), std::u16string(wide));
        }
    }
}

TEST_F(ShortForms, CurrentUserOpensAFreshHandleWithTheRightsAsked) {
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegOpenCurrentUser(KEY_READ, nullptr));
    const DWORD one = 1;
    struct Case {
        REGSAM sam;
        LONG readResult;
        LONG writeResult;
    };
    // The three masks separate the rights: reading alone, setting alone, and both. Each handle
    // then tries one write and one read.
    const Case cases[] = {
        {KEY_READ, ERROR_SUCCESS, ERROR_ACCESS_DENIED},
        {KEY_SET_VALUE, ERROR_ACCESS_DENIED, ERROR_SUCCESS},
        {KEY_ALL_ACCESS, ERROR_SUCCESS, ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sam);
        HKEY user = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenCurrentUser(c.sam, &user));
        // A handle of its own rather than the predefined constant, so it can carry narrower rights
        // and be closed.
        EXPECT_NE(HKEY_CURRENT_USER, user);
        EXPECT_EQ(c.writeResult,
                  RegSetValueExW(user, u"ShortFormsProbe", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4));
        // Receives the subkey count, which is not looked at; the call is there to try the right to
        // read.
        DWORD size = 0;
        EXPECT_EQ(c.readResult, RegQueryInfoKeyW(user, nullptr, nullptr, nullptr, &size, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(user));
    }
    // The probe value is written to the user's root, outside the fixture's key, so SetUp would not
    // clear it. Deleting it through the predefined key also shows that the writes arrived there.
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(HKEY_CURRENT_USER, u"ShortFormsProbe"));
}

TEST_F(ShortForms, DefaultValueAsString) {
    // Only REG_SZ is taken, and a string is needed; cbData plays no part.
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegSetValueA(key_, "Kid", REG_DWORD, "x", 2));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegSetValueW(key_, u"Kid", REG_SZ, nullptr, 2));
    HKEY absent = nullptr;
    // The refused calls must not have created the sub-key before they looked at their arguments.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyA(key_, "Kid", &absent));

    // The sub-key is created on the way; the size comes from the string.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueA(key_, "Kid", REG_SZ, "abc", 0));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueW(key_, u"Wide", REG_SZ, u"wxyz", 1));
    // The sizes 0, 1 and 99 in these three calls are wrong on purpose. A null sub-key sets the
    // default value of key_ itself.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueA(key_, nullptr, REG_SZ, "own", 99));
    DWORD type = 0, bytes = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(key_, u"Wide", nullptr, RRF_RT_ANY, &type, nullptr, &bytes));
    EXPECT_EQ(REG_SZ, type);
    // Four letters and the terminator, 5 * 2 bytes, although the call above gave 1 as the size.
    EXPECT_EQ(10u, bytes);
    HKEY empty = nullptr;
    // A key that exists but has no default value, to be told apart from a key that is missing.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(key_, "Empty", &empty));
    RegCloseKey(empty);
    const DWORD seven = 7;
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueA(key_, "Number", nullptr, REG_DWORD, &seven, 4));

    // Sizes are in bytes of each width, terminator included.
    struct QueryCase {
        const char* subKey;
        LONG bytes; // characters offered; 0 with no buffer asks the size only
        bool buffer;
        LONG result;
        LONG chars; // characters reported back
        const char* text;
    };
    // "abc" needs 4 characters: 4 fit, 3 fall short but still report 4, and no buffer at all is a
    // successful size query. A zero-sized buffer is different from no buffer: for "Empty" the
    // first gives ERROR_MORE_DATA, the second success.
    const QueryCase cases[] = {
        {"Kid", 4, true, ERROR_SUCCESS, 4, "abc"},
        {"Kid", 3, true, ERROR_MORE_DATA, 4, nullptr},
        {"Kid", 0, false, ERROR_SUCCESS, 4, nullptr},
        {"Wide", 5, true, ERROR_SUCCESS, 5, "wxyz"},
        {nullptr, 4, true, ERROR_SUCCESS, 4, "own"},
        {"", 4, true, ERROR_SUCCESS, 4, "own"},
        // A key without a default value reads as the empty string.
        {"Empty", 4, true, ERROR_SUCCESS, 1, ""},
        {"Empty", 0, true, ERROR_MORE_DATA, 1, nullptr},
        {"Empty", 0, false, ERROR_SUCCESS, 1, nullptr},
        {"Absent", 4, true, ERROR_FILE_NOT_FOUND, 4, nullptr},
    };
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.subKey ? c.subKey : "(null)");
        const std::string sub = c.subKey ? c.subKey : "";
        const std::u16string wideSub(sub.begin(), sub.end());
        // The question mark makes the "Empty" row meaningful: the call has to write a terminator
        // over it, or the text would not compare as empty.
        char narrow[16] = {'?'};
        WCHAR wide[16] = {u'?'};
        // One row serves both widths: 4 characters are offered as 4 bytes to the narrow call and
        // as 8 to the wide one.
        LONG narrowBytes = c.bytes, wideBytes = c.bytes * 2;
        EXPECT_EQ(c.result, RegQueryValueA(key_, c.subKey, c.buffer ? narrow : nullptr, &narrowBytes));
        EXPECT_EQ(c.result,
                  RegQueryValueW(key_, c.subKey ? wideSub.c_str() : nullptr, c.buffer ? wide : nullptr, &wideBytes));
        // For the missing key this expects the 4 that went in, so the size must be left alone when
        // nothing is found.
        EXPECT_EQ(c.chars, narrowBytes);
        EXPECT_EQ(c.chars * 2, wideBytes);
        if (c.text) {
            EXPECT_STREQ(c.text, narrow);
            const std::string t(c.text);
            EXPECT_EQ(std::u16string(t.begin(), t.end()), std::u16string(wide));
        }
    }
    char narrow[8];
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegQueryValueA(key_, "Kid", narrow, nullptr));
    // A default value of another type comes back as stored.
    LONG numberBytes = 8;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueA(key_, "Number", narrow, &numberBytes));
    EXPECT_EQ(4, numberBytes);
    EXPECT_EQ(0, std::memcmp(narrow, &seven, 4));
}

} // namespace
