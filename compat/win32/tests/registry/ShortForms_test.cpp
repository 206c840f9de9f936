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
        RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CURRENT_USER, path_.c_str(), &key_));
    }
    void TearDown() override { RegCloseKey(key_); }

    std::string path_;
    HKEY key_ = nullptr;
};

TEST_F(ShortForms, OpenCreateAndEnumerate) {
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
        EXPECT_EQ(c.result, RegOpenKeyW(key_, c.subKey ? wideSub.c_str() : nullptr, &wide));
        EXPECT_EQ(c.sameHandle, narrow == key_);
        EXPECT_EQ(c.sameHandle, wide == key_);
        if (c.result == ERROR_SUCCESS && !c.sameHandle) {
            RegCloseKey(narrow);
            RegCloseKey(wide);
        }
    }
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegOpenKeyW(key_, u"Wide", nullptr));

    // Subkeys in name order; a buffer without room for the terminator is short.
    struct EnumCase {
        DWORD index;
        DWORD chars;
        LONG result;
        const char* name;
    };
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
        if (e.name) {
            EXPECT_STREQ(e.name, narrow);
            const std::string n(e.name);
            EXPECT_EQ(std::u16string(n.begin(), n.end()), std::u16string(wide));
        }
    }
}

} // namespace
