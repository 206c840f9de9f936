#pragma once
// What pattern conditions know of 32-bit float values: whole numbers from
// their definitions, and the range an output modifier maps to [0, 1].
#include <cstdint>

namespace sc {

class SCInst;
class SCOperand;

namespace patterns {

// The operand is a whole number: an immediate of bits 0 or of a magnitude of
// at least 2^23 and finite, or what its definition computes (rounding,
// conversions from integers, and arithmetic of whole numbers). A result
// halved by its output shift is not known to be one.
bool IsKnownIntegralFloat(const SCOperand* operand);

// x <= y are the bounds of a value that `inst`'s output shift maps to
// [0, 1] exactly: from 0 to the bound b (2, 1, 0.5, 0.25 for shifts -1 to
// 2); under clamp, any range reaching from at most 0 to at least b.
bool IsRangeOfOutputModifier(float x, float y, const SCInst& inst);

} // namespace patterns
} // namespace sc
