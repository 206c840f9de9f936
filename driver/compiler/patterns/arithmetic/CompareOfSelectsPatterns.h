#pragma once

#include "PatternFamily.h"

namespace sc {

// A compare of two selects with immediate arms: a function of the two
// selects' lane masks only, so one lane-mask operation of them or a constant.
extern const PatternFamily kCompareOfSelectsPatterns;

} // namespace sc
