#pragma once

#include "PatternFamily.h"

#include <string>
#include <vector>

namespace sc {

class PeepholePatternIndex;

// Walks positions 1 to kPatternPositionCount and, for each position a family
// fills, constructs its pattern and adds it before constructing the next.
// Positions no family fills are skipped, so numbers never move as families
// land. Returns an empty string, or what is wrong with the families: a range
// outside the order, a position filled twice (both found before anything is
// built), or a built pattern whose class name or number disagrees with its
// position (registration stops there).
std::string RegisterPeepholePatterns(PeepholePatternIndex& index, const std::vector<const PatternFamily*>& families);

// The same over the landed families.
std::string RegisterPeepholePatterns(PeepholePatternIndex& index);

} // namespace sc
