#pragma once

#include <cstdint>

namespace sc {

class Arena;

// The strongly connected components of a graph of nodes 1 .. `count`,
// whose edges from node n are items[start[n]] .. items[start[n + 1] - 1]
// (all of them nodes of the graph). Answers, per node, its component's
// number (1-based; index 0 unused), numbered in the order the components
// are completed: an edge from one component to another always leads to a
// lower number, so the nodes reachable from a node never number higher
// than it. Iterative, linear in nodes and edges.
uint32_t* NumberStrongComponents(Arena* arena, uint32_t count, const uint32_t* start, const uint32_t* items);

} // namespace sc
