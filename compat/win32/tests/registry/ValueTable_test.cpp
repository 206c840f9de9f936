/*
 * Exercises a table that maps names to typed byte strings, through growth, lookup, clearing and
 * reuse. Values are generated from their index, so a later lookup can recompute what it should
 * find. The tests tell an empty value, which is found with size 0, from an absent one, for which
 * Find returns null.
 */
#include "registry/ValueTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using win32::registry::ValueTable;

std::string Name(int i) { return "N" + std::to_string(i); }

TEST(ValueTable, EveryValueAddedIsFoundThroughGrowthAndOthersAreNot) {
    ValueTable table;
    constexpr int kCount = 5000;
    for (int i = 0; i < kCount; ++i) {
        const uint32_t data = static_cast<uint32_t>(i) * 3;
        // Types run from 0 to 10 and every seventh value is empty, so index 7 is stored with type
        // 7 and no bytes.
        table.Add(Name(i), static_cast<uint32_t>(i % 11), &data, i % 7 == 0 ? 0 : sizeof data);
    }
    for (int i = 0; i < kCount; ++i) {
        // 99 is neither a type nor a size used here, so a Find that leaves them unwritten is
        // noticed.
        uint32_t type = 99, size = 99;
        const uint8_t* data = table.Find(Name(i), &type, &size);
        ASSERT_NE(data, nullptr) << i;
        EXPECT_EQ(type, static_cast<uint32_t>(i % 11));
        if (i % 7 == 0) {
            EXPECT_EQ(size, 0u); // empty, yet found
        } else {
            ASSERT_EQ(size, 4u);
            uint32_t value = 0;
            std::memcpy(&value, data, 4);
            EXPECT_EQ(value, static_cast<uint32_t>(i) * 3);
        }
    }
    uint32_t type = 0, size = 0;
    // These are near misses: the empty name, the index just past the last, a stored name with a
    // null byte appended, and the bare prefix. The third requires names to be compared by length
    // and not up to a null.
    for (const std::string& absent : {std::string(), Name(kCount), std::string("N1\0", 3), std::string("N")})
        EXPECT_EQ(table.Find(absent, &type, &size), nullptr) << absent;
    EXPECT_EQ(ValueTable().Find("N1", &type, &size), nullptr);
}

// A table emptied for a new stamp keeps its storage while its index is 64
// words (51 values), and lets it go from 52 values on; either way nothing of
// before is found, and what is added after is.
TEST(ValueTable, ClearForgetsEveryValueAndKeepsOnlyASmallTablesStorage) {
    struct Case {
        int values; // the long one among them
        size_t held;
    };
    for (const Case c : {Case{1, 16 * 4}, Case{51, 64 * 4}, Case{52, 0}}) {
        ValueTable table;
        const std::string spilled(100, 'x');
        // Adds one value fewer than the case asks for, as "Long" makes up the count; with 1 the
        // loop does not run.
        for (int i = 0; i + 1 < c.values; ++i) {
            const uint32_t data = static_cast<uint32_t>(i);
            table.Add(Name(i), 4, &data, sizeof data);
        }
        table.Add("Long", 3, spilled.data(), static_cast<uint32_t>(spilled.size()));
        // Clear returns the bytes of storage it keeps: 64 for one value, 256 for 51, none for 52.
        EXPECT_EQ(table.Clear(), c.held) << c.values;
        uint32_t type = 0, size = 0;
        for (int i = 0; i + 1 < c.values; ++i) ASSERT_EQ(table.Find(Name(i), &type, &size), nullptr) << i;
        EXPECT_EQ(table.Find("Long", &type, &size), nullptr);

        // Differs from the old value in length and content, so stale data under the same name
        // would show.
        const std::string other(60, 'y');
        table.Add("Long", 1, other.data(), static_cast<uint32_t>(other.size()));
        const uint32_t seven = 7;
        table.Add(Name(0), 2, &seven, sizeof seven);
        const uint8_t* data = table.Find("Long", &type, &size);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(type, 1u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size), other);
        data = table.Find(Name(0), &type, &size);
        ASSERT_NE(data, nullptr);
        uint32_t value = 0;
        std::memcpy(&value, data, sizeof value);
        EXPECT_EQ(value, 7u);
        EXPECT_EQ(table.Find(Name(1), &type, &size), nullptr);
    }
}

} // namespace
