#pragma once

#include "PatternFamily.h"

namespace sc {

// A select between two values one apart, with an add or a subtract, is one
// add with carry-in or subtract with borrow-in of the select's lane mask.
extern const PatternFamily kCarryBorrowPatterns;

} // namespace sc
