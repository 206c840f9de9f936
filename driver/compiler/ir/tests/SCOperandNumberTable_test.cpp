#include "SCOperandNumberTable.h"

#include "IRTestHarness.h"

#include <gtest/gtest.h>

#include <vector>

using namespace sc;

namespace {

SCOperand* Temp(Arena& arena, uint32_t kind, int32_t number) {
    SCOperand* op = SCOperand::Allocate(arena);
    op->kind = kind;
    op->number = number;
    return op;
}

// Operands in the array by number, up to the last number below the bound,
// and those the map keeps (the bound itself, no number, another kind, a
// second operand of a number taken) each keep a value of their own.
TEST(SCOperandNumberTable, EveryOperandKeepsItsOwnValue) {
    IRTestHarness h;
    Arena& arena = *h.compiler().EnsureArena(CompilerBase::kArenaScratch);
    SCOperandNumberTable<uint32_t> table(&arena, OPERAND_VECTOR_TEMP);
    table.Reset(8);
    const std::vector<SCOperand*> ops = {
        Temp(arena, OPERAND_VECTOR_TEMP, 0),  Temp(arena, OPERAND_VECTOR_TEMP, 7), Temp(arena, OPERAND_VECTOR_TEMP, 8),
        Temp(arena, OPERAND_VECTOR_TEMP, -1), Temp(arena, OPERAND_SCALAR_TEMP, 3), Temp(arena, OPERAND_VECTOR_TEMP, 3),
        Temp(arena, OPERAND_VECTOR_TEMP, 3),
    };
    SCOperand* unasked = Temp(arena, OPERAND_VECTOR_TEMP, 5);
    SCOperand* unaskedShared = Temp(arena, OPERAND_VECTOR_TEMP, 7);
    for (uint32_t i = 0; i < ops.size(); ++i) table[ops[i]] += 10 + i;
    for (uint32_t i = 0; i < ops.size(); ++i) {
        ASSERT_NE(table.Find(ops[i]), nullptr) << i;
        EXPECT_EQ(*table.Find(ops[i]), 10 + i) << i;
    }
    EXPECT_EQ(table.Find(unasked), nullptr);
    EXPECT_EQ(table.Find(unaskedShared), nullptr);
    uint32_t seen = 0, sum = 0;
    table.ForEach([&](const SCOperand*, uint32_t& value) {
        ++seen;
        sum += value;
    });
    EXPECT_EQ(seen, ops.size());
    EXPECT_EQ(sum, 7 * 10 + 21u);
    table.Reset(8);
    for (SCOperand* op : ops) EXPECT_EQ(table.Find(op), nullptr);
    EXPECT_EQ(table[ops[1]], 0u) << "a value asked for after a reset starts empty";
}

} // namespace
