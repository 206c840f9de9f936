#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "win32/base.h"
#include "win32/errors.h"
#include "win32/registry.h"

// What the calls tell when a buffer is short, zero or absent: programs size
// their buffers from these answers, so each case carries the result Windows
// gives.
namespace {

class BufferSizes : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("Software\\BufferSizesTest\\") + info->name();
        std::u16string path(name.begin(), name.end());
        RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
        char16_t klass[] = u"Klass";
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, klass, 0, KEY_ALL_ACCESS, nullptr,
                                                 &key_, nullptr));
        const BYTE binary[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key_, u"Name", 0, REG_BINARY, binary, sizeof binary));
    }
    void TearDown() override { RegCloseKey(key_); }

    HKEY key_ = nullptr;
};

struct EnumCase {
    const char* what;
    DWORD nameChars; // the caller's name buffer, in characters
    bool withData;
    DWORD dataBytes;
    LONG result;
};

// "Name" is 4 characters; the value 8 bytes of REG_BINARY.
constexpr EnumCase kEnumCases[] = {
    {"both fit, each at its exact edge", 5, true, 8, ERROR_SUCCESS},
    {"size query without a data buffer", 5, false, 0, ERROR_SUCCESS},
    {"data one byte short", 5, true, 7, ERROR_MORE_DATA},
    {"data buffer of zero bytes", 5, true, 0, ERROR_MORE_DATA},
    {"name without room for its terminator", 4, true, 8, ERROR_MORE_DATA},
    {"name short and no data buffer", 2, false, 0, ERROR_MORE_DATA},
};

TEST_F(BufferSizes, EnumValueTellsTypeAndSizeAndWritesTheNameOnlyWhenAllFits) {
    for (const EnumCase& c : kEnumCases) {
        SCOPED_TRACE(c.what);
        {
            WCHAR name[16];
            std::fill(std::begin(name), std::end(name), u'x');
            BYTE data[16] = {};
            DWORD chars = c.nameChars, type = 0, size = c.dataBytes;
            EXPECT_EQ(c.result,
                      RegEnumValueW(key_, 0, name, &chars, nullptr, &type, c.withData ? data : nullptr, &size));
            EXPECT_EQ(REG_BINARY, type);
            EXPECT_EQ(8u, size);
            if (c.result == ERROR_SUCCESS) {
                EXPECT_EQ(std::u16string(u"Name"), std::u16string(name));
                EXPECT_EQ(4u, chars);
            } else {
                EXPECT_EQ(u'x', name[0]);
                EXPECT_EQ(c.nameChars, chars);
            }
        }
        {
            char name[16];
            std::memset(name, 'x', sizeof name);
            BYTE data[16] = {};
            DWORD chars = c.nameChars, type = 0, size = c.dataBytes;
            EXPECT_EQ(c.result,
                      RegEnumValueA(key_, 0, name, &chars, nullptr, &type, c.withData ? data : nullptr, &size));
            EXPECT_EQ(REG_BINARY, type);
            EXPECT_EQ(8u, size);
            if (c.result == ERROR_SUCCESS) {
                EXPECT_STREQ("Name", name);
            } else {
                EXPECT_EQ('x', name[0]);
                EXPECT_EQ(c.nameChars, chars);
            }
        }
    }
}

struct GetCase {
    const char* what;
    DWORD type;
    DWORD size; // of the stored value
    DWORD flags;
    DWORD capacity;
    LONG result;
    bool dataHandedOut;
};

constexpr GetCase kGetCases[] = {
    {"DWORD asked as a string", REG_DWORD, 4, RRF_RT_REG_SZ, 8, ERROR_UNSUPPORTED_TYPE, true},
    {"DWORD asked as a string, buffer short", REG_DWORD, 4, RRF_RT_REG_SZ, 3, ERROR_UNSUPPORTED_TYPE, false},
    {"DWORD asked as a string, zeroed on failure", REG_DWORD, 4, RRF_RT_REG_SZ | RRF_ZEROONFAILURE, 8,
     ERROR_UNSUPPORTED_TYPE, false},
    {"DWORD of three bytes", REG_DWORD, 3, RRF_RT_REG_DWORD, 8, ERROR_DATATYPE_MISMATCH, true},
    {"DWORD of three bytes, zeroed on failure", REG_DWORD, 3, RRF_RT_REG_DWORD | RRF_ZEROONFAILURE, 8,
     ERROR_DATATYPE_MISMATCH, false},
    {"QWORD asked as a DWORD", REG_QWORD, 8, RRF_RT_REG_DWORD, 8, ERROR_UNSUPPORTED_TYPE, true},
    {"DWORD, buffer at its exact edge", REG_DWORD, 4, RRF_RT_REG_DWORD, 4, ERROR_SUCCESS, true},
    {"DWORD, buffer one short, zeroed on failure", REG_DWORD, 4, RRF_RT_REG_DWORD | RRF_ZEROONFAILURE, 3,
     ERROR_MORE_DATA, false},
};

TEST_F(BufferSizes, GetValueOfTheWrongTypeStillTellsTypeAndSize) {
    const BYTE stored[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x01};
    for (const GetCase& c : kGetCases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key_, u"Typed", 0, c.type, stored, c.size));
        for (bool wide : {true, false}) {
            SCOPED_TRACE(wide ? "wide" : "narrow");
            BYTE data[8];
            std::memset(data, 0xEE, sizeof data);
            DWORD type = 0, size = c.capacity;
            const LONG r = wide ? RegGetValueW(key_, nullptr, u"Typed", c.flags, &type, data, &size)
                                : RegGetValueA(key_, nullptr, "Typed", c.flags, &type, data, &size);
            EXPECT_EQ(c.result, r);
            EXPECT_EQ(c.type, type);
            EXPECT_EQ(c.size, size);
            if (c.dataHandedOut) {
                EXPECT_EQ(0, std::memcmp(stored, data, c.size));
            } else if (c.flags & RRF_ZEROONFAILURE) {
                for (DWORD i = 0; i < c.capacity; ++i) EXPECT_EQ(0, data[i]) << i;
            } else {
                EXPECT_EQ(0xEE, data[0]);
            }
        }
    }
}

TEST_F(BufferSizes, QueryValueNarrowZeroesTheSizeOfAMissingValue) {
    DWORD size = 123;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(key_, "Missing", nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(0u, size);
    BYTE data[4];
    size = sizeof data;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(key_, "Missing", nullptr, nullptr, data, &size));
    EXPECT_EQ(0u, size);
}

TEST_F(BufferSizes, OneDwordForTypeAndSizeEndsHoldingTheSize) {
    const char text[] = "abcdef";
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key_, "Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text));
    struct Case {
        const char* what;
        bool withData;
        DWORD start;
        LONG result;
    };
    const Case cases[] = {
        {"size query", false, 0, ERROR_SUCCESS},
        {"buffer that fits", true, 16, ERROR_SUCCESS},
        {"buffer that is short", true, 3, ERROR_MORE_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BYTE data[16];
        DWORD both = c.start;
        EXPECT_EQ(c.result, RegQueryValueExA(key_, "Text", nullptr, &both, c.withData ? data : nullptr, &both));
        EXPECT_EQ(sizeof text, both);
        both = c.start * 2;
        EXPECT_EQ(c.result, RegQueryValueExW(key_, u"Text", nullptr, &both, c.withData ? data : nullptr, &both));
        EXPECT_EQ(sizeof text * 2, both);
    }
}

struct ClassCase {
    const char* what;
    bool withBuffer;
    DWORD chars;
    LONG result;
    const char* written; // null: the buffer is left alone
};

// The key's class is "Klass", 5 characters.
constexpr ClassCase kClassCases[] = {
    {"no buffer", false, 0, ERROR_SUCCESS, nullptr},
    {"buffer of zero characters counts as none", true, 0, ERROR_SUCCESS, nullptr},
    {"short buffer gets what fits", true, 3, ERROR_MORE_DATA, "Kl"},
    {"no room for the terminator", true, 5, ERROR_MORE_DATA, "Klas"},
    {"exact edge", true, 6, ERROR_SUCCESS, "Klass"},
};

TEST_F(BufferSizes, QueryInfoKeyTruncatesTheClassAndTellsItsLength) {
    for (const ClassCase& c : kClassCases) {
        SCOPED_TRACE(c.what);
        WCHAR wide[16];
        std::fill(std::begin(wide), std::end(wide), u'x');
        DWORD chars = c.chars;
        EXPECT_EQ(c.result, RegQueryInfoKeyW(key_, c.withBuffer ? wide : nullptr, &chars, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(5u, chars);
        char narrow[16];
        std::memset(narrow, 'x', sizeof narrow);
        chars = c.chars;
        EXPECT_EQ(c.result, RegQueryInfoKeyA(key_, c.withBuffer ? narrow : nullptr, &chars, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(5u, chars);
        if (c.written) {
            EXPECT_STREQ(c.written, narrow);
            const std::string w(c.written);
            EXPECT_EQ(std::u16string(w.begin(), w.end()), std::u16string(wide));
        } else {
            EXPECT_EQ('x', narrow[0]);
            EXPECT_EQ(u'x', wide[0]);
        }
    }
}

} // namespace
