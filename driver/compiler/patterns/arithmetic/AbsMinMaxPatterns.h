#pragma once

#include "PatternFamily.h"

namespace sc {

// Select-based and bit-trick forms of the integer absolute value, minimum
// and maximum turned into the vector minimum and maximum instructions.
extern const PatternFamily kAbsMinMaxPatterns;

} // namespace sc
