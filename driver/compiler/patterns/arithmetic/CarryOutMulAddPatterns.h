#pragma once

#include "PatternFamily.h"

namespace sc {

// Adds and reverse subtracts that drop an absent or unread carry-out, and
// narrow multiplies feeding an add fused into a multiply-add.
extern const PatternFamily kCarryOutMulAddPatterns;

} // namespace sc
