#include "legalize/RegisterReadCounts.h"

#include <gtest/gtest.h>

#include <iterator>

using namespace sc;

namespace {

// Each register's reads are its own, in a table or aside: the last kind and
// number a table holds, the first it does not, a negative number (its
// 32-bit pattern) and the same number of another kind.
TEST(RegisterReadCounts, EachRegisterCountsItsOwnReadsInsideAndPastTheTables) {
    constexpr uint32_t kKinds = RegisterReadCounts::kKinds, kNumbers = RegisterReadCounts::kNumbers;
    struct Reg {
        uint32_t kind, number;
    };
    const Reg regs[] = {{0, 0},          {3, 5},           {4, 5},
                        {kKinds - 1, 7}, {kKinds, 7},      {3, kNumbers - 1},
                        {3, kNumbers},   {3, 0xFFFFFFFFu}, {kKinds, 0xFFFFFFFFu}};
    RegisterReadCounts counts;
    for (int round = 0; round < 2; ++round) {
        for (uint32_t i = 0; i < std::size(regs); ++i)
            for (uint32_t n = 0; n <= i; ++n) counts.Add(regs[i].kind, regs[i].number);
        for (uint32_t i = 0; i < std::size(regs); ++i)
            EXPECT_EQ(counts.Count(regs[i].kind, regs[i].number), i + 1) << regs[i].kind << " " << regs[i].number;
        EXPECT_EQ(counts.Count(3, 6), 0u);
        EXPECT_EQ(counts.Count(kKinds - 1, kNumbers - 1), 0u);
        EXPECT_EQ(counts.Count(kKinds + 1, 0), 0u);
        // Counted again from nothing after a clear.
        counts.Clear();
        for (const Reg& r : regs) EXPECT_EQ(counts.Count(r.kind, r.number), 0u);
    }
}

} // namespace
