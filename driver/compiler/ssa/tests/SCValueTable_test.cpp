#include "SCSCCVN.h"
#include "SCValueTable.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace sc;

namespace {

// Values told apart by their number; the table sees only their address.
struct Values {
    explicit Values(size_t n) : all(n) {
        for (size_t i = 0; i < n; ++i) all[i].valueNumber = static_cast<int32_t>(i);
    }
    std::vector<SC_CurrentValue> all;
};

// The newest entry of the hash whose number is at most limit.
int32_t NewestUpTo(SCValueTable& table, uint32_t hash, int32_t limit) {
    const SC_CurrentValue* found =
        table.FindNewest(hash, [&](const SC_CurrentValue* v) { return v->valueNumber <= limit; });
    return found == nullptr ? -1 : found->valueNumber;
}

// Entries of one hash are found newest first, also once the table grew
// many times over and runs of a hash wrapped past the array's end.
TEST(SCValueTableTest, EqualHashesAreFoundNewestFirstAcrossGrowth) {
    Values values(3000);
    SCValueTable table;
    EXPECT_FALSE(table.MayHold(0xFFFFFFF0u));
    std::map<uint32_t, std::vector<int32_t>> byHash;
    for (int32_t i = 0; i < 3000; ++i) {
        // Few hashes, many of them at the top of every table size.
        const uint32_t hash = 0xFFFFFFF0u + static_cast<uint32_t>(i % 7) + (i % 3 == 0 ? 0x10000u * (i % 5) : 0);
        table.FindNewest(hash, [](const SC_CurrentValue*) { return false; });
        table.Insert(hash, &values.all[i]);
        byHash[hash].push_back(i);
    }
    EXPECT_EQ(table.Size(), 3000u);
    for (const auto& [hash, numbers] : byHash) {
        // Refusing every newer entry finds each one in turn.
        for (int32_t n : numbers) ASSERT_EQ(NewestUpTo(table, hash, n), n) << hash;
        EXPECT_TRUE(table.MayHold(hash)) << hash;
        EXPECT_EQ(NewestUpTo(table, hash, numbers.front() - 1), -1) << hash;
    }
}

// A probe's end is where the next entry of its hash goes, unless another
// entry was placed since: then that one must not be overwritten.
TEST(SCValueTableTest, AnInsertAfterAnotherInsertDoesNotReuseTheProbedSlot) {
    Values values(3);
    SCValueTable table;
    const uint32_t a = 5;
    const uint32_t b = 5 + (1u << 20); // the same home slot
    EXPECT_EQ(NewestUpTo(table, a, 10), -1);
    table.Insert(b, &values.all[1]);
    table.Insert(a, &values.all[2]);
    EXPECT_EQ(NewestUpTo(table, b, 10), 1);
    EXPECT_EQ(NewestUpTo(table, a, 10), 2);
    EXPECT_EQ(table.Size(), 2u);
}

TEST(SCValueTableTest, ClearEmptiesAndTheTableIsUsedAgain) {
    Values values(200);
    SCValueTable table;
    for (int round = 0; round < 3; ++round) {
        for (int32_t i = 0; i < 200; ++i) {
            EXPECT_EQ(NewestUpTo(table, static_cast<uint32_t>(i % 13), 1 << 30), i < 13 ? -1 : i - 13) << round;
            table.Insert(static_cast<uint32_t>(i % 13), &values.all[i]);
        }
        table.Clear();
        EXPECT_EQ(table.Size(), 0u);
        EXPECT_EQ(NewestUpTo(table, 0, 1 << 30), -1);
    }
}

} // namespace
