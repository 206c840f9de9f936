// The pattern families that have landed, one line each; their positions, not
// this order, decide where their patterns are registered.
#include "PatternFamily.h"

namespace sc {

std::vector<const PatternFamily*> LandedPatternFamilies() { return {}; }

} // namespace sc
