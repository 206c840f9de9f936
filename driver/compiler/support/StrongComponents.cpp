/*
 * Numbers the strongly connected components of a graph in one depth-first walk. Nodes are indexed
 * as they are entered and wait on a stack until the first-entered node of their component
 * finishes, which pops them all under the next number.
 */
#include "StrongComponents.h"

#include "Arena.h"

#include <algorithm>

namespace sc {

// Tarjan's walk with an explicit stack, so a long chain of blocks cannot
// exhaust the thread's stack: each frame is a node and its next edge.
uint32_t* NumberStrongComponents(Arena* arena, uint32_t count, const uint32_t* start, const uint32_t* items) {
    // Zero means that the node's component is not completed yet, just as a zero index means not
    // visited.
    auto* component = static_cast<uint32_t*>(arena->AllocZeroed(count + 1, sizeof(uint32_t)));
    auto* index = static_cast<uint32_t*>(arena->AllocZeroed(count + 1, sizeof(uint32_t)));
    auto* low = static_cast<uint32_t*>(arena->AllocZeroed(count + 1, sizeof(uint32_t)));
    auto* open = static_cast<uint32_t*>(arena->Alloc((count + 1) * sizeof(uint32_t)));
    struct Frame {
        uint32_t node;
        uint32_t next;
    };
    // A node is entered once, so neither stack can outgrow the node count.
    auto* frames = static_cast<Frame*>(arena->Alloc((count + 1) * sizeof(Frame)));
    uint32_t visited = 0;
    uint32_t opened = 0;
    uint32_t completed = 0;
    for (uint32_t root = 1; root <= count; ++root) {
        if (index[root] != 0) continue;
        uint32_t depth = 0;
        auto enter = [&](uint32_t node) {
            index[node] = low[node] = ++visited;
            open[opened++] = node;
            frames[depth++] = Frame{node, start[node]};
        };
        enter(root);
        while (depth > 0) {
            Frame& top = frames[depth - 1];
            if (top.next < start[top.node + 1]) {
                const uint32_t to = items[top.next++];
                // An edge into a completed component changes nothing, since that component cannot
                // lead back here.
                if (index[to] == 0)
                    enter(to);
                else if (component[to] == 0)
                    low[top.node] = std::min(low[top.node], index[to]);
                continue;
            }
            const uint32_t node = top.node;
            --depth;
            // With edges 1 to 2, 2 to 1 and 2 to 3, node 3 completes first as component 1; node 2
            // has low 1 and stays open until node 1 pops both as component 2.
            if (low[node] == index[node]) {
                ++completed;
                uint32_t member;
                do {
                    member = open[--opened];
                    component[member] = completed;
                } while (member != node);
            }
            if (depth > 0) low[frames[depth - 1].node] = std::min(low[frames[depth - 1].node], low[node]);
        }
    }
    return component;
}

} // namespace sc
