/*
 * Pins down what happens to strings whose stored size leaves out the terminator. The two read
 * tests store "abc" in one value, offer buffers with a chosen number of spare bytes, and run the
 * query and the enumeration call through the same checks. A marker byte fills the buffer
 * beforehand, so a terminator that was written can be told from a byte left alone. The last test
 * covers the writing side and compares sizes as seen by wide and narrow callers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "win32/base.h"
#include "win32/errors.h"
#include "win32/registry.h"

// Strings stored without their terminator: the stored size is kept and told,
// and the reading calls put a terminator after the data when the caller's
// buffer has room for one (without counting it), as Windows does.
namespace {

// Gives a test one fresh key. The read tests enumerate index 0 and count on "S" being the sole
// value there, so leftovers have to go first.
class StringTerminators : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("Software\\TerminatorsTest\\") + info->name();
        std::u16string path(name.begin(), name.end());
        RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &key_, nullptr));
    }
    void TearDown() override { RegCloseKey(key_); }

    HKEY key_ = nullptr;
};

// One row describes how the value is stored and how much room the reader gets; both read tests
// share the layout but have their own tables, since the terminator's width differs.
struct Case {
    const char* what;
    bool terminated; // stored with its terminator
    DWORD spare; // bytes of the buffer beyond the stored data
    // Whether the read call itself adds a terminator. It is false for data stored terminated,
    // where the tests skip the marker check.
    bool terminatorWritten;
};

// A narrow caller needs one spare byte for the terminator, a wide one two.
constexpr Case kNarrowCases[] = {
    {"no terminator, buffer exact", false, 0, false},
    {"no terminator, room for one", false, 1, true},
    {"stored terminated", true, 4, false},
};
// The row with one spare byte offers 7 bytes for 6 of data. Half a terminator must not be written,
// so both marker bytes are expected to survive.
constexpr Case kWideCases[] = {
    {"no terminator, buffer exact", false, 0, false},
    {"no terminator, one byte of room is not enough", false, 1, false},
    {"no terminator, room for one", false, 2, true},
    {"stored terminated", true, 4, false},
};

TEST_F(StringTerminators, NarrowReadsKeepTheStoredSizeAndTerminateWhenThereIsRoom) {
    for (const Case& c : kNarrowCases) {
        SCOPED_TRACE(c.what);
        // The literal has its terminator in memory either way; passing 3 or 4 decides whether it
        // gets stored.
        const DWORD stored = c.terminated ? 4 : 3;
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key_, "S", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), stored));
        // The enumeration call has to treat the data buffer just as the query does, so both run
        // against the same stored value.
        for (bool enumerate : {false, true}) {
            SCOPED_TRACE(enumerate ? "RegEnumValueA" : "RegQueryValueExA");
            BYTE data[16];
            std::memset(data, 'x', sizeof data);
            // With 3 bytes stored and 1 spare, the call is offered 4 and writes a null at data[3],
            // yet must report 3.
            DWORD size = stored + c.spare, type = 0;
            char name[8];
            DWORD chars = sizeof name;
            const LONG r = enumerate ? RegEnumValueA(key_, 0, name, &chars, nullptr, &type, data, &size)
                                     : RegQueryValueExA(key_, "S", nullptr, &type, data, &size);
            EXPECT_EQ(ERROR_SUCCESS, r);
            EXPECT_EQ(REG_SZ, type);
            EXPECT_EQ(stored, size);
            EXPECT_EQ(0, std::memcmp(data, "abc", 3));
            // When the value was stored terminated, data[3] is its own terminator, so it says
            // nothing about what the call added.
            if (!c.terminated) {
                EXPECT_EQ(c.terminatorWritten ? 0 : 'x', data[3]);
            }
        }
    }
}

TEST_F(StringTerminators, WideReadsKeepTheStoredSizeAndTerminateWhenThereIsRoom) {
    for (const Case& c : kWideCases) {
        SCOPED_TRACE(c.what);
        // The same string in UTF-16: 3 units are 6 bytes, with the terminator 8.
        const DWORD stored = c.terminated ? 8 : 6;
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key_, u"S", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"abc"), stored));
        for (bool enumerate : {false, true}) {
            SCOPED_TRACE(enumerate ? "RegEnumValueW" : "RegQueryValueExW");
            BYTE data[16];
            std::memset(data, 'x', sizeof data);
            DWORD size = stored + c.spare, type = 0;
            WCHAR name[8];
            DWORD chars = 8;
            const LONG r = enumerate ? RegEnumValueW(key_, 0, name, &chars, nullptr, &type, data, &size)
                                     : RegQueryValueExW(key_, u"S", nullptr, &type, data, &size);
            EXPECT_EQ(ERROR_SUCCESS, r);
            EXPECT_EQ(stored, size);
            EXPECT_EQ(0, std::memcmp(data, u"abc", 6));
            if (!c.terminated) {
                // A wide terminator is two bytes, and both are checked so that a single null byte
                // would be noticed.
                EXPECT_EQ(c.terminatorWritten ? 0 : 'x', data[6]);
                EXPECT_EQ(c.terminatorWritten ? 0 : 'x', data[7]);
            }
        }
    }
}

TEST_F(StringTerminators, WritesKeepExactlyWhatWasGiven) {
    // Size queries tell the stored size: no terminator is added on the way in.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key_, u"W", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"abc"), 6));
    // Written narrow as 3 bytes and converted to 3 units, so a wide reader sees 6 bytes. The
    // conversion must not slip in a terminator.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key_, "A", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>("abc"), 3));
    // The null in the middle is data: the 6 bytes given cover a, null and b, and the list's
    // missing end is not filled in.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key_, u"M", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(u"a\0b"), 6));
    // The size of one value as told to each kind of caller, which differs by the factor of two
    // between the widths.
    struct Stored {
        const char16_t* name;
        DWORD wideSize;
        DWORD narrowSize;
    };
    for (const Stored& s : {Stored{u"W", 6, 3}, Stored{u"A", 6, 3}, Stored{u"M", 6, 3}}) {
        DWORD size = 0;
        EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key_, s.name, nullptr, nullptr, nullptr, &size));
        EXPECT_EQ(s.wideSize, size);
        // The value names are single ASCII letters, so narrowing them unit by unit loses nothing.
        const std::string narrowName(s.name, s.name + std::char_traits<char16_t>::length(s.name));
        // Reuses size as it stands: without a buffer it is output only, so the 6 left by the wide
        // call doesn't matter.
        EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key_, narrowName.c_str(), nullptr, nullptr, nullptr, &size));
        EXPECT_EQ(s.narrowSize, size);
    }
}

} // namespace
