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

TEST(Environment, NarrowSetAnswersAsTheWideOne) {
    struct Case {
        const char* name;
        const char* value;
        BOOL result;
        const char16_t* read; // what the wide read gives back after, null when absent
    };
    const Case cases[] = {
        {"VALTOR_NARROW", "v\xc3\xa9", TRUE, u"v\u00e9"},
        {"VALTOR_NARROW", "", TRUE, u""},
        {"VALTOR_NARROW", nullptr, TRUE, nullptr},
        {"VALTOR=BAD", "x", FALSE, nullptr},
        {"", "x", FALSE, nullptr},
        {nullptr, "x", FALSE, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        SetLastError(0);
        EXPECT_EQ(c.result, SetEnvironmentVariableA(c.name, c.value));
        if (!c.result) {
            EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
            continue;
        }
        WCHAR buf[16] = {};
        const DWORD n = GetEnvironmentVariableW(u"VALTOR_NARROW", buf, 16);
        if (c.read) {
            EXPECT_EQ(std::u16string(c.read).size(), n);
            EXPECT_EQ(std::u16string(c.read), std::u16string(buf));
        } else {
            EXPECT_EQ(0u, n);
            EXPECT_EQ(static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND), GetLastError());
        }
    }
}
