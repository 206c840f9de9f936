#pragma once

#include "PatternFamily.h"

namespace sc {

// Adds and reverse subtracts that drop an absent or unread carry-out.
extern const PatternFamily kCarryOutPatterns;

} // namespace sc
