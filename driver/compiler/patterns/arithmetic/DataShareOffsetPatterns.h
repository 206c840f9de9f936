#pragma once

#include "PatternFamily.h"

namespace sc {

// A constant part of a data-share address moved into the instruction's
// offset field.
extern const PatternFamily kDataShareOffsetPatterns;

} // namespace sc
