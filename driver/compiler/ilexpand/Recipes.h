#pragma once

#include <cstdint>

namespace sc {

// The expansion recipes of the IL opcodes that have one, and the tables of
// sub-recipes that some recipes choose from by the instruction's control
// field. Recipe words are listed in RecipeCodes.h.
class Recipes {
public:
    // Tables of sub-recipes, each a row of a fixed width chosen by a code.
    enum class Table : uint8_t { kLog, kReciprocal, kSquareRoot, kCompare, kSet, kDivide };

    // The recipe of an IL opcode; null when it has none.
    static const int32_t* Of(uint32_t ilOpcode);

    // The number of entries in each row of a table.
    static uint32_t RowWidth(Table table);
    // The sub-recipe at `index` of `row`; null when the entry is empty (the
    // row's width bounds `index`, the caller checks it).
    static const int32_t* SubRecipe(Table table, uint32_t row, uint32_t index);
};

} // namespace sc
