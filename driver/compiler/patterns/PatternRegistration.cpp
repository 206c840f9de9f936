/*
 * Turns a list of pattern families into a filled index in two passes. The first maps positions to
 * the family claiming them, the second constructs patterns in ascending position order and adds
 * each one once its class name and number agree. Errors travel back as text, and an empty string
 * means success. A bad range or a double claim is reported before any pattern is constructed,
 * while a bad pattern leaves the earlier ones in the index.
 */
#include "PatternRegistration.h"

#include "PatternOrder.h"
#include "PeepholePattern.h"
#include "PeepholePatternIndex.h"

#include <cstring>
#include <vector>

namespace sc {

namespace {

std::string PositionText(int position) { return "position " + std::to_string(position); }

// Which family fills each position (index into `families`, -1 for none).
std::string AssignPositions(const std::vector<const PatternFamily*>& families, std::vector<int>& owner) {
    // Positions serve directly as subscripts, so entry 0 stays -1 and is never read.
    owner.assign(kPatternPositionCount + 1, -1);
    for (size_t f = 0; f < families.size(); ++f) {
        const PatternFamily& family = *families[f];
        for (size_t r = 0; r < family.rangeCount; ++r) {
            const PatternPositionRange& range = family.ranges[r];
            // These tests keep every p below within 1 to 841 and also reject a reversed range such
            // as 9-5.
            if (range.first < 1 || range.last > kPatternPositionCount || range.first > range.last) {
                return std::string("family ") + family.name + ": range " + std::to_string(range.first) + "-" +
                       std::to_string(range.last) + " lies outside the registration order";
            }
            for (int p = range.first; p <= range.last; ++p) {
                // Two overlapping ranges of one family end up here as well, and that family is
                // then named twice.
                if (owner[p] >= 0) {
                    return PositionText(p) + " is filled by both " + families[owner[p]]->name + " and " + family.name;
                }
                owner[p] = static_cast<int>(f);
            }
        }
    }
    return {};
}

} // namespace

std::string RegisterPeepholePatterns(PeepholePatternIndex& index, const std::vector<const PatternFamily*>& families) {
    std::vector<int> owner;
    std::string error = AssignPositions(families, owner);
    if (!error.empty()) return error;
    for (int p = 1; p <= kPatternPositionCount; ++p) {
        if (owner[p] < 0) continue;
        const PatternFamily& family = *families[owner[p]];
        PeepholePattern* pattern = family.construct(p, index);
        const char* expected = PatternClassNameAt(p);
        if (pattern == nullptr) {
            return std::string("family ") + family.name + " built nothing at " + PositionText(p) + " (" + expected +
                   ")";
        }
        if (std::strcmp(pattern->ClassName(), expected) != 0) {
            return PositionText(p) + " holds " + expected + ", but family " + family.name + " built " +
                   pattern->ClassName();
        }
        // The pattern built at position 841 has to carry number 840.
        if (pattern->Number() != p - 1) {
            return std::string(expected) + " carries number " + std::to_string(pattern->Number()) + " at " +
                   PositionText(p);
        }
        index.Add(pattern);
    }
    return {};
}

std::string RegisterPeepholePatterns(PeepholePatternIndex& index) {
    return RegisterPeepholePatterns(index, LandedPatternFamilies());
}

} // namespace sc
