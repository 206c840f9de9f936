#include <gtest/gtest.h>

#include <string>

#include "win32/system.h"

namespace {

struct DebugCase {
    const char* name;
    std::string input;
    std::string expected;
};

TEST(DebugOutput, NarrowTextBecomesOnePrefixedLine) {
    const DebugCase cases[] = {
        {"plain", "hello", "[debug] hello\n"},
        {"trailing newline is not doubled", "hello\n", "[debug] hello\n"},
        {"crlf", "hello\r\n", "[debug] hello\n"},
        {"inner newline kept on one line", "a\nb", "[debug] a b\n"},
        {"empty", "", "[debug] \n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        OutputDebugStringA(c.input.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected) << c.name;
    }
}

TEST(DebugOutput, WideTextIsWrittenAsUtf8) {
    testing::internal::CaptureStderr();
    OutputDebugStringW(u"Gr\u00fc\u00dfe\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[debug] Gr\xc3\xbc\xc3\x9f"
                                                      "e\n");
}

TEST(DebugOutput, NullTextWritesAnEmptyLine) {
    testing::internal::CaptureStderr();
    OutputDebugStringA(nullptr);
    OutputDebugStringW(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[debug] \n[debug] \n");
}

} // namespace
