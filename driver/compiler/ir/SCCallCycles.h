#pragma once

#include <cstdint>
#include <vector>

namespace sc {

class Arena;
class FuncRegion;
class SCCFG;

// The kept subroutines' cycles of calls: the call graph's strong
// components, numbered once over the calls as they stand (SCCFG::CalleeOf
// of the blocks from each function's entry to its exit), so every question
// about a function's cycle is a look-up instead of a walk of the functions
// it reaches. Made again after a call changes its callee, or stops closing
// its block (a definition put behind it hides the call from CalleeOf).
class SCCallCycles {
public:
    SCCallCycles(const SCCFG& cfg, Arena& arena);
    // Whether the function calls itself through a chain of one or more
    // calls.
    bool Recursive(const FuncRegion* f) const;
    // The functions of f's cycle in the function list's order, f first: f
    // alone when it is not recursive.
    std::vector<FuncRegion*> Members(FuncRegion* f) const;

private:
    // The function's node, 1-based; 0 for one outside the list.
    uint32_t NodeOf(const FuncRegion* f) const;

    std::vector<FuncRegion*> functions;
    // By node: its component's number, and whether it calls itself directly.
    const uint32_t* component = nullptr;
    std::vector<uint8_t> callsItself;
    // By component number: how many nodes it holds.
    std::vector<uint32_t> sizes;
};

} // namespace sc
