#include "process/CommandLine.h"

#include <gtest/gtest.h>
#include <windows.h>

using win32::QuoteArgument;
using win32::SplitCommandLine;

TEST(CommandLine, SplitsByThePlatformQuotingRules) {
    struct Case {
        std::u16string line;
        std::vector<std::u16string> args;
    } cases[] = {
        {u"prog a b", {u"prog", u"a", u"b"}},
        {u"\"C:\\Program Files\\x.exe\" atlogon", {u"C:\\Program Files\\x.exe", u"atlogon"}},
        {u"p \"a b\"  c", {u"p", u"a b", u"c"}},
        {u"p a\\\\b", {u"p", u"a\\\\b"}},
        {u"p a\\\"b", {u"p", u"a\"b"}},
        {u"p \"a\\\\\" b", {u"p", u"a\\", u"b"}},
        {u"p \"a\"\"b\"", {u"p", u"a\"b"}},
        {u"p \"\"", {u"p", u""}},
        {u"prog", {u"prog"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args);
}

TEST(CommandLine, QuotedArgumentsSplitBackUnchanged) {
    std::vector<std::u16string> args = {u"prog",         u"plain", u"with space", u"quote\"in", u"trail\\",
                                        u"both \\\"x\\", u""};
    std::u16string line;
    for (auto& a : args) line += (line.empty() ? u"" : u" ") + QuoteArgument(a);
    EXPECT_EQ(SplitCommandLine(line), args);
}

TEST(CommandLine, ArgvBlockHoldsEveryArgumentAndFreesAsOne) {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(u"x.exe \"show launcher\" -v", &count);
    ASSERT_NE(argv, nullptr);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::u16string(argv[1]), u"show launcher");
    EXPECT_EQ(argv[3], nullptr);
    EXPECT_EQ(LocalFree(argv), nullptr);
    EXPECT_EQ(CommandLineToArgvW(u"x", nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(CommandLine, OwnCommandLineNamesThisProgram) {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    ASSERT_GE(count, 1);
    EXPECT_NE(std::u16string(argv[0]).find(u"compat_win32_tests"), std::u16string::npos);
    LocalFree(argv);
}
