#pragma once

#include <cstddef>
#include <vector>

namespace sc {

class PeepholePattern;
class PeepholePatternIndex;

// Registration positions first..last, both included.
struct PatternPositionRange {
    int first;
    int last;
};

// A set of pattern classes that lands as one: the positions it fills and the
// constructor of the class at each of them.
struct PatternFamily {
    const char* name;
    const PatternPositionRange* ranges;
    size_t rangeCount;
    // Builds the finished pattern of `position` in the index's pattern arena,
    // drawing its ids from the index; never null for a position of `ranges`.
    PeepholePattern* (*construct)(int position, PeepholePatternIndex& index);
};

// The families that have landed, in no particular order: positions decide.
std::vector<const PatternFamily*> LandedPatternFamilies();

} // namespace sc
