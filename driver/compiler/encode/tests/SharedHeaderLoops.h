#pragma once
// Two loops sharing a header: entry 0; header 1 of both; inner latch 2 (back
// to 1); outer latch 3 (back to 1); exit 4. The inner loop is met first.
#include "CFRegion.h"
#include "IRContext.h"
#include "IRTestHarness.h"

#include <vector>

namespace sc {

inline std::vector<SCBlock*> SharedHeaderLoops(IRTestHarness& h) {
    auto b = h.Graph(5, {{0, 1}, {1, 2}, {2, 1}, {2, 3}, {3, 1}, {3, 4}});
    auto* outer = ir::InstArena(h.compiler()).New<WhileLoop>(b[1], b[4], b[3], 1);
    outer->parent = b[0]->region;
    auto* inner = ir::InstArena(h.compiler()).New<WhileLoop>(b[1], b[3], b[2], 2);
    inner->parent = outer;
    for (int i : {1, 2}) b[i]->region = inner;
    b[3]->region = outer;
    return b;
}

} // namespace sc
