#include "SCExpanderFirst.h"

#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstPrefetch.h"
#include "SCInstVectorAlu.h"
#include "SCTargetInfo.h"

namespace sc {

bool SCExpanderFirst::Run() {
    SCCFG* cfg = ir::CurrentCFG(*compiler);
    StreamAhead stream;
    for (SCBlock* b = cfg->FirstBlock(); b != nullptr; b = b->NextBlock()) {
        // The successor is read after the visit, so instructions the visit
        // put after this one are visited in this run.
        for (SCInst* inst = b->FirstInst(); inst != nullptr;) {
            stream.At(inst);
            SCInst* prev = inst->PrevInBlock();
            inst->Accept(*this);
            if (inst->IsLinked())
                inst = inst->NextInBlock();
            else
                inst = prev != nullptr ? prev->NextInBlock() : b->FirstInst();
        }
    }
    cfg->VerifyAfterPass("first expansion");
    return changed != 0;
}

void SCExpanderFirst::VisitVectorOp2(SCInstVectorOp2& inst) {
    if (target->IsOpcodeNative(inst.opcode, false)) return;
    switch (inst.opcode) {
    case 670: ExpandSDiv32(&inst, false); break;
    case 679: ExpandUDiv32(&inst, false); break;
    case 815: ExpandSRem32(&inst, false); break;
    case 818: ExpandURem32(&inst, false); break;
    default: return;
    }
    // Rewritten in place or replaced: either way the stage changed.
    changed = 1;
}

} // namespace sc
