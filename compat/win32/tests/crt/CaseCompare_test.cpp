#include <gtest/gtest.h>
#include <windows.h>

namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

} // namespace

TEST(CaseCompare, FoldsAsciiLettersOnly) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"", "", 0},
        {"Radiz2.exe", "RADIZ2.EXE", 0},
        {"abc", "abd", -1},
        {"abc", "ab", 1},
        {"ab", "ABC", -1},
        // Letters fold to lower case, so '_' (0x5F) sorts before 'a' and 'A'.
        {"_", "A", -1},
        {"[", "a", -1},
        // Bytes above ASCII are not letters in the C locale.
        {"\xC3\xA4", "\xC3\x84", 1},
        {"\xFF", "a", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sign(_stricmp(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
        EXPECT_EQ(Sign(_stricmp(c.b, c.a)), -c.sign) << c.b << " vs " << c.a;
    }
}

TEST(CaseCompare, CountedAndWideForms) {
    EXPECT_EQ(_strnicmp("ABCx", "abcy", 3), 0);
    EXPECT_LT(_strnicmp("ABCx", "abcy", 4), 0);
    EXPECT_EQ(_strnicmp("ab", "AB", 10), 0);
    EXPECT_EQ(_strnicmp("x", "y", 0), 0);
    EXPECT_EQ(_wcsicmp(u"Software\\Qvx", u"SOFTWARE\\qvx"), 0);
    EXPECT_NE(_wcsicmp(u"\u00E4", u"\u00C4"), 0);
    const WCHAR high[] = {0xD83C, 0};
    EXPECT_GT(_wcsicmp(high, u"z"), 0);
}
