#include "FirstRunBlock.h"

#include "ExecOperands.h"
#include "CFRegion.h"
#include "SCBlock.h"
#include "SCCFG.h"

namespace sc {

// An empty block has no branch: control leaves it into the block laid out
// after it, whatever the structured edges say.
SCBlock* FirstRunBlock(SCBlock* block, uint32_t bound) {
    while (block != nullptr && bound-- > 0 && block->FirstInst() == nullptr && FunctionExiting(block) == nullptr)
        block = block->NextBlock();
    return block;
}

bool EntersOnlyFrom(const SCBlock* join, const SCBlock* from, uint32_t& bound) {
    for (uint32_t i = 0; i < join->AltPredecessorCount(); ++i) {
        const SCBlock* p = join->AltPredecessor(i);
        if (p == from) continue;
        if (bound-- == 0 || p->FirstInst() != nullptr || !EntersOnlyFrom(p, from, bound)) return false;
    }
    return join->AltPredecessorCount() > 0;
}

} // namespace sc
