#include "core/Snprintf.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

using Platform::Snprintf;

// A 512-byte buffer as the message reporters use it, with a guard byte behind
// it that no cut may reach.
struct Buffer {
    char bytes[513];
    Buffer() { std::memset(bytes, 'G', sizeof bytes); }
};

TEST(Snprintf, TextsAreCutAtTheLastCharacterThatFits) {
    struct Case {
        size_t length;
        int result;
        size_t written;
    } const cases[] = {{511, 511, 511}, {512, -1, 511}, {600, -1, 511}, {0, 0, 0}};
    for (const Case& c : cases) {
        Buffer b;
        const std::string text(c.length, 'x');
        EXPECT_EQ(Snprintf(b.bytes, 512, "%s", text.c_str()), c.result) << c.length;
        EXPECT_EQ(std::strlen(b.bytes), c.written) << c.length;
        EXPECT_EQ(b.bytes[512], 'G') << c.length;
    }
}

TEST(Snprintf, WithoutABufferTheWholeLengthIsMeasured) {
    const std::string text(600, 'y');
    EXPECT_EQ(Snprintf(nullptr, 512, "%s", text.c_str()), 600);
    EXPECT_EQ(Snprintf(nullptr, 0, "%d-%s", 42, "ab"), 5);
}

TEST(Snprintf, PointersAreSixteenUpperCaseDigits) {
    char b[64];
    EXPECT_EQ(Snprintf(b, sizeof b, "0x%p", reinterpret_cast<void*>(0x1F3A0)), 18);
    EXPECT_STREQ(b, "0x000000000001F3A0");
    // A literal percent sign before a p is text, not a conversion.
    EXPECT_EQ(Snprintf(b, sizeof b, "100%%p %llu", 7ull), 7);
    EXPECT_STREQ(b, "100%p 7");
}

TEST(Snprintf, ApplicationTextIsNeverReadAsAFormat) {
    char b[64];
    EXPECT_EQ(Snprintf(b, sizeof b, "%s", "50%s %n done"), 12);
    EXPECT_STREQ(b, "50%s %n done");
}

} // namespace
