// Reachability over the kept subroutines' calls: a block that ends in a
// call of a function's entry calls that function, and belongs to the
// function whose blocks hold it. The call instructions, not the functions'
// call-site lists, are read: lowering moves a call out of the block its
// list names.
#include "CFRegion.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCOpcodes.h"
#include "SCOperand.h"

#include <algorithm>
#include <vector>

namespace sc {

FuncRegion* SCCFG::FunctionCalledBy(const SCInst* call) const {
    const SCOperand* target = call->SrcSlotCount() > 0 ? call->GetSrcOperand(0) : nullptr;
    if (target == nullptr || target->kind != OPERAND_BLOCK_LABEL) return nullptr;
    for (FuncRegion* f = FirstFunction(); f != nullptr; f = NextFunction(f))
        if (f->header == target->Block()) return f;
    return nullptr;
}

FuncRegion* SCCFG::CalleeOf(const SCBlock* block) const {
    const SCInst* call = block->LastInst();
    if (call == nullptr || call->opcode != SCOpCallBlock) return nullptr;
    FuncRegion* callee = FunctionCalledBy(call);
    return callee != nullptr && !callee->mainMarker ? callee : nullptr;
}

bool SCCFG::CallsThrough(const FuncRegion* from, const FuncRegion* target) const {
    std::vector<const FuncRegion*> pending{from}, seen;
    while (!pending.empty()) {
        const FuncRegion* caller = pending.back();
        pending.pop_back();
        if (std::find(seen.begin(), seen.end(), caller) != seen.end()) continue;
        seen.push_back(caller);
        for (const SCBlock* b = caller->header; b != nullptr; b = b->NextBlock()) {
            if (const FuncRegion* callee = CalleeOf(b)) {
                if (callee == target) return true;
                pending.push_back(callee);
            }
            if (b == caller->closing) break;
        }
    }
    return false;
}

} // namespace sc
