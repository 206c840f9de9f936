/*
 * Pins which opcodes IsDsOffsetFoldable accepts, using a table of opcode numbers and expected
 * answers.
 */
#include "PatternMemoryFacts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace sc::patterns;

namespace {

// Each refused range at both ends, and its neighbours outside.
TEST(IsDsOffsetFoldable, OneOffsetFormsOnly) {
    struct Row {
        uint32_t opcode;
        bool foldable;
    };
    // For example, 106 is refused between the accepted 105 and 107, and 108 and 111 are refused
    // between 107 and 112.
    const std::vector<Row> rows = {
        {71, true},   {72, false},  {73, true},   {95, false},  {105, true}, {106, false}, {107, true},
        {108, false}, {111, false}, {112, true},  {126, false}, {127, true}, {128, false}, {131, false},
        {132, true},  {141, true},  {142, false}, {145, false}, {146, true},
    };
    for (const Row& row : rows) EXPECT_EQ(IsDsOffsetFoldable(row.opcode), row.foldable) << row.opcode;
}

} // namespace
