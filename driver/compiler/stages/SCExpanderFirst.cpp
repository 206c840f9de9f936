#include "SCExpanderFirst.h"

#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"

namespace sc {

bool SCExpanderFirst::Run() {
    SCCFG* cfg = ir::CurrentCFG(*compiler);
    for (SCBlock* b = cfg->FirstBlock(); b != nullptr; b = b->NextBlock()) {
        // The successor is read after the visit, so instructions the visit
        // put after this one are visited in this run.
        for (SCInst* inst = b->FirstInst(); inst != nullptr;) {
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

} // namespace sc
