// The literal values a compile preloads before its value tables are used:
// the seven float constants in their order, each once, and the pairs 0 and
// 1 kept with themselves as their second value.
#include "FrontEndHarness.h"

#include "frontend/Durnok.h"
#include "frontend/LiteralTable.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

TEST(LiteralPreloads, TheFloatConstantsAreAddedOnceInOrderAndTheirPairsKeepThemselves) {
    FrontEndHarness h;
    auto* durnok = dynamic_cast<Durnok*>(h.compiler()->HardwareObject());
    ASSERT_NE(durnok, nullptr);
    LiteralTable* table = h.cfg()->LiteralValues();
    // A value already in the table keeps its record and number.
    LiteralRecord* two = table->Add(0, 0x40000000u, 5);
    for (int run = 0; run < 2; ++run) {
        durnok->PreloadFloatLiterals(h.compiler());
        durnok->PreloadFloatLiteralPairs(h.compiler());
    }
    ASSERT_EQ(table->Size(), 7u);
    const uint32_t order[] = {0x40000000u, 0xBF800000u, 0xBF000000u, 0x3F000000u,
                              0x00000000u, 0x3F800000u, 0x40800000u};
    for (uint32_t i = 0; i < 7; ++i) {
        const LiteralRecord* record = table->At(i);
        EXPECT_EQ(record->value, order[i]) << i;
        EXPECT_EQ(record->kind, 0u) << i;
        EXPECT_EQ(table->FindNumber(record->number), record) << i;
        // Numbers come from the descending counter, each once.
        if (i >= 2) EXPECT_LT(record->number, table->At(i - 1)->number) << i;
        const bool pair = order[i] == 0 || order[i] == 0x3F800000u;
        EXPECT_EQ(record->pair, pair) << i;
        EXPECT_EQ(record->hasSecond, pair) << i;
        if (pair) EXPECT_EQ(record->second, record->value) << i;
    }
    EXPECT_EQ(table->Find(0, 0x40000000u), two);
    EXPECT_EQ(two->number, 5);
    // An integer of the same bits is another value.
    EXPECT_EQ(table->Find(3, 0x3F800000u), nullptr);
}

// The value tables of the front-end SSA phase preload them.
TEST(LiteralPreloads, ValueTablesPreloadTheConstants) {
    FrontEndHarness h;
    ASSERT_EQ(h.compiler()->RunGuarded([&] { h.cfg()->CreateValueTables(); }), 0);
    EXPECT_EQ(h.cfg()->LiteralValues()->Size(), 7u);
    EXPECT_NE(h.cfg()->LiteralValues()->Find(0, 0xBF000000u), nullptr);
}

} // namespace
