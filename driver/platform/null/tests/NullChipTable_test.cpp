/*
 * Counts the valid entries of the null chip table, expecting 14, and checks that indices 14 and 15
 * give invalid entries and index 16 gives null.
 */
#include "null/NullChipTable.h"

#include <gtest/gtest.h>

namespace {

TEST(NullChipTable, OnlyEntriesWithAllFourValuesAreChips) {
    uint32_t valid = 0;
    for (uint32_t i = 0; i < Platform::NullChipCount; ++i) {
        valid += Platform::IsValidNullChip(*Platform::GetNullChip(i)) ? 1 : 0;
    }
    EXPECT_EQ(valid, 14u);
    EXPECT_FALSE(Platform::IsValidNullChip(*Platform::GetNullChip(14)));
    EXPECT_FALSE(Platform::IsValidNullChip(*Platform::GetNullChip(15)));
    EXPECT_EQ(Platform::GetNullChip(16), nullptr);
}

} // namespace
