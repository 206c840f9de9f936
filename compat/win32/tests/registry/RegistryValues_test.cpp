/*
 * Exercises registry values through the wide and narrow calls: how types and bytes round-trip,
 * which sizes and error codes come back, and how names are matched, ordered and deleted. The
 * fixture gives a test its own key under HKEY_CURRENT_USER and holds it open in key_; the tests
 * write with Set or a direct call, then read back by query, get or enumeration. Size arguments
 * work both ways, capacity in and bytes stored out, so they are refilled before a further read
 * that passes a buffer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "win32/base.h"
#include "win32/errors.h"
#include "win32/registry.h"

namespace {

// Holds one key open with full access for the length of a test. The path ends in the test's name,
// so tests of this suite don't see each other's values.
class RegistryValues : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("Software\\ValuesTest\\") + info->name();
        // Copies char by char, which is right for ASCII alone; a test name is a C++ identifier, so
        // that is enough here.
        std::u16string path(name.begin(), name.end());
        // TearDown closes the handle but leaves the key, so an earlier run may have left values
        // that would upset the enumeration tests. The result is ignored because the key need not
        // exist yet.
        RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &key_, nullptr));
    }
    void TearDown() override { RegCloseKey(key_); }

    // The size is in bytes, so strings pass sizeof and include their terminator. The status is
    // handed back unchecked, which lets a test expect a refusal as well as a success.
    LONG Set(const char16_t* name, DWORD type, const void* data, DWORD size) {
        return RegSetValueExW(key_, name, 0, type, static_cast<const BYTE*>(data), size);
    }

    HKEY key_ = nullptr;
};

// Copies raw memory into a vector so that one comparison covers both length and content. A size of
// 0 gives an empty vector.
std::vector<BYTE> Bytes(const void* data, size_t size) {
    const auto* p = static_cast<const BYTE*>(data);
    return std::vector<BYTE>(p, p + size);
}

TEST_F(RegistryValues, EveryTypeRoundTripsWithItsWindowsLayout) {
    const DWORD dword = 0x11223344;
    const uint64_t qword = 0x1122334455667788ull;
    const char16_t sz[] = u"hello";
    // The percent signs must come back as written: this query returns the stored text without
    // expanding the variable.
    const char16_t expand[] = u"%HOME%\\x";
    // Nine UTF-16 units, 3 + 1 + 3 + 1 + 1, make 18 bytes; sizeof counts them all, where a string
    // length would stop at the first null.
    const char16_t multi[] = u"one\0two\0"; // plus the literal's own terminator
    const BYTE binary[] = {0, 1, 2, 0xFF};
    struct Case {
        const char16_t* name;
        DWORD type;
        std::vector<BYTE> data;
    } cases[] = {
        {u"Dword", REG_DWORD, Bytes(&dword, 4)},
        {u"Qword", REG_QWORD, Bytes(&qword, 8)},
        {u"Sz", REG_SZ, Bytes(sz, sizeof sz)},
        {u"Expand", REG_EXPAND_SZ, Bytes(expand, sizeof expand)},
        {u"Multi", REG_MULTI_SZ, Bytes(multi, sizeof multi)},
        {u"Binary", REG_BINARY, Bytes(binary, sizeof binary)},
        {u"None", REG_NONE, {}},
        {u"EmptyBinary", REG_BINARY, {}},
    };
    // Everything is written before the first read, so the reads also show that later values left
    // earlier ones alone. The two empty cases pass size 0, for which the data pointer may be null.
    for (const auto& c : cases) ASSERT_EQ(ERROR_SUCCESS, Set(c.name, c.type, c.data.data(), c.data.size())) << c.type;
    for (const auto& c : cases) {
        // 99 is none of the types in the table, so a call that leaves type untouched fails the
        // check. Both variables start afresh for each case because the call overwrites size with
        // the stored length.
        DWORD type = 99, size = 64;
        BYTE buffer[64];
        ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key_, c.name, nullptr, &type, buffer, &size));
        EXPECT_EQ(c.type, type);
        EXPECT_EQ(c.data, Bytes(buffer, size));
    }
    // A DWORD is four little-endian bytes.
    DWORD size = 4;
    BYTE raw[4];
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key_, u"Dword", nullptr, nullptr, raw, &size));
    EXPECT_EQ((std::vector<BYTE>{0x44, 0x33, 0x22, 0x11}), Bytes(raw, 4));
}

// The text has 12 characters and a terminator, so the needed size is 13 * 2 = 26 bytes, reported
// both without a buffer and with one that is too short.
TEST_F(RegistryValues, SizeQueryAndShortBufferReportTheNeededSize) {
    const char16_t text[] = u"twelve chars";
    ASSERT_EQ(ERROR_SUCCESS, Set(u"Text", REG_SZ, text, sizeof text));
    DWORD type = 0, size = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key_, u"Text", nullptr, &type, nullptr, &size));
    EXPECT_EQ(sizeof text, size);
    EXPECT_EQ(REG_SZ, type);

    BYTE small[8];
    size = sizeof small;
    // Cleared so that the check below proves the failing call reports the type too, not just the
    // size.
    type = 0;
    EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExW(key_, u"Text", nullptr, &type, small, &size));
    EXPECT_EQ(sizeof text, size);
    EXPECT_EQ(REG_SZ, type);

    // Just the type.
    type = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key_, u"Text", nullptr, &type, nullptr, nullptr));
    EXPECT_EQ(REG_SZ, type);
    // A buffer without a size is a caller error.
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegQueryValueExW(key_, u"Text", nullptr, &type, small, nullptr));
}

TEST_F(RegistryValues, MissingValueAndNamesWithoutCase) {
    DWORD size = 0;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key_, u"Nope", nullptr, nullptr, nullptr, &size));
    const DWORD one = 1, two = 2;
    ASSERT_EQ(ERROR_SUCCESS, Set(u"MixedCase", REG_DWORD, &one, 4));
    // Names match without regard to case, so this overwrites the value above with 2 instead of
    // adding a second one.
    ASSERT_EQ(ERROR_SUCCESS, Set(u"MIXEDCASE", REG_DWORD, &two, 4));
    DWORD read = 0;
    size = 4;
    ASSERT_EQ(ERROR_SUCCESS,
              RegQueryValueExW(key_, u"mixedcase", nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &size));
    EXPECT_EQ(2u, read);
    // One value, still under the name it was created with.
    WCHAR name[32];
    // Going in, chars is the capacity in characters with the terminator; coming out, it is the
    // length without it, here 9, which is why the string below is built from name and chars.
    DWORD chars = 32;
    ASSERT_EQ(ERROR_SUCCESS, RegEnumValueW(key_, 0, name, &chars, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(u"MixedCase", std::u16string(name, chars));
    chars = 32;
    // Index 1 being past the end is what proves that the two writes made a single value.
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumValueW(key_, 1, name, &chars, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(RegistryValues, DefaultValueHasAnEmptyOrNullName) {
    const char16_t text[] = u"default";
    ASSERT_EQ(ERROR_SUCCESS, Set(nullptr, REG_SZ, text, sizeof text));
    DWORD size = 0;
    // Written under a null name and found under an empty one: both mean the key's default value.
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key_, u"", nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(sizeof text, size);
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(key_, nullptr));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key_, nullptr, nullptr, nullptr, nullptr, &size));
}

TEST_F(RegistryValues, DeleteValue) {
    const DWORD one = 1;
    ASSERT_EQ(ERROR_SUCCESS, Set(u"Gone", REG_DWORD, &one, 4));
    // Deleting ignores case as well, so the second attempt under the original spelling finds
    // nothing.
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(key_, u"GONE"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueW(key_, u"Gone"));
    DWORD size = 0;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key_, u"Gone", nullptr, nullptr, nullptr, &size));
}

TEST_F(RegistryValues, SetWithoutDataIsRejectedUnlessEmpty) {
    // Null data is refused only when the size claims there are bytes to read; with size 0 it
    // stores an empty value.
    EXPECT_EQ(ERROR_NOACCESS, RegSetValueExW(key_, u"v", 0, REG_BINARY, nullptr, 4));
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key_, u"v", 0, REG_BINARY, nullptr, 0));
    // One character over the 16,383 that Windows allows in a value name.
    std::u16string longName(16384, u'n');
    const DWORD one = 1;
    EXPECT_EQ(ERROR_INVALID_PARAMETER, Set(longName.c_str(), REG_DWORD, &one, 4));
}

TEST_F(RegistryValues, EnumValueKeepsCreationOrderAndReportsShortBuffers) {
    const DWORD one = 1;
    const BYTE blob[20] = {7};
    // Created in reverse alphabetical order, so that creation order and name order can be told
    // apart below.
    ASSERT_EQ(ERROR_SUCCESS, Set(u"zeta", REG_DWORD, &one, 4));
    ASSERT_EQ(ERROR_SUCCESS, Set(u"alpha", REG_BINARY, blob, sizeof blob));
    ASSERT_EQ(ERROR_SUCCESS, Set(u"zeta", REG_DWORD, &one, 4)); // an update keeps its place

    WCHAR name[32];
    DWORD chars = 32, type = 0, size = 0;
    // With a null data pointer the call still succeeds and tells the size, 4 bytes for the DWORD.
    ASSERT_EQ(ERROR_SUCCESS, RegEnumValueW(key_, 0, name, &chars, nullptr, &type, nullptr, &size));
    EXPECT_EQ(u"zeta", std::u16string(name, chars));
    EXPECT_EQ(REG_DWORD, type);
    EXPECT_EQ(4u, size);

    BYTE data[8];
    // The call above left chars at 4, the length of "zeta". Without this reset the name buffer
    // would be too short for "alpha", and the error expected below could come from the name
    // instead of the data.
    chars = 32;
    // Room for 8 of the 20 bytes; size must come back as the full 20.
    size = sizeof data;
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumValueW(key_, 1, name, &chars, nullptr, &type, data, &size));
    EXPECT_EQ(sizeof blob, size);
    chars = 5; // "alpha" needs six
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumValueW(key_, 1, name, &chars, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(RegistryValues, SetKeyValueCreatesTheSubkeyAndDeleteKeyValueRemovesTheValue) {
    const DWORD five = 5;
    // Neither New nor Deep exists yet, so one call has to create both levels before it stores the
    // value.
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(key_, u"New\\Deep", u"v", REG_DWORD, &five, 4));
    DWORD read = 0, size = 4, type = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(key_, u"New\\Deep", u"v", RRF_RT_REG_DWORD, &type, &read, &size));
    EXPECT_EQ(5u, read);
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyValueW(key_, u"New\\Deep", u"v"));
    // A missing value and a missing subkey give the same code, so a caller can't tell them apart
    // by it.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyValueW(key_, u"New\\Deep", u"v"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyValueW(key_, u"Missing", u"v"));
}

TEST_F(RegistryValues, LargeValuesRoundTrip) {
    std::vector<BYTE> big(1 << 20);
    // Since 31 is odd, the pattern runs through all 256 byte values before it repeats; for example
    // i = 9 gives 279, stored as 23. Lost or shifted bytes therefore tend to show in the
    // comparison.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<BYTE>(i * 31);
    ASSERT_EQ(ERROR_SUCCESS, Set(u"Big", REG_BINARY, big.data(), big.size()));
    std::vector<BYTE> back(big.size());
    DWORD size = back.size();
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key_, u"Big", nullptr, nullptr, back.data(), &size));
    EXPECT_EQ(big, back);
}

// Names and string data cross between narrow and UTF-16 in both directions, with non-ASCII letters
// so that a plain byte-by-byte widening would fail. Sizes are told in the width of the caller, not
// of the store.
TEST_F(RegistryValues, NarrowFormsConvertNamesAndStrings) {
    HKEY narrow = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(key_, "Narrow\\Zoë", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &narrow, &disposition));
    EXPECT_EQ(REG_CREATED_NEW_KEY, disposition);
    const char text[] = "grüße";
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExA(narrow, "Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text));

    // Stored as UTF-16 with its terminator.
    HKEY wide = nullptr;
    // The path differs in case from the one created, also in the ë, so matching without case has
    // to reach beyond ASCII.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(key_, u"narrow\\ZOË", 0, KEY_READ, &wide));
    WCHAR stored[16];
    DWORD size = sizeof stored;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(wide, u"Text", nullptr, nullptr, reinterpret_cast<BYTE*>(stored), &size));
    EXPECT_EQ(u"grüße", std::u16string(stored));
    // Five letters and the terminator are 6 units of 2 bytes.
    EXPECT_EQ(12u, size);

    char back[16];
    DWORD type = 0;
    // Too short on purpose: the size reported must be that of the narrow text with its terminator,
    // not the 12 bytes stored.
    size = 3;
    EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExA(narrow, "text", nullptr, &type, reinterpret_cast<BYTE*>(back), &size));
    EXPECT_EQ(sizeof text, size);
    size = sizeof back;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(narrow, "text", nullptr, &type, reinterpret_cast<BYTE*>(back), &size));
    EXPECT_STREQ(text, back);
    EXPECT_EQ(sizeof text, size);

    const DWORD dword = 9;
    // Only string types are converted; a DWORD passes through the narrow calls as its 4 bytes.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(narrow, "Num", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dword), 4));
    DWORD read = 0;
    size = 4;
    ASSERT_EQ(ERROR_SUCCESS, RegGetValueA(narrow, nullptr, "Num", RRF_RT_REG_DWORD, nullptr, &read, &size));
    EXPECT_EQ(9u, read);
    size = sizeof back;
    ASSERT_EQ(ERROR_SUCCESS, RegGetValueA(key_, "Narrow\\Zoë", "Text", RRF_RT_REG_SZ, &type, back, &size));
    EXPECT_STREQ(text, back);

    char name[16];
    DWORD chars = sizeof name;
    ASSERT_EQ(ERROR_SUCCESS, RegEnumKeyExA(key_, 0, name, &chars, nullptr, nullptr, nullptr, nullptr));
    EXPECT_STREQ("Narrow", name);
    EXPECT_EQ(6u, chars);
    chars = sizeof name;
    size = sizeof back;
    // Index 0 is "Text" because it was created before "Num".
    ASSERT_EQ(ERROR_SUCCESS,
              RegEnumValueA(narrow, 0, name, &chars, nullptr, &type, reinterpret_cast<BYTE*>(back), &size));
    EXPECT_STREQ("Text", name);
    EXPECT_STREQ(text, back);

    DWORD subKeys = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyA(key_, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr));
    // Counts direct children: "Narrow" is one, and "Zoë" below it is not included.
    EXPECT_EQ(1u, subKeys);
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueA(narrow, "Num"));
    RegCloseKey(narrow);
    RegCloseKey(wide);
    // A plain delete refuses a key that still has a subkey, here "Zoë"; the tree delete takes
    // both.
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyA(key_, "Narrow"));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeA(key_, "Narrow"));
    HKEY gone = nullptr;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(key_, "Narrow", 0, KEY_READ, &gone));
}

} // namespace
