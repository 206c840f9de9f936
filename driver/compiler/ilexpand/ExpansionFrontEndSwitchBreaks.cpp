// A break that leaves a switch case from inside an if, on the front-end
// path: a transfer that CFG::Build lowers to a flag, cleared in the case's
// arm, once the whole stage is built.
#include "ExpansionInfo.h"

#include "frontend/CFG.h"
#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "ir/MachineSession.h"

namespace sc {

void ExpansionInfo::FrontEndSwitchBreak() {
    Construct* owner = InnermostBreakable();
    if (!owner || owner->kind != ConstructKind::kSwitch) Malformed();
    IRInst* transfer = IRInst::Create(IrDynamicReturnSwitch, compiler_, false);
    cfg_->AppendInst(transfer, current_);
    cfg_->AddPendingTransfer(transfer);
}

} // namespace sc
