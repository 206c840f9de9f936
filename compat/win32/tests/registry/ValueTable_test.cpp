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
        table.Add(Name(i), static_cast<uint32_t>(i % 11), &data, i % 7 == 0 ? 0 : sizeof data);
    }
    for (int i = 0; i < kCount; ++i) {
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
    for (const std::string& absent : {std::string(), Name(kCount), std::string("N1\0", 3), std::string("N")})
        EXPECT_EQ(table.Find(absent, &type, &size), nullptr) << absent;
    EXPECT_EQ(ValueTable().Find("N1", &type, &size), nullptr);
}

} // namespace
