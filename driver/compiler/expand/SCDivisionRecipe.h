#pragma once
// The multiply-high recipe of an unsigned 32-bit division by a constant that
// is neither 0 nor a power of two, chosen as Granlund and Montgomery choose
// it: q = mulhi(n >> pre, multiplier) >> post, or for the 33-bit multipliers
// of odd divisors the add form q = (((n - t) >> 1) + t) >> post with
// t = mulhi(n, multiplier). The scalar and the vector divisions share it.
#include <cstdint>

namespace sc {

struct SCDivisionRecipe {
    uint32_t multiplier;
    uint32_t pre;
    uint32_t post;
    bool addForm;
};

SCDivisionRecipe DivisionRecipeFor(uint32_t divisor);

} // namespace sc
