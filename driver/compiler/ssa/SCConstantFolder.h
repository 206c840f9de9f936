#pragma once
// Evaluation of an instruction whose sources are all immediates, for value
// numbering's folding and range corners. Only the 32-bit integer operations
// whose result follows from the source bits alone are evaluated; anything
// else (floats, modifiers, wider forms) is declined, and a declined
// evaluation folds nothing.
#include <cstdint>

namespace sc {

class SCInst;

struct SCFoldResult {
    uint64_t value = 0;
    // The second result of the carry and borrow forms.
    bool flag = false;
    // The result was cut to 32 bits: the exact sum, product or shift does
    // not fit, or a subtract went below zero.
    bool wrapped = false;
};

class SCConstantFolder {
public:
    // Evaluates the instruction on its immediate sources.
    static bool TryFold(const SCInst& inst, SCFoldResult& result);
    // Evaluates it as if sources 0 and 1 held a and b.
    static bool TryFoldValues(const SCInst& inst, uint32_t a, uint32_t b, SCFoldResult& result);
};

} // namespace sc
