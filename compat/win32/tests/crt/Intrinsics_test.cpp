#include <intrin.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// What the compiler's own header answers for a leaf, for comparison.
void Reference(unsigned leaf, unsigned subleaf, int out[4]) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    ASSERT_TRUE(__get_cpuid_count(leaf, subleaf, &a, &b, &c, &d)) << std::hex << leaf;
    out[0] = static_cast<int>(a);
    out[1] = static_cast<int>(b);
    out[2] = static_cast<int>(c);
    out[3] = static_cast<int>(d);
}

TEST(Cpuid, VendorLeafNamesTheMakerInEbxEdxEcx) {
    int r[4] = {};
    __cpuid(r, 0);
    EXPECT_GE(r[0], 1);
    char vendor[13] = {};
    std::memcpy(vendor + 0, &r[1], 4);
    std::memcpy(vendor + 4, &r[3], 4);
    std::memcpy(vendor + 8, &r[2], 4);
    for (char c : std::string(vendor)) EXPECT_TRUE(c >= ' ' && c <= '~') << vendor;
    EXPECT_EQ(std::strlen(vendor), 12u);
}

// Leaves whose answer does not depend on the processor the thread runs on;
// leaf 4 lists the caches by sub-leaf, so the sub-leaf must reach it.
TEST(Cpuid, AnswersAsTheCompilersCpuid) {
    int highest[4] = {};
    __cpuid(highest, 0);
    int extended[4] = {};
    __cpuid(extended, static_cast<int>(0x80000000u));
    struct Leaf {
        unsigned leaf;
        unsigned subleaf;
        bool present;
    };
    const Leaf leaves[] = {
        {0, 0, true},
        {0x80000000u, 0, true},
        {0x80000002u, 0, static_cast<unsigned>(extended[0]) >= 0x80000004u},
        {0x80000004u, 0, static_cast<unsigned>(extended[0]) >= 0x80000004u},
        {4, 1, highest[0] >= 4},
        {7, 0, highest[0] >= 7},
    };
    for (const Leaf& l : leaves) {
        if (!l.present) continue;
        int want[4] = {};
        Reference(l.leaf, l.subleaf, want);
        int got[4] = {};
        __cpuidex(got, static_cast<int>(l.leaf), static_cast<int>(l.subleaf));
        EXPECT_EQ(std::memcmp(got, want, sizeof got), 0) << std::hex << l.leaf;
        if (l.subleaf == 0) {
            __cpuid(got, static_cast<int>(l.leaf));
            EXPECT_EQ(std::memcmp(got, want, sizeof got), 0) << "sub-leaf 0 is implied " << std::hex << l.leaf;
        }
    }
}

} // namespace
