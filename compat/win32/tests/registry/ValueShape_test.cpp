/*
 * Reads stored registry values back through RegGetValueW and checks its type filters, environment
 * expansion, string termination and size reporting. The fixture fills one fresh key with sample
 * values, some deliberately misshapen, and the tests read them with different flags and buffers.
 * Expected results differ from the stored bytes where the call adds a terminator or replaces a
 * variable by its text. The size argument carries the buffer's length in and the data's length
 * out, so it is set again before calls that depend on it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "registry/ValueShape.h"
#include "win32/base.h"
#include "win32/errors.h"
#include "win32/registry.h"

namespace {

// RegGetValueW's filters, expansion and termination, against stored values.
class GetValue : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("VALTOR_SHAPE_DIR", "/data/dir", 1);
        // The result is ignored because the key does not exist on a first run; the delete keeps
        // values of an earlier run from being read.
        RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\GetValueTest");
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\GetValueTest", 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &key_, nullptr));
        const DWORD dword = 42;
        const uint64_t qword = 1ull << 40;
        const char16_t sz[] = u"text";
        const char16_t expand[] = u"%VALTOR_SHAPE_DIR%\\file";
        const BYTE four[4] = {1, 0, 0, 0};
        const BYTE three[3] = {1, 2, 3};
        // Two characters with no null after them, so sizeof gives 4 and the value is stored
        // without a terminator.
        const char16_t unterminated[] = {u'a', u'b'};
        const char16_t multi[] = u"a\0b"; // one terminator short of a proper list
        Set(u"Dword", REG_DWORD, &dword, 4);
        // Two of the four bytes go in under REG_DWORD: the type passes a DWORD filter but the
        // length does not, which must give a mismatch and not an unsupported type.
        Set(u"ShortDword", REG_DWORD, &dword, 2);
        Set(u"Qword", REG_QWORD, &qword, 8);
        Set(u"Sz", REG_SZ, sz, sizeof sz);
        Set(u"Expand", REG_EXPAND_SZ, expand, sizeof expand);
        Set(u"Four", REG_BINARY, four, 4);
        Set(u"Three", REG_BINARY, three, 3);
        Set(u"Unterminated", REG_SZ, unterminated, sizeof unterminated);
        Set(u"Multi", REG_MULTI_SZ, multi, sizeof multi);
        Set(u"None", REG_NONE, nullptr, 0);
    }
    void TearDown() override { RegCloseKey(key_); }
    void Set(const char16_t* name, DWORD type, const void* data, DWORD size) {
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key_, name, 0, type, static_cast<const BYTE*>(data), size));
    }
    HKEY key_ = nullptr;
};

// RRF_RT_DWORD also admits REG_BINARY, provided it is four bytes long, while RRF_RT_REG_DWORD
// admits the stored type alone. That is why "Four" passes the first and fails the second, and why
// "Three" gets past the type check but fails on length.
TEST_F(GetValue, TypeFiltersAcceptOrRejectEachStoredType) {
    struct Case {
        const char16_t* value;
        DWORD flags;
        LONG expected;
        DWORD type;
    } cases[] = {
        {u"Dword", RRF_RT_REG_DWORD, ERROR_SUCCESS, REG_DWORD},
        {u"Dword", RRF_RT_DWORD, ERROR_SUCCESS, REG_DWORD},
        {u"Dword", RRF_RT_ANY, ERROR_SUCCESS, REG_DWORD},
        {u"Dword", RRF_RT_REG_SZ, ERROR_UNSUPPORTED_TYPE, 0},
        {u"Dword", RRF_RT_QWORD, ERROR_UNSUPPORTED_TYPE, 0},
        {u"ShortDword", RRF_RT_REG_DWORD, ERROR_DATATYPE_MISMATCH, 0},
        {u"Qword", RRF_RT_QWORD, ERROR_SUCCESS, REG_QWORD},
        {u"Qword", RRF_RT_DWORD, ERROR_UNSUPPORTED_TYPE, 0},
        {u"Sz", RRF_RT_REG_SZ, ERROR_SUCCESS, REG_SZ},
        {u"Sz", RRF_RT_REG_MULTI_SZ, ERROR_UNSUPPORTED_TYPE, 0},
        {u"Sz", RRF_RT_REG_BINARY, ERROR_UNSUPPORTED_TYPE, 0},
        {u"Four", RRF_RT_DWORD, ERROR_SUCCESS, REG_BINARY},
        {u"Three", RRF_RT_DWORD, ERROR_DATATYPE_MISMATCH, 0},
        {u"Three", RRF_RT_REG_BINARY, ERROR_SUCCESS, REG_BINARY},
        {u"Four", RRF_RT_REG_DWORD, ERROR_UNSUPPORTED_TYPE, 0},
        // Expanded, a REG_EXPAND_SZ counts as REG_SZ.
        {u"Expand", RRF_RT_REG_SZ, ERROR_SUCCESS, REG_SZ},
        {u"Expand", RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, ERROR_SUCCESS, REG_EXPAND_SZ},
        {u"Expand", RRF_RT_REG_SZ | RRF_NOEXPAND, ERROR_UNSUPPORTED_TYPE, 0},
        {u"None", RRF_RT_REG_NONE, ERROR_SUCCESS, REG_NONE},
        {u"None", RRF_RT_REG_BINARY, ERROR_UNSUPPORTED_TYPE, 0},
        {u"Missing", RRF_RT_ANY, ERROR_FILE_NOT_FOUND, 0},
        // Flags the platform refuses outright.
        {u"Dword", 0, ERROR_INVALID_PARAMETER, 0},
        {u"Expand", RRF_RT_REG_EXPAND_SZ, ERROR_INVALID_PARAMETER, 0},
    };
    for (const auto& c : cases) {
        BYTE buffer[128];
        // Both are set anew for each case, since the call writes to them and a size left by one
        // value would misstate the buffer for the next.
        DWORD size = sizeof buffer, type = 0;
        EXPECT_EQ(c.expected, RegGetValueW(key_, nullptr, c.value, c.flags, &type, buffer, &size))
            << std::string(c.value, c.value + std::char_traits<char16_t>::length(c.value)) << " flags " << std::hex
            << c.flags;
        // The type is compared on success alone; the 0 in the failing rows is a filler.
        if (c.expected == ERROR_SUCCESS) {
            EXPECT_EQ(c.type, type);
        }
    }
}

TEST_F(GetValue, ExpandsEnvironmentUnlessToldNot) {
    WCHAR text[64];
    DWORD size = sizeof text;
    ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(key_, nullptr, u"Expand", RRF_RT_REG_SZ, nullptr, text, &size));
    EXPECT_EQ(u"/data/dir\\file", std::u16string(text));
    // The size is in bytes and counts the terminator: 14 characters and a null make 15 units, so
    // 30 bytes.
    EXPECT_EQ(sizeof(u"/data/dir\\file"), size);
    size = sizeof text;
    ASSERT_EQ(ERROR_SUCCESS,
              RegGetValueW(key_, nullptr, u"Expand", RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, text, &size));
    EXPECT_EQ(u"%VALTOR_SHAPE_DIR%\\file", std::u16string(text));
}

TEST_F(GetValue, StringsAlwaysComeBackTerminated) {
    WCHAR text[16];
    DWORD size = sizeof text;
    ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(key_, nullptr, u"Unterminated", RRF_RT_REG_SZ, nullptr, text, &size));
    // Four stored bytes and an added two-byte null.
    EXPECT_EQ(6u, size);
    EXPECT_EQ(u"ab", std::u16string(text));
    size = sizeof text;
    ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(key_, nullptr, u"Multi", RRF_RT_REG_MULTI_SZ, nullptr, text, &size));
    // The stored list is a, null, b, null, which is 8 bytes; one more null closes the list and
    // makes 10.
    EXPECT_EQ(10u, size);
    EXPECT_EQ(0, std::memcmp(u"a\0b\0\0", text, 10));
}

TEST_F(GetValue, SizeQueryShortBufferAndZeroOnFailure) {
    DWORD size = 0, type = 0;
    // A null buffer asks for the size alone and succeeds: "text" and its null take 10 bytes.
    ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(key_, nullptr, u"Sz", RRF_RT_REG_SZ, &type, nullptr, &size));
    EXPECT_EQ(10u, size);
    BYTE small[6];
    // The fill is not zero, so zeros found later can only come from the call.
    std::memset(small, 0xAB, sizeof small);
    size = sizeof small;
    EXPECT_EQ(ERROR_MORE_DATA, RegGetValueW(key_, nullptr, u"Sz", RRF_RT_REG_SZ, &type, small, &size));
    EXPECT_EQ(10u, size);
    // The failed call left 10 here, the size needed; without the reset the next call would be told
    // that the 6-byte buffer holds 10.
    size = sizeof small;
    EXPECT_EQ(ERROR_MORE_DATA,
              RegGetValueW(key_, nullptr, u"Sz", RRF_RT_REG_SZ | RRF_ZEROONFAILURE, &type, small, &size));
    for (BYTE b : small) EXPECT_EQ(0, b);
    std::memset(small, 0xAB, sizeof small);
    size = sizeof small;
    // RRF_ZEROONFAILURE applies to a refused type as well as to a short buffer.
    EXPECT_EQ(ERROR_UNSUPPORTED_TYPE,
              RegGetValueW(key_, nullptr, u"Sz", RRF_RT_REG_DWORD | RRF_ZEROONFAILURE, &type, small, &size));
    for (BYTE b : small) EXPECT_EQ(0, b);
    // A buffer without a size is refused, as its length would be unknown.
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegGetValueW(key_, nullptr, u"Sz", RRF_RT_REG_SZ, &type, small, nullptr));
}

TEST_F(GetValue, ReadsThroughASubkeyAndReportsMissingOnes) {
    DWORD value = 0, size = 4;
    ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_CURRENT_USER, u"Software\\GetValueTest", u"Dword", RRF_RT_DWORD, nullptr,
                                          &value, &size));
    EXPECT_EQ(42u, value);
    size = 4;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              RegGetValueW(HKEY_CURRENT_USER, u"Software\\NoSuchKey", u"Dword", RRF_RT_DWORD, nullptr, &value, &size));
    HKEY writeOnly = nullptr;
    // This handle may set values but not query them, so the read must fail although the value
    // exists.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\GetValueTest", 0, KEY_SET_VALUE, &writeOnly));
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegGetValueW(writeOnly, nullptr, u"Dword", RRF_RT_DWORD, nullptr, &value, &size));
    RegCloseKey(writeOnly);
}

} // namespace
