#include "core/Wide.h"

#include <gtest/gtest.h>

using namespace win32;

TEST(Wide, RoundTripsBmpAndSurrogatePairs) {
    for (std::string s : {"", "plain", "Grüße", "日本語", "emoji \xF0\x9F\x8E\xAE end"}) {
        EXPECT_EQ(Narrow(Widen(s)), s);
    }
    EXPECT_EQ(Widen("\xF0\x9F\x8E\xAE").size(), 2u);
}

TEST(Wide, MalformedInputBecomesReplacementCharacter) {
    EXPECT_EQ(Widen("a\xC3"), u"a\uFFFD");
    EXPECT_EQ(Widen("\xFF"
                    "b"),
              u"\uFFFD"
              "b");
    EXPECT_EQ(Narrow(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

TEST(Wide, CaseFoldingIsAsciiOnly) {
    EXPECT_TRUE(EqualsNoCase(u"Software\\Qvx", u"SOFTWARE\\qvx"));
    EXPECT_FALSE(EqualsNoCase(u"abc", u"abd"));
    EXPECT_FALSE(EqualsNoCase(u"ä", u"Ä"));
    EXPECT_EQ(WLen(nullptr), 0u);
}
