/*
 * Numbers the listed functions from 1, gathers their calls into one flat callee array and has that
 * graph's strong components numbered once. Queries then compare component numbers and sizes, after
 * a linear search of the list for the function's node.
 */
#include "SCCallCycles.h"

#include "CFRegion.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "support/StrongComponents.h"

#include <algorithm>

namespace sc {

SCCallCycles::SCCallCycles(const SCCFG& cfg, Arena& arena) {
    for (FuncRegion* f = cfg.FirstFunction(); f != nullptr; f = cfg.NextFunction(f)) functions.push_back(f);
    const auto count = static_cast<uint32_t>(functions.size());
    callsItself.assign(count + 1, 0);
    std::vector<uint32_t> start(count + 2, 0), items;
    for (uint32_t n = 1; n <= count; ++n) {
        // Node n's callees run from items[start[n]] up to items[start[n + 1]]: calls 1 to 2, 1 to
        // 3 and 2 to 3 give starts 0, 2, 3, 3.
        start[n] = static_cast<uint32_t>(items.size());
        const FuncRegion* caller = functions[n - 1];
        for (const SCBlock* b = caller->header; b != nullptr; b = b->NextBlock()) {
            if (const FuncRegion* callee = cfg.CalleeOf(b)) {
                const uint32_t to = NodeOf(callee);
                items.push_back(to);
                // A component of one node looks the same with or without a call to itself, so that
                // call is noted apart.
                if (to == n) callsItself[n] = 1;
            }
            if (b == caller->closing) break;
        }
    }
    start[count + 1] = static_cast<uint32_t>(items.size());
    component = NumberStrongComponents(&arena, count, start.data(), items.data());
    sizes.assign(count + 1, 0);
    for (uint32_t n = 1; n <= count; ++n) ++sizes[component[n]];
}

uint32_t SCCallCycles::NodeOf(const FuncRegion* f) const {
    const auto at = std::find(functions.begin(), functions.end(), f);
    return at == functions.end() ? 0 : static_cast<uint32_t>(at - functions.begin()) + 1;
}

bool SCCallCycles::Recursive(const FuncRegion* f) const {
    const uint32_t n = NodeOf(f);
    return n != 0 && (callsItself[n] != 0 || sizes[component[n]] > 1);
}

std::vector<FuncRegion*> SCCallCycles::Members(FuncRegion* f) const {
    std::vector<FuncRegion*> cycle{f};
    const uint32_t n = NodeOf(f);
    // Node 0 is ruled out first, as it has no component.
    if (n == 0 || sizes[component[n]] == 1) return cycle;
    for (uint32_t m = 1; m <= functions.size(); ++m)
        if (m != n && component[m] == component[n]) cycle.push_back(functions[m - 1]);
    return cycle;
}

} // namespace sc
