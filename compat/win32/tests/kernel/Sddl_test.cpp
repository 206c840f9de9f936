/*
 * Feeds security descriptor strings to the parser and checks which it accepts and what it reports
 * about their lists. Each string gets a fresh summary and is printed when its check fails.
 */
#include "kernel/Sddl.h"

#include <gtest/gtest.h>

using namespace win32;

TEST(Sddl, WellFormedStringsAreAccepted) {
    const char16_t* good[] = {
        u"D:P(A;OICI;GA;;;SY)(A;OICI;GA;;;AU)",
        u"O:SYG:SYD:(A;;GA;;;BA)",
        u"O:S-1-5-18D:PAI(A;;0x1f0003;;;WD)S:(AU;SAFA;GA;;;WD)",
        u"D:(OA;;RP;bf967aba-0de6-11d0-a285-00aa003049e2;;AU)",
        u"D:NO_ACCESS_CONTROL",
    };
    for (const char16_t* s : good) {
        SddlSummary summary;
        // Copies each UTF-16 unit into a char for the message, which is enough because the strings
        // are plain ASCII.
        EXPECT_TRUE(ParseSddl(s, &summary)) << std::string(s, s + std::char_traits<char16_t>::length(s));
    }
    SddlSummary summary;
    // The P after D: sets the protected flag, and with no S: section there is no SACL to report.
    ASSERT_TRUE(ParseSddl(u"D:P(A;OICI;GA;;;SY)", &summary));
    EXPECT_TRUE(summary.hasDacl);
    EXPECT_TRUE(summary.daclProtected);
    EXPECT_FALSE(summary.hasSacl);
}

TEST(Sddl, MalformedStringsAreRefused) {
    // An entry needs six fields between its parentheses, empty ones included, so five are too few
    // even when each is valid.
    const char16_t* bad[] = {
        u"",
        u"D:P(A;OICI;GA;;;SY", // unclosed entry
        u"D:(A;OICI;GA;;SY)", // five fields
        u"D:(Q;;GA;;;SY)", // unknown type
        u"D:(A;ZZ;GA;;;SY)", // unknown flag
        u"D:(A;;XX;;;SY)", // unknown right
        u"D:(A;;GA;;;not a sid)", // bad trustee
        u"X:(A;;GA;;;SY)", // unknown section
        u"D:Q(A;;GA;;;SY)", // unknown ACL flag
        u"O:S-1-", // truncated SID
    };
    for (const char16_t* s : bad) {
        SddlSummary summary;
        EXPECT_FALSE(ParseSddl(s, &summary)) << std::string(s, s + std::char_traits<char16_t>::length(s));
    }
}
