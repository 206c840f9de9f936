#include "FirstRunBlock.h"

#include "CFRegion.h"
#include "SCBlock.h"
#include "SCCFG.h"

namespace sc {

namespace {

bool ClosesFunction(const SCBlock* block) {
    SCCFG& cfg = *block->cfg;
    for (FuncRegion* f = cfg.FirstFunction(); f != nullptr; f = cfg.NextFunction(f))
        if (f->closing == block) return true;
    return false;
}

} // namespace

SCBlock* FirstRunBlock(SCBlock* block, uint32_t bound) {
    while (block != nullptr && bound-- > 0 && block->FirstInst() == nullptr && block->SuccessorCount() == 1 &&
           !ClosesFunction(block))
        block = block->Successor(0);
    return block;
}

} // namespace sc
