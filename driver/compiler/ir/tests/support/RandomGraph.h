#pragma once
// Edge lists of random control-flow graphs for checking graph algorithms
// against their definitions on shapes too large to draw by hand. The
// generator is a fixed linear congruence, so a seed names the same graph on
// every host and a failure can be replayed from its seed.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace sc {

struct RandomGraphShape {
    size_t blocks = 0;
    // How far back the edge that first reaches a block may start: 0 for any
    // earlier block, a small number for long chains (deep trees).
    uint32_t reach = 0;
    // Edges added after every block is reached, from any block to any block
    // but the entry, so back, forward and cross edges all appear.
    size_t extraEdges = 0;
    bool selfLoops = true;
};

// Block 0 is the entry and every other block is reached from an earlier one.
std::vector<std::pair<int, int>> RandomReachableGraph(uint32_t seed, const RandomGraphShape& shape);

} // namespace sc
