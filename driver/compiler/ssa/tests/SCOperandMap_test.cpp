#include "SCNumberHolders.h"
#include "SCOperandMap.h"
#include "SCOperand.h"

#include <gtest/gtest.h>

#include <vector>

using namespace sc;

namespace {

// Every operand keeps its record through many growths; a record taken away
// reads as absent and can be given again.
TEST(SCOperandMapTest, RecordsSurviveGrowthAndNullReadsAsAbsent) {
    std::vector<SCOperand> operands(5000);
    std::vector<int> records(5000);
    SCOperandMap<int> map;
    for (size_t i = 0; i < operands.size(); ++i) {
        EXPECT_EQ(map.Find(&operands[i]), nullptr);
        map.At(&operands[i]) = &records[i];
    }
    EXPECT_EQ(map.Size(), operands.size());
    for (size_t i = 0; i < operands.size(); i += 2) map.At(&operands[i]) = nullptr;
    for (size_t i = 0; i < operands.size(); ++i)
        EXPECT_EQ(map.Find(&operands[i]), i % 2 == 0 ? nullptr : &records[i]) << i;
    // The pass over every record meets each present one once, none taken away.
    std::vector<int> met(records.size(), 0);
    map.ForEachRecord([&](const int& r) { ++met[static_cast<size_t>(&r - records.data())]; });
    for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(met[i], i % 2 == 0 ? 0 : 1) << i;
    map.At(&operands[0]) = &records[1];
    EXPECT_EQ(map.Find(&operands[0]), &records[1]);
    EXPECT_EQ(map.Size(), operands.size());
}

// Values count up from zero, constants down from it: both sides hold.
TEST(SCNumberHoldersTest, NumbersOnBothSidesOfZero) {
    SCNumberHolders holders;
    auto* a = reinterpret_cast<SCInst*>(0x1000);
    auto* b = reinterpret_cast<SCInst*>(0x2000);
    EXPECT_EQ(holders[-3], nullptr);
    holders[-3] = a;
    holders[70000] = b;
    holders[5] = a;
    EXPECT_EQ(holders[-3], a);
    EXPECT_EQ(holders[3], nullptr);
    EXPECT_EQ(holders[70000], b);
    EXPECT_EQ(holders[5], a);
    holders[-90000] = b;
    EXPECT_EQ(holders[-3], a);
    EXPECT_EQ(holders[-90000], b);
}

} // namespace
