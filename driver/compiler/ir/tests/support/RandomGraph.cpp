/*
 * Builds the edge list in two passes: one edge into each later block from an earlier one, which
 * makes every block reachable, then the random extras.
 */
#include "RandomGraph.h"

#include <algorithm>

namespace sc {

std::vector<std::pair<int, int>> RandomReachableGraph(uint32_t seed, const RandomGraphShape& shape) {
    uint32_t state = seed;
    auto next = [&state](uint32_t bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    };
    const auto n = static_cast<uint32_t>(shape.blocks);
    std::vector<std::pair<int, int>> edges;
    for (uint32_t b = 1; b < n; ++b) {
        // Capping at b keeps the start in range: block 5 with reach 2 starts from 3 or 4.
        const uint32_t reach = shape.reach == 0 ? b : std::min(shape.reach, b);
        edges.emplace_back(static_cast<int>(b - 1 - next(reach)), static_cast<int>(b));
    }
    for (size_t e = 0; n > 1 && e < shape.extraEdges; ++e) {
        const int from = static_cast<int>(next(n));
        const int to = static_cast<int>(1 + next(n - 1));
        // A rejected self loop is not redrawn, and duplicates stay.
        if (shape.selfLoops || from != to) edges.emplace_back(from, to);
    }
    return edges;
}

} // namespace sc
