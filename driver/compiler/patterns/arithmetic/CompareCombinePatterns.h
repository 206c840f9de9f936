#pragma once

#include "PatternFamily.h"

namespace sc {

// Vector compares and the lane masks they produce: two sign tests as one,
// an immediate moved to the second source, compares of 0.0/1.0 selects of
// other compares, and the first set lane of a mask as scalar arithmetic.
extern const PatternFamily kCompareCombinePatterns;

} // namespace sc
