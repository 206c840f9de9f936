#pragma once

#include "PatternFamily.h"

namespace sc {

// Selects that only turn a lane mask back into values a compare then tests:
// the compare becomes lane-mask arithmetic of the select's condition.
extern const PatternFamily kSelectOfComparePatterns;

} // namespace sc
