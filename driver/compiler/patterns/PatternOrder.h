#pragma once

namespace sc {

// Every peephole pattern has one registration position, 1 to
// kPatternPositionCount, and its number is that position minus one.
constexpr int kPatternPositionCount = 841;

// Class name registered at `position`, or null outside 1..kPatternPositionCount.
const char* PatternClassNameAt(int position);

// Position of the named class, or 0 when no position holds it.
int PatternPositionOf(const char* className);

} // namespace sc
