// The support decision at its edges: memory, package version with
// switchable graphics, the component and the host's files, first rule wins.
#include <gtest/gtest.h>

#include "DvrSupport.h"

namespace {

// The ull suffix makes the whole product 64-bit, so 8 * kGiB (8589934592) can be written in the
// table without overflowing an int.
constexpr uint64_t kGiB = 1024ull * 1024 * 1024;

struct SupportCase {
    const char* name;
    Runtime::DvrSupportFacts facts;
    // What the callback answers when asked for the host's files. It decides a case only if no
    // earlier rule has refused, as the "no host and no package" row shows.
    bool hostOrPackage;
    const char* reason; // empty: supported
};

Runtime::DvrSupportFacts Facts(bool component, uint64_t memory, bool is64, int version, int jx) {
    Runtime::DvrSupportFacts facts;
    facts.componentAvailable = component;
    facts.physicalMemory = memory;
    facts.is64BitOs = is64;
    facts.omnipakVersion = version;
    facts.jxType = jx;
    return facts;
}

TEST(DvrSupport, FirstRuleThatRefusesGivesTheLogLine) {
    // Only the start of the line: the byte count follows the trailing space and differs per
    // machine, so the table compares prefixes and the next test checks the end.
    const char* memory = "Initialize (DVR is not supported on system with less then 2 GB of physical memory ";
    // Neighbouring rows pin each limit from both sides. On 64 bits exactly 2 GiB is refused and
    // one byte more is accepted, while on 32 bits 1 GiB is enough. Version 201829 is refused and
    // 201830 accepted when jxType is nonzero; an unknown version (-1) counts as too old there, but
    // does no harm when jxType is 0.
    const SupportCase cases[] = {
        {"all present", Facts(true, 8 * kGiB, true, 201900, 0), true, ""},
        {"component absent", Facts(false, 8 * kGiB, true, 201900, 0), true, "Initialize (DVR is not supported)"},
        {"component absent wins over memory", Facts(false, kGiB, true, -1, 1), false,
         "Initialize (DVR is not supported)"},
        {"exactly 2 GiB on 64 bits", Facts(true, 2 * kGiB, true, 201900, 0), true, memory},
        {"2 GiB + 1 on 64 bits", Facts(true, 2 * kGiB + 1, true, 201900, 0), true, ""},
        {"1 GiB on 32 bits", Facts(true, kGiB, false, 201900, 0), true, ""},
        {"2 GiB on 32 bits", Facts(true, 2 * kGiB, false, 201900, 0), true, ""},
        {"201829 with switchable graphics", Facts(true, 8 * kGiB, true, 201829, 1), true,
         "Initialize (DVR is not supported on JX platform)"},
        {"201830 with switchable graphics", Facts(true, 8 * kGiB, true, 201830, 1), true, ""},
        {"unknown version with switchable graphics", Facts(true, 8 * kGiB, true, -1, 2), true,
         "Initialize (DVR is not supported on JX platform)"},
        {"unknown version without switchable graphics", Facts(true, 8 * kGiB, true, -1, 0), true, ""},
        {"no host and no package", Facts(true, 8 * kGiB, true, 201900, 0), false,
         "qvxdvr.exe is not installed and .msi is missing."},
    };
    for (const SupportCase& c : cases) {
        const QString reason = Runtime::DvrUnsupportedReason(c.facts, [&] { return c.hostOrPackage; });
        // The supported case needs its own check, because every string starts with the empty
        // string and the prefix comparison would pass for any refusal.
        if (*c.reason == 0)
            EXPECT_TRUE(reason.isEmpty()) << c.name << ": " << reason.toStdString();
        else
            EXPECT_TRUE(reason.startsWith(QString::fromUtf8(c.reason))) << c.name << ": " << reason.toStdString();
    }
}

TEST(DvrSupport, TheMemoryLineCarriesTheByteCountAndTheDiskIsNotAskedAfterARefusal) {
    int asked = 0;
    const QString reason = Runtime::DvrUnsupportedReason(Facts(true, 2 * kGiB, true, 201900, 0), [&] {
        ++asked;
        return true;
    });
    // 2 * 1073741824 is 2147483648, one more than a signed 32-bit number holds, so a count
    // narrowed on its way into the text would show here.
    EXPECT_TRUE(reason.endsWith(QStringLiteral("memory 2147483648"))) << reason.toStdString();
    EXPECT_EQ(asked, 0);
}

} // namespace
