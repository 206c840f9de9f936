#pragma once

#include "PatternFamily.h"

namespace sc {

// Selects whose result does not depend on their lane mask become moves, and
// an AND with a select of 0 and all ones becomes a select of the other value.
extern const PatternFamily kSelectSimplifyPatterns;

} // namespace sc
