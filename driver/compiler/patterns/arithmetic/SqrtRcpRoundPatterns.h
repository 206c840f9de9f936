#pragma once

#include "PatternFamily.h"

namespace sc {

// Float operations that cancel or repeat: a reciprocal of a square root or
// of its reciprocal, the square root of a square, a square root times
// itself, and the rounding of a value already whole. All relaxed.
extern const PatternFamily kSqrtRcpRoundPatterns;

} // namespace sc
