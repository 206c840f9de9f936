#include <gtest/gtest.h>
#include <windows.h>

TEST(Environment, SetGetAndTooSmallBuffer) {
    ASSERT_TRUE(SetEnvironmentVariableW(u"VALTOR_T1", u"value"));
    WCHAR buf[16];
    EXPECT_EQ(GetEnvironmentVariableW(u"VALTOR_T1", buf, 16), 5u);
    EXPECT_EQ(std::u16string(buf), u"value");
    EXPECT_EQ(GetEnvironmentVariableW(u"VALTOR_T1", buf, 3), 6u); // needed, with terminator
    ASSERT_TRUE(SetEnvironmentVariableW(u"VALTOR_T1", nullptr));
    EXPECT_EQ(GetEnvironmentVariableW(u"VALTOR_T1", buf, 16), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
    EXPECT_FALSE(SetEnvironmentVariableW(u"A=B", u"x"));
}

TEST(Environment, ExpandsKnownNamesAndKeepsUnknownOnes) {
    SetEnvironmentVariableW(u"VALTOR_DIR", u"/data");
    WCHAR out[64];
    DWORD needed = ExpandEnvironmentStringsW(u"%VALTOR_DIR%\\x %NOPE_VALTOR% 100%", out, 64);
    EXPECT_EQ(std::u16string(out), u"/data\\x %NOPE_VALTOR% 100%");
    EXPECT_EQ(needed, std::u16string(out).size() + 1);
    EXPECT_EQ(ExpandEnvironmentStringsW(u"%VALTOR_DIR%", out, 2), 6u);
}

TEST(Environment, ExpansionComparesNamesWithoutCaseAndLeavesUnknownOnesAlone) {
    SetEnvironmentVariableW(u"VALTOR_SHAPE_A", u"a");
    struct Case {
        std::u16string in, out;
    } cases[] = {
        {u"x %VALTOR_SHAPE_A% y", u"x a y"},
        {u"%valtor_shape_a%", u"a"},
        {u"%NO_SUCH_VAR_HERE%%VALTOR_SHAPE_A%", u"%NO_SUCH_VAR_HERE%a"},
        {u"100%", u"100%"},
        {u"%%", u"%%"},
    };
    for (const auto& c : cases) {
        WCHAR out[64];
        ExpandEnvironmentStringsW(c.in.c_str(), out, 64);
        EXPECT_EQ(std::u16string(out), c.out);
    }
}
